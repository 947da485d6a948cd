// Process entry: takes the process-level options out of the command line, then runs the launcher.

#include <malloc.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/Console.hpp"
#include "platform/Properties.hpp"
#include "zarn/launcher/ZarnLauncherMain.hpp"
#include "zarn/launcher/ProcessOptions.hpp"

int main(int argc, char** argv) {
  // Before anything opens a descriptor that could take the number of a closed standard stream.
  platform::console::ensureStandardStreamsOpen();
  // The few allocations of the relay threads do not need arenas of their own (each costs a 64 MiB mapping).
  ::mallopt(M_ARENA_MAX, 1);
  // A closed console or connection shows up as a failed write, which the launcher handles.
  ::signal(SIGPIPE, SIG_IGN);
  platform::properties::initHostFacts();
  std::vector<std::string> args(argv + 1, argv + argc);
  zarn::launcher::ZarnLauncherMain::main(zarn::launcher::takeProcessOptions(args));
}
