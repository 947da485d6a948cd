#pragma once
// The per-object identifier shown in the text forms of locks.

#include <cstdint>
#include <string>

namespace zarn::client::lock {

// The object's address in lower-case hexadecimal: unique among the objects alive at one time.
std::string objectId(const void* object);

}  // namespace zarn::client::lock
