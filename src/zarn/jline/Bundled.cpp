// A build that embeds terminal native libraries (the lookup is generated beside this file).

#include "zarn/launcher/JLineNativeLoader.hpp"

namespace zarn::launcher {

bool jlineNativeBundled() { return true; }

}  // namespace zarn::launcher
