#include "platform/Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Console.hpp"
#include "platform/Descriptor.hpp"
#include "platform/Errors.hpp"
#include "platform/Text.hpp"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

// Opens for reading; -1 with errno set when that fails. Non-blocking, so that a named pipe is not waited for.
int openForReading(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

[[noreturn]] void throwTooLarge(const fs::path& path, std::size_t limit) {
  throw IOError(path.string() + ": the file is larger than the limit of " + std::to_string(limit) + " bytes");
}

// Reads from the descriptor's position to the end. The read itself finds a file that is too long (no
// stat call: most files read are a few bytes, on the launcher's warm path).
std::string readOpen(const fs::path& path, int fd, std::size_t limit) {
  std::string out;
  char buf[8192];
  while (true) {
    // One byte more than the limit allows shows a file that is too long.
    const std::size_t room = limit - std::min(limit, out.size());
    const ssize_t n = ::read(fd, buf, room < sizeof buf ? room + 1 : sizeof buf);
    if (n > 0) {
      if (static_cast<std::size_t>(n) > room) throwTooLarge(path, limit);
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return out;
    } else if (errno != EINTR) {
      throwErrno(path.string());
    }
  }
}

}  // namespace

std::optional<std::string> readIfExists(const fs::path& path, std::size_t limit) {
  int fd = openForReading(path);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throwErrno(path.string());
  }
  Descriptor closer(fd);
  return readOpen(path, fd, limit);
}

bool exists(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  throwErrno(path.string());
}

std::string read(const fs::path& path, std::size_t limit) {
  std::optional<std::string> content = readIfExists(path, limit);
  if (!content) throwErrno(path.string(), ENOENT);
  return std::move(*content);
}

Tail readTail(const fs::path& path, std::size_t maxBytes) {
  int fd = openForReading(path);
  if (fd < 0) throwErrno(path.string());
  Descriptor closer(fd);
  Tail tail;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    const off_t skip = st.st_size - static_cast<off_t>(maxBytes);
    if (::lseek(fd, skip, SEEK_SET) == skip) tail.skipped = static_cast<std::uint64_t>(skip);
  }
  tail.content = readOpen(path, fd, maxBytes);
  return tail;
}

namespace {

void writeFd(const fs::path& path, int fd, std::string_view content) {
  try {
    console::writeAll(fd, content);
  } catch (const IOError& e) {
    ::close(fd);
    throw IOError(path.string() + ": " + e.what());
  }
}

}  // namespace

void write(const fs::path& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throwErrno(path.string());
  writeFd(path, fd, content);
  if (::close(fd) != 0) throwErrno(path.string());
}

void writeAtomic(const fs::path& path, std::string_view content, Readers readers) {
  fs::path tmp;
  int fd = -1;
  // The process id keeps processes forked from one parent (same generator state) apart; a clash retries.
  for (int attempt = 0; fd < 0; ++attempt) {
    std::string name = path.string();
    name.append(".").append(std::to_string(::getpid())).append("-").append(text::randomHex(16)).append(".tmp");
    tmp = std::move(name);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, readers == Readers::OwnerOnly ? 0600 : 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 16)) throwErrno(path.string());
  }
  try {
    writeFd(tmp, fd, content);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throwErrno(path.string(), err);
  }
}

void createDirectories(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) throw IOError(path.string() + ": " + ec.message());
}

}  // namespace platform::files
