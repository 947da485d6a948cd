# cmake -DSOURCE=<file> -DTARGET=<file> -P PublishFile.cmake
# Copies a file into the repository and writes <TARGET>.sha1 beside it (the bare hexadecimal digest), which
# resolvers check when it is present.
get_filename_component(target_dir "${TARGET}" DIRECTORY)
file(MAKE_DIRECTORY "${target_dir}")
file(COPY_FILE "${SOURCE}" "${TARGET}")
file(SHA1 "${TARGET}" digest)
file(WRITE "${TARGET}.sha1" "${digest}")
