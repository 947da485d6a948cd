# Cross build for Linux on arm64 with Debian's cross toolchain (g++-aarch64-linux-gnu) and the multiarch
# libraries of the arm64 architecture (the ":arm64" -dev packages). scripts/cross-arm64 uses it:
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64-linux-gnu.cmake
# Programs built for the target run under qemu-user (test discovery and CTest go through it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ZARN_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ZARN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZARN_CROSS_TRIPLET}-g++)
set(CMAKE_ASM_COMPILER ${ZARN_CROSS_TRIPLET}-gcc)
# Debian's multiarch layout: the target's libraries in /usr/lib/<triplet>, its CMake packages below it.
set(CMAKE_LIBRARY_ARCHITECTURE ${ZARN_CROSS_TRIPLET})

# pkg-config reads the target's .pc files only (the build machine's would name its own libraries).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ZARN_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Without binfmt_misc the kernel cannot start an arm64 program: the emulator is named explicitly. The
# programs run on the target's multiarch C library (libc6:arm64, /lib/ld-linux-aarch64.so.1), not on the
# cross toolchain's copy in /usr/<triplet> ("-L"): under qemu-user 7.2, which does not emulate
# set_robust_list, that older build of the C library never returns from fork() in the child.
# Only the tests need it (-DZARN_BUILD_TESTS=OFF builds the launcher alone).
find_program(ZARN_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(ZARN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ZARN_QEMU_AARCH64}")
endif()
