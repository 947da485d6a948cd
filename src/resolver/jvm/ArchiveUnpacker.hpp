#pragma once
// Unpacking runtime archives, and reading single entries of jars.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "resolver/jvm/ArchiveUrl.hpp"

namespace resolver::jvm {

// Unpacks an archive into an existing, empty folder. Fails with ArchiveError, before writing it, on an entry
// whose name is absolute or holds a ".." step, that would be written through a symbolic link, that is a
// device, pipe or socket, or that links outside the folder (symbolic links are checked once the whole tree
// stands, so that chains of links are followed as the system would). Files keep their permission bits
// less set-user-id, set-group-id and sticky, under the process umask; nothing keeps its owner. After a
// failure the folder holds part of the archive: callers unpack into a folder no one else looks at.
void unpackArchive(const std::filesystem::path& archive, ArchiveType type, const std::filesystem::path& target);

// The content of the entry with the given name in a zip archive (a jar), or none when it has no such entry.
// Fails with ArchiveError when the file is not a readable zip archive.
std::optional<std::string> readZipEntry(const std::filesystem::path& archive, std::string_view name);

}  // namespace resolver::jvm
