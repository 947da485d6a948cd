#pragma once
// Running the lock_hammer program from the lock tests.

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Process.hpp"
#include "support/TestSupport.hpp"

namespace locktest {

inline platform::Process startHammer(const std::vector<std::string>& args, bool pipeStdin = false) {
  platform::ProcessSpec spec;
  spec.argv = testsupport::programCommand(LOCK_HAMMER, args);
  spec.out = platform::Redirect::pipe();
  if (pipeStdin) spec.in = platform::Redirect::pipe();
  return platform::Process::start(spec);
}

// The first line the process prints (without the line feed).
inline std::string readLine(platform::Process& p) {
  std::string line;
  char c;
  while (::read(p.stdoutFd(), &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// A process that takes the folder's launcherLock and holds it until destroyed.
class Holder {
 public:
  Holder(const std::string& flavour, const std::string& folder)
      : process_(startHammer({"hold", flavour, folder}, true)) {
    locked_ = readLine(process_) == "locked";
  }
  ~Holder() { release(); }
  bool locked() const { return locked_; }
  pid_t pid() const { return process_.pid(); }
  int release() {
    process_.closeStdin();
    return process_.waitFor();
  }

 private:
  platform::Process process_;
  bool locked_ = false;
};

inline std::string probeFromOtherProcess(const std::string& flavour, const std::string& folder) {
  platform::Process p = startHammer({"probe", flavour, folder});
  std::string answer = readLine(p);
  p.waitFor();
  return answer;
}

}  // namespace locktest
