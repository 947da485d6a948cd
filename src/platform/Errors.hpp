#pragma once
// The error kinds shared by every package, and the text forms of errors: a description is
// "kind: message", a trace is the description followed by one "Caused by: " line per nested cause.

#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// An input/output failure (a file, a socket, a pipe).
class IOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An operation called in a state that does not allow it.
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that was expected to be a number and is not.
class NumberFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A wait or sleep that was interrupted.
class InterruptedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fatal error: a one-time initialisation that failed. Handlers of recoverable errors let it pass.
class FatalError : public std::exception {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The kind name of an error: its dynamic type with "::" written ".", for example "platform.IOError".
// A wrapper made by std::throw_with_nested is seen through.
std::string kindName(const std::exception& e);

// "kind: message", or the kind alone when the message is empty.
std::string describe(const std::exception& e);

// The description, then "Caused by: " + description for each nested cause, each line ending in "\n".
std::string trace(const std::exception& e);

// The same for an error held in an exception_ptr (a non-standard error gives "unknown error").
std::string trace(const std::exception_ptr& e);

// The direct cause of an error (set by std::throw_with_nested), or null when it has none.
std::exception_ptr nestedCause(const std::exception& e);

// True for the errors that the launcher's handlers must not catch: fatal errors and memory exhaustion.
bool isFatal(const std::exception& e);

// The current errno as an IOError: "<what>: <strerror>".
[[noreturn]] void throwErrno(const std::string& what);
[[noreturn]] void throwErrno(const std::string& what, int err);

}  // namespace platform
