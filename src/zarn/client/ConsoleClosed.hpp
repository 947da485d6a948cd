#pragma once
// The end of a client run whose console lost its reader.

#include <stdexcept>

namespace zarn::client {

// The client run ended because standard output or standard error lost its reader (the end of a pipe was
// closed, as `zarn ... | head -1` does). Not a failure of the launcher: the process ends as a filter does
// whose output pipe was closed, quietly and with 128 + SIGPIPE.
class ConsoleClosed : public std::runtime_error {
 public:
  ConsoleClosed() : std::runtime_error("The console stream was closed by its reader") {}
  static constexpr int exitCode = 141;
};

}  // namespace zarn::client
