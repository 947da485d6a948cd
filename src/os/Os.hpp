#pragma once
// The whole path model: platform paths, os::Path, its relative forms and the process's directories.

#include "os/Directories.hpp"
#include "os/Path.hpp"
#include "os/PathError.hpp"
#include "os/PlatformPath.hpp"
#include "os/RelPath.hpp"
