#include "platform/Files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Console.hpp"
#include "platform/Errors.hpp"
#include "platform/Process.hpp"
#include "platform/Text.hpp"

namespace platform::files {

namespace fs = std::filesystem;

std::optional<std::string> readIfExists(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throwErrno(path.string());
  }
  try {
    std::string s = readAllFd(fd);
    ::close(fd);
    return s;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

std::string read(const fs::path& path) {
  std::optional<std::string> content = readIfExists(path);
  if (!content) throwErrno(path.string(), ENOENT);
  return std::move(*content);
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

void writeAtomic(const fs::path& path, std::string_view content) {
  fs::path tmp;
  int fd = -1;
  // The process id keeps processes forked from one parent (same generator state) apart; a clash retries.
  for (int attempt = 0; fd < 0; ++attempt) {
    std::string name = path.string();
    name.append(".").append(std::to_string(::getpid())).append("-").append(text::randomHex(16)).append(".tmp");
    tmp = std::move(name);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
