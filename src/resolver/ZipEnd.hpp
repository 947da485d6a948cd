#pragma once
// Whether a downloaded jar (or zip archive) is whole, as far as its end tells: a zip archive ends with the
// record that locates its central directory, so a file cut short anywhere lacks it. Two small reads at the
// end of the file, whatever its size; a read of its last 64 KiB beside them for an archive with a comment.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace resolver {

// The size of the smallest zip archive: its end record alone (no entry, no comment).
inline constexpr std::size_t kSmallestZip = 22;

// Whether a file name is that of a zip archive whose end is checked: ".jar" and ".zip".
bool isZipName(std::string_view fileName);

// None when the file ends with a zip archive's end record whose central directory lies inside the file;
// otherwise what is wrong ("it has no end record of a zip archive", ...). A file that cannot be read gives
// the reason too.
std::optional<std::string> zipEndProblem(const std::filesystem::path& file);

}  // namespace resolver
