#pragma once
// Where the download cache keeps a URL, relative to the cache's root.

#include <filesystem>
#include <string_view>

namespace resolver::jvm {

std::filesystem::path urlCachePath(std::string_view url);

}  // namespace resolver::jvm
