#include "StandInEngine.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Console.hpp"
#include "platform/Errors.hpp"
#include "support/TestCleanUp.hpp"
#include "support/TestSupport.hpp"
#include "zarn/client/lock/Lock.hpp"

namespace zarn::client::testing {

namespace fs = std::filesystem;

namespace {

// Only to turn a hang into a failure; a healthy daemon is ready in well under a second.
constexpr auto kGiveUpAfter = std::chrono::seconds(60);

// A file that cannot be opened gives nullopt and an empty one gives "", so this can be polled
// before the daemon has written anything.
std::optional<std::string> readIfPresent(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Only plain digits count: "4711" gives 4711, while "", "-1" and "47\n" give nullopt, which the
// polling loop treats as not announced yet.
std::optional<int> parseNumber(const std::optional<std::string>& text) {
  if (!text || text->empty() || !std::all_of(text->begin(), text->end(), ::isdigit)) return std::nullopt;
  return std::stoi(*text);
}

}  // namespace

std::string engineClassPath() {
  std::string group = ZARN_TEST_ORGANIZATION;
  std::replace(group.begin(), group.end(), '.', '/');
  // Follows the Maven repository layout: group a.b, artifact x and version 1 give a/b/x/1/x-1.jar
  // below the repository root.
  auto jar = [&](const std::string& artifact) {
    const std::string version = ZARN_TEST_VERSION;
    return (fs::path(ZARN_TEST_ENGINE_REPO) / group / artifact / version / (artifact + "-" + version + ".jar")).string();
  };
  return jar("zarn-runner-daemon_3") + ":" + jar("zarn-engine-support_3");
}

// The message is written here, so it precedes anything send() can put on the socket.
Connection::Connection(int port, const ClientInitData& init) : socket_(platform::TcpSocket::connectLoopback(port)) {
  BufferedFdSink sink(socket_.fd());
  init.write(sink);
}

void Connection::send(const std::string& input) { platform::console::writeAll(socket_.fd(), input); }

// Collects the whole stream before decoding, so a frame split over several reads needs no care. It
// returns only once the daemon closes the connection; without an end frame exitCode stays empty.
Answer Connection::answer() {
  std::string bytes;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(socket_.fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) platform::throwErrno("read");
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  Answer answer;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned header = static_cast<unsigned char>(bytes[i++]);
    if (header == 0) {
      EXPECT_EQ(bytes.size() - i, 1u) << "the end frame must be the last two bytes";
      if (i < bytes.size()) answer.exitCode = static_cast<unsigned char>(bytes[i]);
      break;
    }
    if (header == 127) {
      ++answer.heartbeats;
      continue;
    }
    // The header is a signed byte count: 5 means 5 bytes of output, 253 (-3) means 3 bytes of
    // error text, and 128 (-128) is the longest frame.
    const std::size_t length = header < 127 ? header : 256 - header;
    // i never passes bytes.size(), so the unsigned subtraction cannot wrap.
    if (bytes.size() - i < length) {
      ADD_FAILURE() << "the stream ends inside a frame";
      break;
    }
    (header < 127 ? answer.out : answer.err).append(bytes, i, length);
    i += length;
  }
  return answer;
}

Answer runClient(int port, const ClientInitData& init, const std::string& input) {
  Connection connection(port, init);
  if (!input.empty()) connection.send(input);
  return connection.answer();
}

ClientInitData initWith(std::vector<std::string> args) {
  return ClientInitData{false, ZARN_TEST_VERSION, "/opt/some-jdk", std::move(args), {{"ZARN_TEST_VAR", "from-env"}},
                        {{"zarn.test.prop", "from-props"}}};
}

StandInDaemon::StandInDaemon(const fs::path& folder, bool fileLocks, const std::vector<std::string>& jvmOptions)
    : folder_(folder), fileLocks_(fileLocks), process_([&] {
        // This also creates the folder itself, which must exist before the redirects below open
        // their files in it.
        fs::create_directories(folder / "sandbox");
        platform::ProcessSpec spec;
        spec.argv = {"java"};
        spec.argv.insert(spec.argv.end(), jvmOptions.begin(), jvmOptions.end());
        const std::vector<std::string> main = {"-cp",      engineClassPath(), "zarn.daemon.ZarnDaemonMain", folder.string(),
                                               "regular", fileLocks ? "true" : "false"};
        spec.argv.insert(spec.argv.end(), main.begin(), main.end());
        spec.workingDirectory = (folder / "sandbox").string();
        spec.in = platform::Redirect::pipe();
        spec.out = platform::Redirect::file((folder / "stdout").string());
        spec.err = platform::Redirect::file((folder / "stderr").string());
        spec.newSession = true;
        return platform::Process::start(spec);
      }()) {}

StandInDaemon::~StandInDaemon() {
  // An orderly end (SIGTERM first), so that the JVM removes its files under /tmp.
  if (process_.isAlive()) testsupport::endProcessesNaming(folder_.string());
  process_.waitFor();
}

int StandInDaemon::waitUntilServing() {
  // In the file flavour this call creates the lock files itself, so their existence says nothing
  // about the daemon; only the probe does.
  auto locks = lock::Locks::forDirectory(folder_.string(), fileLocks_);
  const auto giveUp = std::chrono::steady_clock::now() + kGiveUpAfter;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (!process_.isAlive()) {
      ADD_FAILURE() << "the daemon ended before serving:\n" << output();
      return -1;
    }
    if (!locks.daemonLock->probe()) {
      auto pid = parseNumber(readIfPresent(folder_ / "processId"));
      auto port = parseNumber(readIfPresent(folder_ / "socketPort"));
      // The files may be left over from an earlier daemon in this folder, so the port counts only
      // when processId names this child. An empty pid compares unequal.
      if (pid == process_.pid() && port) return *port;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the daemon did not start serving:\n" << output();
  return -1;
}

int StandInDaemon::waitForExit() {
  const auto giveUp = std::chrono::steady_clock::now() + kGiveUpAfter;
  while (process_.isAlive()) {
    // Giving up does not leave the loop: the kill makes isAlive turn false, and only then is the
    // status collected.
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "the daemon did not end:\n" << output();
      ::kill(process_.pid(), SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return process_.waitFor();
}

std::string StandInDaemon::output() const {
  return "stdout:\n" + readIfPresent(folder_ / "stdout").value_or("") + "stderr:\n" +
         readIfPresent(folder_ / "stderr").value_or("");
}

long long procStartMillis(pid_t pid) {
  std::string stat = testsupport::readFile("/proc/stat");
  // The 7 skips "\nbtime " itself; the leading line feed ties the match to the start of a line.
  long long bootSeconds = std::stoll(stat.substr(stat.find("\nbtime ") + 7));
  std::string self = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name in parentheses may itself hold spaces or ")", so counting starts after the
  // last ")" and the space behind it, at field 3.
  std::istringstream fields(self.substr(self.rfind(')') + 2));
  std::string field;
  for (int index = 3; index <= 22; ++index) fields >> field;  // field 22: the start in clock ticks
  // Multiplying before dividing keeps the fraction of a second: 250 ticks at 100 per second are
  // 2500 ms.
  return bootSeconds * 1000 + std::stoll(field) * 1000 / ::sysconf(_SC_CLK_TCK);
}

}  // namespace zarn::client::testing
