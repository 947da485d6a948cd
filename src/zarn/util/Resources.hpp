#pragma once
// Resources embedded in the program at build time, by resource name (for example
// "zarn/client/BuildInfo.buildinfo.properties").

#include <optional>
#include <string_view>

namespace zarn::util {

std::optional<std::string_view> embeddedResource(std::string_view name);

}  // namespace zarn::util
