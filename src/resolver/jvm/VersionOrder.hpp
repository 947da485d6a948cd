#pragma once
// The order of the index's version texts.

#include <string_view>

namespace resolver::jvm {

// Negative, zero or positive as `a` sorts before, with or after `b` in version order.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace resolver::jvm
