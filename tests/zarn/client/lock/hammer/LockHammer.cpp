// A process that takes the launcherLock of a folder, for the lock tests.
//
//   lock_hammer hammer <pid|file> <folder> <iterations>
//     Takes and releases the lock again and again. Every fourth time a child process ("die") takes it
//     instead and ends while holding it, which leaves a stale lock file behind in the process-id flavour.
//   lock_hammer die <pid|file> <folder>
//     Takes the lock, runs the critical section, and ends without releasing it.
//   lock_hammer hold <pid|file> <folder>
//     Takes the lock, prints "locked", and holds it until its standard input ends.
//   lock_hammer probe <pid|file> <folder>
//     Prints "free" or "held".
//   lock_hammer try <pid|file> <folder> <attempts>
//     Prints "ready", then takes the lock without blocking and gives it up again, the given number of times,
//     and prints how many attempts found it held.
//
// The critical section creates <folder>/inside with O_EXCL (another process inside makes that fail),
// increments the number in <folder>/counter, and removes the marker again. A violation exits with 3.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "platform/Process.hpp"
#include "zarn/client/lock/Lock.hpp"

using zarn::client::lock::Locks;

namespace {

Locks locksOf(const std::string& flavour, const std::string& folder) {
  return Locks::forDirectory(folder, flavour == "file");
}

void criticalSection(const std::string& folder) {
  std::string marker = folder + "/inside";
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "process %d: another process is inside the critical section\n", ::getpid());
    ::_exit(3);
  }
  ::close(fd);
  std::string counterPath = folder + "/counter";
  long count = 0;
  if (FILE* in = std::fopen(counterPath.c_str(), "r")) {
    if (std::fscanf(in, "%ld", &count) != 1) count = 0;
    std::fclose(in);
  }
  std::this_thread::yield();  // widen the window for a second process
  FILE* out = std::fopen(counterPath.c_str(), "w");
  if (!out) ::_exit(4);
  std::fprintf(out, "%ld", count + 1);
  std::fclose(out);
  if (::unlink(marker.c_str()) != 0) ::_exit(4);
}

// A program of its own, not a fork: a process keeps its own start time once read, which a forked child would
// take for its own. In a cross build it starts through the build's emulator, as the tests started it.
int runDie(const std::string& self, const std::string& flavour, const std::string& folder) {
  platform::ProcessSpec spec;
#ifdef ZARN_TEST_EMULATOR
  spec.argv = {ZARN_TEST_EMULATOR};
#endif
  spec.argv.insert(spec.argv.end(), {self, "die", flavour, folder});
  platform::Process child = platform::Process::start(spec);
  return child.waitFor();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string mode = argv[1], flavour = argv[2], folder = argv[3];
  try {
    if (mode == "hammer" && argc == 5) {
      int iterations = std::atoi(argv[4]);
      for (int i = 0; i < iterations; ++i) {
        if (i % 4 == 3) {
          int status = runDie(argv[0], flavour, folder);
          if (status != 0) return status;
          continue;
        }
        Locks locks = locksOf(flavour, folder);
        auto held = locks.launcherLock->lock();
        criticalSection(folder);
        held->release();
      }
      return 0;
    }
    if (mode == "die") {
      Locks locks = locksOf(flavour, folder);
      auto held = locks.launcherLock->lock();
      criticalSection(folder);
      std::fflush(nullptr);
      ::_exit(0);  // still holding it
    }
    if (mode == "hold") {
      Locks locks = locksOf(flavour, folder);
      auto held = locks.launcherLock->lock();
      std::cout << "locked" << std::endl;
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      held->release();
      return 0;
    }
    if (mode == "try" && argc == 5) {
      Locks locks = locksOf(flavour, folder);
      std::cout << "ready" << std::endl;
      int refused = 0;
      for (int i = std::atoi(argv[4]); i > 0; --i) {
        auto attempt = locks.launcherLock->tryLock();
        if (!attempt->isLocked()) ++refused;
        attempt->release();
      }
      std::cout << refused << std::endl;
      return 0;
    }
    if (mode == "probe") {
      Locks locks = locksOf(flavour, folder);
      std::cout << (locks.launcherLock->probe() ? "free" : "held") << std::endl;
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "process %d: %s\n", ::getpid(), e.what());
    return 5;
  }
  return 2;
}
