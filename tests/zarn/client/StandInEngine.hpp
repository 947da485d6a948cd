#pragma once
// The stand-in engine as the tests run it: its class path in the build's engine repository, and a daemon
// process that a test starts directly and that never outlives the test.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.hpp"
#include "platform/Socket.hpp"
#include "zarn/client/ClientInitData.hpp"

namespace zarn::client::testing {

// The runner jar and its dependency, joined with ":".
std::string engineClassPath();

// What a client run got back: the decoded standard output and error and the end frame's code.
struct Answer {
  std::string out;
  std::string err;
  std::optional<int> exitCode;
  int heartbeats = 0;
};

// One client connection: the initialisation message, then raw input, then the framed answer.
class Connection {
 public:
  Connection(int port, const ClientInitData& init);
  // Raw bytes of the client's standard input.
  void send(const std::string& input);
  // Reads frames to the end of the stream. A frame that breaks the format fails the test.
  Answer answer();

 private:
  platform::TcpSocket socket_;
};

// A whole client run.
Answer runClient(int port, const ClientInitData& init, const std::string& input = "");

// A message with the given arguments and the test's defaults otherwise.
ClientInitData initWith(std::vector<std::string> args);

class StandInDaemon {
 public:
  StandInDaemon(const std::filesystem::path& folder, bool fileLocks, const std::vector<std::string>& jvmOptions = {});
  ~StandInDaemon();  // ends the daemon if it still runs
  StandInDaemon(const StandInDaemon&) = delete;
  StandInDaemon& operator=(const StandInDaemon&) = delete;

  pid_t pid() const { return process_.pid(); }
  // Waits until the daemon holds daemonLock (as the launcher sees it) and has written its files; gives the port.
  int waitUntilServing();
  // Waits for the daemon to end by itself; gives its status.
  int waitForExit();
  // The daemon's captured standard output and error, for failure messages.
  std::string output() const;

 private:
  std::filesystem::path folder_;
  bool fileLocks_;
  platform::Process process_;
};

// The start time of a process in milliseconds, from /proc, computed here independently of the launcher.
long long procStartMillis(pid_t pid);

}  // namespace zarn::client::testing
