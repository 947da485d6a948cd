#pragma once
// The errors of Java runtime resolution. Each message names what the user can change or check: the JVM id,
// the index, the archive or the download that failed.

#include <stdexcept>

#include "platform/Errors.hpp"

namespace resolver::jvm {

// A JVM id that the index does not know, or that is not a valid id at all.
class JvmNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The JVM index could not be fetched or read.
class JvmIndexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A runtime archive that cannot be unpacked: unreadable, of an unknown type, or holding an entry that would
// land outside its folder or is not a plain file, folder or link.
class ArchiveError : public platform::IOError {
 public:
  using platform::IOError::IOError;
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
  using std::runtime_error::runtime_error;
};

}  // namespace resolver::jvm
