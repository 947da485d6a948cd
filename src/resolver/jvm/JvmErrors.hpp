#pragma once
// The errors of Java runtime resolution. Each message names what the user can change or check: the JVM id,
// the index, the archive or the download that failed. Texts of the index, archives and servers in them never
// reach the terminal raw: every control character is written \xNN (platform::text::printable).

#include <stdexcept>
#include <string>

#include "platform/Errors.hpp"
#include "platform/Text.hpp"

namespace resolver::jvm {

// A JVM id that the index does not know, or that is not a valid id at all.
class JvmNotFoundError : public std::runtime_error {
 public:
  explicit JvmNotFoundError(const std::string& message)
      : std::runtime_error(platform::text::printable(message, /*keepLineFeeds=*/true)) {}
};

// The JVM index could not be fetched or read.
class JvmIndexError : public std::runtime_error {
 public:
  explicit JvmIndexError(const std::string& message)
      : std::runtime_error(platform::text::printable(message, /*keepLineFeeds=*/true)) {}
};

// A runtime archive that cannot be unpacked: unreadable, of an unknown type, or holding an entry that would
// land outside its folder or is not a plain file, folder or link.
class ArchiveError : public platform::IOError {
 public:
  explicit ArchiveError(const std::string& message)
      : platform::IOError(platform::text::printable(message, /*keepLineFeeds=*/true)) {}
};

// An archive (or jar) whose data cannot be read: cut short or damaged, unlike one that reads well but holds
// what is refused. A downloaded one is not worth keeping.
class UnreadableArchiveError : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

// The "system" id found no Java runtime on the machine.
class SystemJvmNotFoundError : public std::runtime_error {
 public:
  explicit SystemJvmNotFoundError(const std::string& message)
      : std::runtime_error(platform::text::printable(message, /*keepLineFeeds=*/true)) {}
};

}  // namespace resolver::jvm
