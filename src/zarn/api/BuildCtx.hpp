#pragma once
// What is global to a whole build rather than tied to one task or module: the workspace root, against which
// path-valued command-line options are resolved.

#include "os/Path.hpp"

namespace zarn::api {

struct BuildCtx {
  // ZARN_WORKSPACE_ROOT resolved against the working directory when it is set (also when empty), else the
  // working directory. Computed at the first use and the same for every thread afterwards; a value that the
  // path model refuses fails this use and leaves the root to be computed again at the next one.
  static const os::Path& workspaceRoot();
};

}  // namespace zarn::api
