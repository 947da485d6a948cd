#include "platform/Console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Errors.hpp"

namespace platform::console {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void printErr(std::string_view text) {
  try {
    writeAll(STDERR_FILENO, text);
  } catch (const IOError&) {
  }
}

void printErrLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  printErr(line);
}

void exitProcess(int code) {
  // The launcher writes its console output with write(2); only C streams can hold buffered bytes.
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace platform::console
