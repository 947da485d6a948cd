#pragma once
// The directories of the running process as paths.

#include "os/Path.hpp"

namespace os {

// The root directory ("/").
const Path& root();

// The working directory, captured at the first use (absolute and normalised). Every thread sees it.
const Path& pwd();

// The user's home directory: the process property user.home (by default the user database's entry),
// computed at the first use. A value that is not an absolute path fails, on every use until one works.
const Path& home();

}  // namespace os
