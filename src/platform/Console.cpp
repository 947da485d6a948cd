#include "platform/Console.hpp"

#include <fcntl.h>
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

void ensureStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower numbers are open by now, so the new descriptor gets this number.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void exitProcess(int code) {
  // The launcher writes its console output with write(2); only C streams can hold buffered bytes.
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace platform::console
