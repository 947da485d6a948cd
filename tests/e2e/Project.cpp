/*
 * Builds the command line and the environment for launcher runs in a temporary project folder, and
 * reads back what those runs print or leave there. Runs to the end go through run(), while those
 * that a test talks to go through spec(), with pipes from start() or a pseudo-terminal put in
 * their place. Both paths read env at the moment of the launch, so a change to it reaches later
 * runs but not running ones. The scripted Java and daemonStarts() work together through the file
 * java-starts in the project folder.
 */
#include "e2e/Project.hpp"

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/Environment.hpp"
#include "support/TestCleanUp.hpp"

namespace e2e {

namespace fs = std::filesystem;

// The result is computed at the first call and kept, so a later change of JAVA_HOME in this
// process has no effect. Resolving links matters for the fallback: if /usr/bin/java leads to
// /opt/jdk/bin/java, going up two folders gives /opt/jdk rather than /usr.
fs::path systemJavaHome() {
  static const fs::path home = [] {
    if (auto h = platform::env::get("JAVA_HOME"); h && fs::exists(fs::path(*h) / "bin/java")) return fs::path(*h);
    for (const char* dir : {"/usr/bin/java", "/usr/local/bin/java"}) {
      if (fs::exists(dir)) return fs::canonical(dir).parent_path().parent_path();
    }
    return fs::path("/usr");
  }();
  return home;
}

Project::Project() {
  env["ZARN_LOCAL_TEST_REPO"] = ZARN_TEST_ENGINE_REPO;
  env["COURSIER_CACHE"] = (cache_.path() / "coursier").string();
  env["COURSIER_ARCHIVE_CACHE"] = (cache_.path() / "arc").string();
  env["COURSIER_REPOSITORIES"] = (cache_.path() / "no-remote-repository").string();
  env["XDG_CACHE_HOME"] = (cache_.path() / "xdg").string();
  env["JAVA_HOME"] = systemJavaHome().string();
  writeHeader({"zarn-jvm-version: system"});
}

// The body runs before the members are destroyed, so the engines are ended while dir_ and cache_
// still exist.
Project::~Project() { killEngines(); }

void Project::writeHeader(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += "//| " + l + "\n";
  text += "// a test project\n";
  testsupport::writeFile(dir() / "build.zarn", text);
}

namespace {

std::vector<std::string> withZarn(const std::vector<std::string>& args) {
  return testsupport::programCommand(testsupport::zarnBinary(), args);
}

// Bash assigns the words after the script from "$0" on, so the arguments reach the script as they
// are and need no shell quoting.
std::vector<std::string> inShell(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/bin/bash", "-c", script};
  const std::vector<std::string> zarn = withZarn(args);
  argv.insert(argv.end(), zarn.begin(), zarn.end());
  return argv;
}

}  // namespace

testsupport::RunResult Project::zarn(const std::vector<std::string>& args, const std::string& stdinText,
                                     const std::map<std::string, std::string>& extraEnv) const {
  return run(withZarn(args), stdinText, extraEnv);
}

platform::Process Project::startZarn(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& extraEnv) const {
  return start(withZarn(args), extraEnv);
}

testsupport::RunResult Project::zarnInShell(const std::string& script, const std::vector<std::string>& args,
                                            const std::string& stdinText) const {
  return run(inShell(script, args), stdinText, {});
}

platform::Process Project::startZarnInShell(const std::string& script, const std::vector<std::string>& args) const {
  return start(inShell(script, args), {});
}

testsupport::RunResult Project::run(const std::vector<std::string>& argv, const std::string& stdinText,
                                    const std::map<std::string, std::string>& extraEnv) const {
  testsupport::RunOptions options;
  options.cwd = dir();
  options.setEnv = env;
  // Applied after env, so a value for one run replaces the project's value of the same name.
  for (const auto& [k, v] : extraEnv) options.setEnv[k] = v;
  options.unsetEnv = {"ZARN_OUTPUT_DIR", "ZARN_BSP_OUTPUT_DIR", "ZARN_NO_SEPARATE_BSP_OUTPUT_DIR",
                      "ZARN_TEST_EXIT_AFTER_BSP_CHECK", "ZARN_WORKSPACE_ROOT", "ZARN_EXECUTABLE_PATH",
                      "JAVA_OPTS", "JDK_JAVA_OPTIONS", "ZARN_SERVER_TIMEOUT_MILLIS"};
  options.stdinText = stdinText;
  return testsupport::run(argv, options);
}

platform::ProcessSpec Project::spec(const std::vector<std::string>& argv,
                                    const std::map<std::string, std::string>& extraEnv) const {
  platform::ProcessSpec spec;
  spec.argv = argv;
  spec.workingDirectory = dir().string();
  // Later assignments win: this process's own environment first, then env, then extraEnv.
  auto all = platform::env::all();
  for (const auto& [k, v] : env) all[k] = v;
  for (const auto& [k, v] : extraEnv) all[k] = v;
  spec.environment = all;
  // The caller has to drain both output pipes, since a child that fills one blocks until somebody
  // reads.
  spec.in = platform::Redirect::pipe();
  spec.out = platform::Redirect::pipe();
  spec.err = platform::Redirect::pipe();
  return spec;
}

platform::Process Project::start(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& extraEnv) const {
  return platform::Process::start(spec(argv, extraEnv));
}

Project::OnTerminal Project::startZarnOnTerminal(const std::vector<std::string>& args, unsigned short columns,
                                                 unsigned short rows, bool newSession) const {
  int master = -1;
  int slave = -1;
  struct winsize ws {};
  ws.ws_col = columns;
  ws.ws_row = rows;
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  platform::ProcessSpec s = spec(withZarn(args), {});
  s.newSession = newSession;
  // The terminal is given by its path, so that it is opened anew for the launcher; with newSession
  // that opening is what can make it the controlling terminal, which an inherited descriptor would
  // not do.
  s.in = platform::Redirect::file(::ttyname(slave));
  s.out = platform::Redirect::file(::ttyname(slave));
  s.err = platform::Redirect::file(::ttyname(slave));
  platform::Process launcher = platform::Process::start(s);
  ::close(slave);
  return {std::move(launcher), master};
}

// A missing file and one that does not begin with a number both give no value. The process may
// have ended since it wrote its id.
std::optional<pid_t> Project::daemonPid() const {
  std::ifstream in(daemonDir() / "processId");
  long long pid = 0;
  if (in >> pid) return static_cast<pid_t>(pid);
  return std::nullopt;
}

std::string Project::errorLog() const {
  const fs::path log = dir() / "out/zarn-launcher-error.log";
  return fs::exists(log) ? testsupport::readFile(log) : "";
}

void Project::useCountingJava() {
  // With exec the real Java takes over the shell's process, so its process id, signals and exit
  // status are those of the process that was started.
  useJavaScript("exec '" + (systemJavaHome() / "bin" / "java").string() + "' \"$@\"\n");
}

void Project::useJavaScript(const std::string& body) {
  const fs::path home = cache_.path() / "scripted-java";
  fs::create_directories(home / "bin");
  const fs::path script = home / "bin" / "java";
  // The start is recorded before the body runs, because a body that ends in exec never returns.
  // Appending keeps the records of earlier runs, even when the script is replaced by another call.
  testsupport::writeFile(script, "#!/bin/sh\necho \"$*\" >> '" + (dir() / "java-starts").string() + "'\n" + body);
  // A newly written file is normally not executable, and the launcher could not start it as
  // bin/java without this.
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  env["JAVA_HOME"] = home.string();
}

// Counts lines that hold the class name, so other Java starts are passed over; without a
// java-starts file the result is 0.
int Project::daemonStarts() const {
  std::ifstream in(dir() / "java-starts");
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("zarn.daemon.ZarnDaemonMain") != std::string::npos) ++n;
  }
  return n;
}

