#pragma once
// Unpacking runtime archives, and reading single entries of jars.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "resolver/jvm/ArchiveUrl.hpp"

namespace resolver::jvm {

// Bounds on what unpacking one archive may write: a small archive can describe an enormous tree (a
// compression bomb, millions of entries, sparse files of any size).
struct UnpackLimits {
  std::uint64_t maxBytes;    // the sizes of the files together (hard links count once)
  std::uint64_t maxEntries;  // entries of every kind

  // For a runtime archive of the given size: 16 times that size, and at least 64 MiB (runtimes unpack to
  // 1.5 to 4 times their archive); 100,000 entries (a runtime has a few thousand).
  static UnpackLimits forArchive(std::uint64_t archiveBytes);
};

// The longest entry name unpacked: the system's own limit on a path.
inline constexpr std::size_t kMaxEntryName = 4096;

// Unpacks an archive into an existing, empty folder. Fails with ArchiveError, before writing it, on an entry
// whose name is absolute, holds a ".." step or is longer than kMaxEntryName, that would be written through
// a symbolic link, that is a device, pipe or socket, or that links outside the folder (symbolic links are
// checked once the whole tree stands, so that chains of links are followed as the system would); and on an
// archive that exceeds the limits (by default those of UnpackLimits::forArchive for the archive's size); with
// UnreadableArchiveError when the archive's data cannot be read (cut short, damaged).
// Files keep their permission bits less set-user-id, set-group-id and sticky, under the process umask;
// nothing keeps its owner. After a failure the folder holds part of the archive: callers unpack into a
// folder no one else looks at.
void unpackArchive(const std::filesystem::path& archive, ArchiveType type, const std::filesystem::path& target,
                   std::optional<UnpackLimits> limits = std::nullopt);

// The largest entry that readZipEntry returns by default: far above a JVM index, the one entry read so.
inline constexpr std::uint64_t kMaxZipEntryRead = std::uint64_t(64) << 20;

// The content of the entry with the given name in a zip archive (a jar), or none when it has no such entry.
// Fails with UnreadableArchiveError when the file is not a readable zip archive, ArchiveError when the entry
// holds more than maxBytes.
std::optional<std::string> readZipEntry(const std::filesystem::path& archive, std::string_view name,
                                        std::uint64_t maxBytes = kMaxZipEntryRead);

}  // namespace resolver::jvm
