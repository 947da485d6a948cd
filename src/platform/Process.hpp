#pragma once
// Child processes: started from an argument list with a working directory, an environment and one
// redirection per standard stream; waited for, with 128 + the signal number for a child that a signal ended.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Redirect {
  enum class Kind { Inherit, Pipe, File, Discard };
  Kind kind = Kind::Inherit;
  std::string path;  // for File: made anew, readable by its owner only (output), or opened for reading (input)

  static Redirect inherit() { return {Kind::Inherit, {}}; }
  static Redirect pipe() { return {Kind::Pipe, {}}; }
  static Redirect file(std::string path) { return {Kind::File, std::move(path)}; }
  static Redirect discard() { return {Kind::Discard, {}}; }
};

// The child gets descriptors 0, 1 and 2 as the redirections say, and no other descriptor of the launcher.
struct ProcessSpec {
  std::vector<std::string> argv;               // argv[0] is looked up on PATH when it has no "/"
  std::optional<std::string> workingDirectory;  // none: the launcher's own
  std::optional<std::map<std::string, std::string>> environment;  // none: the launcher's own
  Redirect in;
  Redirect out;
  Redirect err;
  bool newSession = false;  // start the child in a session of its own (no terminal signals reach it)
};

class Process {
 public:
  // Starts the process. A program that cannot be run fails with an IOError
  // "Cannot run program \"<argv[0]>\": <reason>"; when the child could not open its standard-input file or
  // enter its working folder, the reason names that file or folder. Names are shown escaped
  // (text::printable).
  static Process start(const ProcessSpec& spec);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }

  // The parent's ends of piped streams, or -1.
  int stdinFd() const { return in_; }
  int stdoutFd() const { return out_; }
  int stderrFd() const { return err_; }
  void closeStdin();

  // Waits for the end; gives the exit code, or 128 + the signal number.
  int waitFor();

  // Whether the child is still running. An ended child counts as ended at once (it is reaped here).
  bool isAlive();

  // The exit status once known.
  std::optional<int> exitStatus() const { return status_; }

  // Reads standard output (when piped) to its end.
  std::string readAllStdout();

 private:
  Process() = default;
  void closeAll();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::optional<int> status_;
};

// Reads a file descriptor to its end.
std::string readAllFd(int fd);

// The status of a waitpid result: the exit code, or 128 + the signal number.
int statusCode(int waitStatus);

}  // namespace platform