void Project::killEngines() const { testsupport::endProcessesNaming(dir().string()); }

// Reading single bytes leaves everything after the line feed in the descriptor for the next
// reader. An empty line and the end of the stream both give an empty text.
std::string readLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// With "b" awaited, the input "a\nb\nc\n" gives "a\nb\n" and leaves "c\n" unread. Only a line
// ended by a line feed is compared, so unfinished last text is returned without counting as a
// match.
std::string readUntilLine(int fd, const std::string& line) {
  std::string all;
  std::string current;
  char c;
  while (::read(fd, &c, 1) == 1) {
    all += c;
    if (c == '\n') {
      if (current == line) break;
      current.clear();
    } else {
      current += c;
    }
  }
  return all;
}

std::string readTerminalToEnd(int master, int quietMillis) {
  std::string output;
  char buf[4096];
  while (true) {
    pollfd pfd{master, POLLIN, 0};
    // The wait starts afresh after each chunk, so quietMillis limits a silence and not the whole
    // reading time.
    if (::poll(&pfd, 1, quietMillis) <= 0) break;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the last descriptor of the other side is closed
    output.append(buf, static_cast<std::size_t>(n));
  }
  return output;
}

// Unlike readLine(), this tells an empty line (an empty text) from a stream that ended (no value).
// Characters of an unfinished line are dropped in the latter case.
std::optional<std::string> readLineWithin(int fd, int timeoutMillis) {
  std::string line;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMillis) != 1) return std::nullopt;
    char c;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

// For the arguments print x, the first branch runs program print x. Under an emulator "$@" begins
// with the built launcher, so "${@:2}" skips it and the command becomes emulator program print x.
// The word is pasted into the script unchanged, so a space in it must already be quoted.
std::string execInstead(const std::string& programWord) {
  // "$0" is the built launcher, or in a cross build the emulator, which "$1", the launcher, follows.
  return "program=" + programWord + "; if [ \"$0\" = '" + testsupport::zarnBinary().string() +
         "' ]; then exec \"$program\" \"$@\"; else exec \"$0\" \"$program\" \"${@:2}\"; fi";
}

}  // namespace e2e
