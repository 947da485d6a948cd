#pragma once
// A project folder in which the tests run the built launcher against the stand-in engine. The engine comes
// from the build's engine repository, the download cache is the fixture's own, and every engine process
// started for the project is ended when the fixture goes.

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Process.hpp"
#include "support/TestSupport.hpp"

namespace e2e {

// What the launcher prints on standard error once a run that failed in the daemon branch wrote its error log.
inline const std::string kErrorLogPointer = "Zarn launcher failed. See out/zarn-launcher-error.log for details.\n";

class Project {
 public:
  // A project whose build header picks the machine's own Java runtime.
  Project();
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }

  // The environment every launcher run of the project gets (on top of the test's own).
  std::map<std::string, std::string> env;

  // Replaces build.zarn with the header lines (each gets the "//| " marker) and a code line.
  void writeHeader(const std::vector<std::string>& lines);

  // Runs the launcher to its end in the project folder.
  testsupport::RunResult zarn(const std::vector<std::string>& args, const std::string& stdinText = "",
                              const std::map<std::string, std::string>& extraEnv = {}) const;

  // Starts the launcher with piped streams, for tests that talk to it while it runs.
  platform::Process startZarn(const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& extraEnv = {}) const;

  // zarn() and startZarn() through a bash script in which "$0" is the launcher and "$@" the arguments, for
  // redirections and pipelines: exec "$0" "$@" <&-   or   "$0" "$@" | head -c 1; exit ${PIPESTATUS[0]}
  // (in a cross build "$0" is the emulator and "$1" the launcher: see execInstead).
  testsupport::RunResult zarnInShell(const std::string& script, const std::vector<std::string>& args,
                                     const std::string& stdinText = "") const;
  platform::Process startZarnInShell(const std::string& script, const std::vector<std::string>& args) const;

  // The launcher started with a new pseudo-terminal of the given size as its three standard streams; in a
  // session of its own (newSession), opening the terminal makes it the launcher's controlling terminal, with
  // the launcher in the foreground. The caller closes `master`.
  struct OnTerminal {
    platform::Process launcher;
    int master;
  };
  OnTerminal startZarnOnTerminal(const std::vector<std::string>& args, unsigned short columns, unsigned short rows,
                                 bool newSession = false) const;

  // The daemon folder of the regular output folder.
  std::filesystem::path daemonDir() const { return dir() / "out" / "zarn-daemon"; }

  // The process id that the daemon recorded, if any.
  std::optional<pid_t> daemonPid() const;

  // The launcher's error log of the regular output folder, or an empty text when there is none.
  std::string errorLog() const;

  // A Java home whose bin/java records each start (its arguments, one line) in the file java-starts,
  // then runs the machine's Java. Makes the project use it.
  void useCountingJava();
  // A Java home whose bin/java is the given shell script body (after recording its start like the above).
  void useJavaScript(const std::string& body);
  // The recorded starts of the daemon main class.
  int daemonStarts() const;

  // Ends every process whose command line names this project's folder, and waits until they are gone.
  // (Processes that do not name it, a scripted Java's children say, end after the test with every process
  // the test started: see support/TestCleanUp.hpp.)
  void killEngines() const;

 private:
  // Runs or starts a command line that runs the launcher, in the project folder with its environment.
  testsupport::RunResult run(const std::vector<std::string>& argv, const std::string& stdinText,
                             const std::map<std::string, std::string>& extraEnv) const;
  platform::ProcessSpec spec(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& extraEnv) const;
  platform::Process start(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& extraEnv) const;

  testsupport::TempDir dir_;
  testsupport::TempDir cache_;
};

// The machine's Java home (the folder above bin/java).
std::filesystem::path systemJavaHome();

// Reads one line from a descriptor, without its line feed.
std::string readLine(int fd);

// Reads lines from a descriptor until one equals the text or the stream ends; gives what was read.
std::string readUntilLine(int fd, const std::string& line);

// Reads a terminal's master side until the other side is closed (or nothing came for the time given).
std::string readTerminalToEnd(int master, int quietMillis);

// A launcher (or any process) started by a test, killed when the test ends however it ends.
class Running {
 public:
  explicit Running(platform::Process process) : process_(std::move(process)) {}
  ~Running() {
    if (process_.isAlive()) ::kill(process_.pid(), SIGKILL);
    process_.waitFor();
  }
  platform::Process* operator->() { return &process_; }

 private:
  platform::Process process_;
};

// One line from the descriptor, without its line feed; none when the stream ended or no whole line came
// within the bound.
std::optional<std::string> readLineWithin(int fd, int timeoutMillis = 60000);

// A zarnInShell script that runs another launcher program (a copy, an installed one) in place of the built one,
// with the same arguments; the program is a shell word (quoted or escaped as the script needs it).
std::string execInstead(const std::string& programWord);

}  // namespace e2e
