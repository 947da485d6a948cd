/*
 * Tries the library names in order and keeps the first handle that opens; symbol() looks functions
 * up through it, and both throw on failure.
 */
#include "platform/SharedLibrary.hpp"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names, const std::string& what) : what_(what) {
  std::string errors;
  for (const char* name : names) {
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    // dlerror() forgets its message once read, so it is collected after each failed name.
    if (const char* e = ::dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
  }
  throw std::runtime_error("Cannot load " + what + ": " + errors);
}

void* SharedLibrary::symbol(const char* name) const {
  void* s = ::dlsym(handle_, name);
  if (!s) throw std::runtime_error(what_ + " lacks " + name);
  return s;
}

}  // namespace platform
