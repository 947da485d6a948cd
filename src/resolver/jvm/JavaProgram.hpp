#pragma once
// The java program of a Java home, and whether a folder is a usable Java home at all.

#include <filesystem>

namespace resolver::jvm {

// <home>/bin/java.
std::filesystem::path javaProgramOf(const std::filesystem::path& home);

// Whether <home>/bin/java is a regular file that someone may execute (symbolic links followed): one stat.
bool hasJavaProgram(const std::filesystem::path& home);

}  // namespace resolver::jvm
