/*
 * Turns exceptions into text and classifies them for handlers. The kind name starts from the
 * dynamic type, which is demangled, unwrapped and dotted. Descriptions add the message to that
 * name, and traces repeat the description for each cause, reached by rethrowing the nested
 * exception.
 */
#include "platform/Errors.hpp"

#include <cxxabi.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

namespace platform {

namespace {

std::string demangle(const char* mangled) {
  int status = 0;
  // The demangler returns a malloc'ed buffer, hence the free deleter; on failure the mangled name
  // is used.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

std::string dotted(std::string name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Only a double colon becomes a dot; a single one is copied.
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

}  // namespace

std::string kindName(const std::exception& e) {
  std::string name = demangle(typeid(e).name());
  // std::throw_with_nested throws std::_Nested_exception<T>; the kind is T.
  const std::string wrapper = "std::_Nested_exception<";
  if (name.rfind(wrapper, 0) == 0 && name.back() == '>') {
    name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
  }
  // The prefix is 14 characters long, so "std::__cxx11::X" becomes "std::X".
  if (name.rfind("std::__cxx11::", 0) == 0) name = "std::" + name.substr(14);
  return dotted(name);
}

std::string describe(const std::exception& e) {
  std::string message = e.what();
  if (message.empty()) return kindName(e);
  return kindName(e) + ": " + message;
}

namespace {

void appendTrace(std::string& out, const std::exception& e, int depth) {
  out += describe(e);
  out += '\n';
  // Bounds the recursion: the error at depth 65 is still described, but its cause is not followed.
  if (depth > 64) return;
  try {
    // Returns normally when nothing is nested, which ends the chain.
    std::rethrow_if_nested(e);
  } catch (const std::exception& cause) {
    out += "Caused by: ";
    appendTrace(out, cause, depth + 1);
  } catch (...) {
    out += "Caused by: unknown error\n";
  }
}

}  // namespace

std::string trace(const std::exception& e) {
  std::string out;
  appendTrace(out, e, 0);
  return out;
}

std::string trace(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return trace(ex);
  } catch (...) {
    return "unknown error\n";
  }
}

std::exception_ptr nestedCause(const std::exception& e) {
  // A nested_exception created while no exception was being handled holds a null pointer, so the
  // type alone does not prove a cause.
  if (auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr()) {
    return nested->nested_ptr();
  }
  return nullptr;
}

bool isFatal(const std::exception& e) {
  return dynamic_cast<const FatalError*>(&e) != nullptr || dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
}

void throwErrno(const std::string& what) { throwErrno(what, errno); }

void throwErrno(const std::string& what, int err) { throw IOError(what + ": " + std::strerror(err)); }

}  // namespace platform
