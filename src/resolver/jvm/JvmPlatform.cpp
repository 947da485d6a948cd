/*
 * Picks the system and architecture names at compile time from the compiler's predefined macros: a
 * target that is neither Apple's nor Windows counts as linux, and an architecture with no branch
 * here becomes "unknown".
 */
#include "resolver/jvm/JvmPlatform.hpp"

namespace resolver::jvm {

JvmPlatform JvmPlatform::current() {
#if defined(__APPLE__)
  std::string os = "darwin";
#elif defined(_WIN32)
  std::string os = "windows";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  std::string arch = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  std::string arch = "arm64";
#elif defined(__i386__)
  std::string arch = "x86";
#elif defined(__arm__)
  std::string arch = "arm";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::string arch = "ppc64le";
#elif defined(__s390x__)
  std::string arch = "s390x";
#else
  std::string arch = "unknown";
#endif
  return {os, arch};
}

}  // namespace resolver::jvm
