#pragma once
// Whole-file reads and writes, and whether a path names an entry. Failures are IOErrors whose message names
// the file and the reason.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::files {

inline constexpr std::size_t noLimit = static_cast<std::size_t>(-1);

// The whole content of a file. A file longer than limit bytes fails with an IOError that names it and the
// limit: files that others can write (the output folder's, the project's) are read with a limit that no
// real one reaches, so that a runaway file or a link to /dev/zero cannot exhaust memory. A named pipe is not
// waited for (it is opened without blocking): without a writer it reads as empty.
std::string read(const std::filesystem::path& path, std::size_t limit = noLimit);

// The whole content of a file, or none when it does not exist (without the cost of an exception, for the
// files that are often missing). Other failures are IOErrors, as for read().
std::optional<std::string> readIfExists(const std::filesystem::path& path, std::size_t limit = noLimit);

// Whether a path names an entry (links followed): false when there is none, also when a folder on the way is
// a file. Any other failure (a name too long, a loop of links, no right to look) is an IOError that names the
// path: an entry that cannot be looked at is never taken for an absent one.
bool exists(const std::filesystem::path& path);

// At most the last maxBytes of a file, and how many bytes before them were left out.
struct Tail {
  std::string content;
  std::uint64_t skipped = 0;
};
Tail readTail(const std::filesystem::path& path, std::size_t maxBytes);

// Creates or replaces a file with the content, in place.
void write(const std::filesystem::path& path, std::string_view content);

// Who may read a file that is made: whoever the umask lets, or its owner alone (for files that carry a run's
// arguments or environment).
enum class Readers { Umask, OwnerOnly };

// Replaces a file with the content as one step: the content goes to a temporary file in the same folder
// that is renamed over the target, so a reader sees either the old or the new content, never a mix. The
// file is a new one, so nobody who opened the old one reads the new content through it.
void writeAtomic(const std::filesystem::path& path, std::string_view content, Readers readers = Readers::Umask);

// Creates a folder with its missing parents (an existing folder is fine).
void createDirectories(const std::filesystem::path& path);

}  // namespace platform::files
