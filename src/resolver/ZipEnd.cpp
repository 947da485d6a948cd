#include "resolver/ZipEnd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Descriptor.hpp"

namespace resolver {

namespace fs = std::filesystem;

namespace {

// The end record: signature, disk numbers, entry counts, central directory size and offset, comment length.
constexpr std::size_t kEndRecord = kSmallestZip;
constexpr std::size_t kMaxComment = 0xFFFF;
// Before the end record of a zip64 archive: its locator.
constexpr std::size_t kZip64Locator = 20;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool readAt(int fd, unsigned char* into, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, into, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Whether the end record read at endOffset (its signature checked) locates a central directory that is
// there.
bool locatesItsDirectory(int fd, const unsigned char* end, std::uint64_t endOffset) {
  const std::uint32_t directorySize = le32(end + 12);
  if (directorySize == 0xFFFFFFFF || le32(end + 16) == 0xFFFFFFFF) {
    // A zip64 archive: its own end record says where the directory is; the locator must stand before.
    unsigned char locator[4];
    return endOffset >= kZip64Locator && readAt(fd, locator, 4, static_cast<off_t>(endOffset - kZip64Locator)) &&
           le32(locator) == kZip64LocatorSignature;
  }
  // The directory ends where the end record begins (data put before the archive shifts its offsets, not
  // this).
  if (directorySize > endOffset) return false;
  if (directorySize == 0) return true;
  unsigned char entry[4];
  return readAt(fd, entry, 4, static_cast<off_t>(endOffset - directorySize)) && le32(entry) == kDirectorySignature;
}

}  // namespace

bool isZipName(std::string_view fileName) { return fileName.ends_with(".jar") || fileName.ends_with(".zip"); }

std::optional<std::string> zipEndProblem(const fs::path& file) {
  const platform::Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::string("it cannot be read: ") + std::strerror(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::string("it cannot be read: ") + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return std::string("it is not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < kEndRecord) return "it has " + std::to_string(size) + " bytes, fewer than any zip archive";

  // Most archives have no comment: their end record is the last bytes, and the download cache looks at every
  // jar it gives this way. So those are read first, alone.
  unsigned char last[kEndRecord];
  if (readAt(fd.get(), last, kEndRecord, static_cast<off_t>(size - kEndRecord)) && le32(last) == kEndSignature &&
      le16(last + 20) == 0 && locatesItsDirectory(fd.get(), last, size - kEndRecord))
    return std::nullopt;

  // The end record is followed by a comment of at most 64 KiB: it lies within the last bytes.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecord + kMaxComment));
  std::vector<unsigned char> tail(tailSize);
  const auto tailStart = static_cast<off_t>(size - tailSize);
  if (!readAt(fd.get(), tail.data(), tailSize, tailStart)) return std::string("it cannot be read");
  for (std::size_t at = tailSize - kEndRecord + 1; at-- > 0;) {
    const unsigned char* end = tail.data() + at;
    if (le32(end) != kEndSignature || at + kEndRecord + le16(end + 20) > tailSize) continue;
    if (locatesItsDirectory(fd.get(), end, static_cast<std::uint64_t>(tailStart) + at)) return std::nullopt;
  }
  return std::string("it has no end record of a zip archive: it was cut short, or it is no zip archive");
}

}  // namespace resolver
