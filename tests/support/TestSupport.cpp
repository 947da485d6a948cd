/*
 * Gives tests throwaway folders, whole-file reads and writes, and child processes run to their end
 * with their output captured. run() derives the child's environment from the test's own, serves
 * its three pipes from one poll loop and collects the status last. Its writes rely on SIGPIPE
 * being ignored, which the initialiser at the end of the code sets up.
 */
#include "support/TestSupport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/Environment.hpp"
#include "platform/Process.hpp"
#include "support/TestCleanUp.hpp"

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zarn-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Links are resolved, so the path still matches when the temporary folder is reached through a
  // link and a program reports its real path.
  path_ = fs::canonical(pattern);
  removeAtProgramEnd(path_);  // should the program end before this object
}

TempDir::~TempDir() { removeFolder(path_); }

void writeFile(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  // Copies to the end of the stream instead of asking for the size, which /proc files report as 0.
  s << in.rdbuf();
  return s.str();
}

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::map<fs::path, std::string> fuzzSeeds(const std::string& name) {
  // A directory is listed in no set order; the map sorts the seeds by path.
  std::map<fs::path, std::string> seeds;
  for (const auto& entry : fs::directory_iterator(sourceDir() / "fuzz" / "corpus" / name))
    seeds.emplace(entry.path(), readFile(entry.path()));
  return seeds;
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  platform::ProcessSpec spec;
  spec.argv = argv;
  if (options.cwd) spec.workingDirectory = options.cwd->string();
  auto env = platform::env::all();
  // Removal comes first, so a name in both unsetEnv and setEnv ends up set.
  for (const auto& name : options.unsetEnv) env.erase(name);
  for (const auto& [k, v] : options.setEnv) env[k] = v;
  spec.environment = env;
  spec.in = platform::Redirect::pipe();
  spec.out = platform::Redirect::pipe();
  spec.err = platform::Redirect::pipe();
  platform::Process p = platform::Process::start(spec);

  // Feed standard input and drain both outputs at once, so that no pipe fills up.
  std::string_view pending = options.stdinText;
  int inFd = p.stdinFd();
  // With nothing to send, the child must see the end of its input at once, or one that reads it
  // would wait forever.
  if (pending.empty()) {
    p.closeStdin();
    inFd = -1;
  } else {
    // Non-blocking: a write larger than the pipe's free space must not wait while the child waits for
    // its own output to be read.
    ::fcntl(inFd, F_SETFL, ::fcntl(inFd, F_GETFL) | O_NONBLOCK);
  }
  RunResult result;
  int fds[2] = {p.stdoutFd(), p.stderrFd()};
  std::string* sinks[2] = {&result.out, &result.err};
  bool open[2] = {true, true};
  // An output ends only when every process holding it has closed it, so a background process that
  // inherits one keeps this loop going after the child itself has ended.
  while (open[0] || open[1] || inFd >= 0) {
    pollfd pfds[3];
    int n = 0;
    // Maps a slot of pfds to its stream (0 output, 1 error, 2 input), as closed streams leave no
    // gap: with output closed, error moves to slot 0 and which starts 1, 2.
    int which[3];
    for (int i = 0; i < 2; ++i) {
      if (open[i]) {
        pfds[n] = {fds[i], POLLIN, 0};
        which[n++] = i;
      }
    }
    if (inFd >= 0) {
      pfds[n] = {inFd, POLLOUT, 0};
      which[n++] = 2;
    }
    if (::poll(pfds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int k = 0; k < n; ++k) {
      if (!pfds[k].revents) continue;
      if (which[k] == 2) {
        ssize_t w = ::write(inFd, pending.data(), pending.size());
        if (w > 0) pending.remove_prefix(static_cast<std::size_t>(w));
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // A failed write, such as EPIPE from a child that stopped reading, ends only the feeding;
        // the outputs are still drained.
        if (w < 0 || pending.empty()) {
          p.closeStdin();
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(pfds[k].fd, buf, sizeof buf);
      if (r > 0) {
        sinks[which[k]]->append(buf, static_cast<std::size_t>(r));
      } else {
        open[which[k]] = false;
      }
    }
  }
  // Waiting before the drain could hang, since a child blocked on a full output pipe never ends.
  result.status = p.waitFor();
  return result;
}

fs::path binaryDir() { return ZARN_TEST_BINARY_DIR; }
fs::path sourceDir() { return ZARN_TEST_SOURCE_DIR; }
fs::path zarnBinary() { return binaryDir() / "zarn"; }

std::vector<std::string> programCommand(const fs::path& program, const std::vector<std::string>& args) {
#ifdef ZARN_TEST_EMULATOR
  std::vector<std::string> argv{ZARN_TEST_EMULATOR};
#else
  std::vector<std::string> argv;
#endif
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace testsupport

namespace {
// A test writes into pipes of children that may have ended; that must be an error, not a signal.
const bool kIgnoreSigpipe = [] {
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}();
}  // namespace
