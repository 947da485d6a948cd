#pragma once
// Whole-file reads and writes. Failures are IOErrors whose message names the file and the reason.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::files {

// The whole content of a file.
std::string read(const std::filesystem::path& path);

// The whole content of a file, or none when it does not exist (without the cost of an exception, for the
// files that are often missing). Other failures are IOErrors.
std::optional<std::string> readIfExists(const std::filesystem::path& path);

// Creates or replaces a file with the content, in place.
void write(const std::filesystem::path& path, std::string_view content);

// Replaces a file with the content as one step: the content goes to a temporary file in the same folder
// that is renamed over the target, so a reader sees either the old or the new content, never a mix.
void writeAtomic(const std::filesystem::path& path, std::string_view content);

// Creates a folder with its missing parents (an existing folder is fine).
void createDirectories(const std::filesystem::path& path);

}  // namespace platform::files
