/*
 * Looks up the workspace root through a function-local Lazy, which holds the path that the
 * returned references point to.
 */
#include "zarn/api/BuildCtx.hpp"

#include "os/Directories.hpp"
#include "platform/Environment.hpp"
#include "platform/Lazy.hpp"

namespace zarn::api {

const os::Path& BuildCtx::workspaceRoot() {
  static const platform::Lazy<os::Path> root([] {
    if (auto text = platform::env::get("ZARN_WORKSPACE_ROOT")) return os::Path::apply(*text, os::pwd());
    return os::pwd();
  });
  return root.get();
}

}  // namespace zarn::api
