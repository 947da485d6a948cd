/*
 * Picks one lock flavour for both locks of a folder. Processes sharing a folder exclude each other
 * only when they pick the same flavour, since a record lock ignores the file's content.
 */
#include <memory>

#include "zarn/client/lock/FileLock.hpp"
#include "zarn/client/lock/Lock.hpp"
#include "zarn/client/lock/PidLock.hpp"

namespace zarn::client::lock {

Locks Locks::forDirectory(const std::string& folder, bool useFileLocks) {
  return useFileLocks ? files(folder) : pid(folder);
}

Locks Locks::files(const std::string& folder) {
  return Locks{std::make_shared<FileLock>(folder + "/launcherLock"), std::make_shared<FileLock>(folder + "/daemonLock")};
}

Locks Locks::pid(const std::string& folder) {
  return Locks{std::make_shared<PidLock>(folder + "/launcherLock"), std::make_shared<PidLock>(folder + "/daemonLock")};
}

}  // namespace zarn::client::lock
