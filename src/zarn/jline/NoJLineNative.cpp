// A build without embedded terminal native libraries.

#include "zarn/launcher/JLineNativeLoader.hpp"

namespace zarn::launcher {

std::optional<std::string_view> jlineNativeResource(std::string_view) { return std::nullopt; }
bool jlineNativeBundled() { return false; }

}  // namespace zarn::launcher
