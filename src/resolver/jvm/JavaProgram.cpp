/*
 * Locates a home's java program and tests it with stat, where a failed call, as for a missing
 * file, means no.
 */
#include "resolver/jvm/JavaProgram.hpp"

#include <sys/stat.h>

namespace resolver::jvm {

std::filesystem::path javaProgramOf(const std::filesystem::path& home) { return home / "bin" / "java"; }

bool hasJavaProgram(const std::filesystem::path& home) {
  struct stat st {};
  return ::stat(javaProgramOf(home).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace resolver::jvm
