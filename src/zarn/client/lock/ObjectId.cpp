/*
 * Prints an address as hexadecimal digits, into a buffer of two per byte plus the terminating
 * zero.
 */
#include "zarn/client/lock/ObjectId.hpp"

#include <cinttypes>
#include <cstdio>

namespace zarn::client::lock {

std::string objectId(const void* object) {
  char buf[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(buf, sizeof buf, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(object));
  return buf;
}

}  // namespace zarn::client::lock
