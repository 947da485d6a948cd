#pragma once
// Shared libraries loaded on first use instead of at program start, so that the launcher's start does not
// pay for libraries that only the rare cold paths need.

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace platform {

class SharedLibrary {
 public:
  // Opens the first of the names that loads (the library stays loaded for the life of the process). Fails
  // with a runtime error "Cannot load <what>: <loader messages>".
  SharedLibrary(std::initializer_list<const char*> names, const std::string& what);

  // Sets target to the function of that name; fails with "<what> lacks <name>".
  template <typename F>
  void bind(F& target, const char* name) const {
    target = reinterpret_cast<F>(symbol(name));
  }

 private:
  void* symbol(const char* name) const;
  void* handle_ = nullptr;
  std::string what_;
};

}  // namespace platform
