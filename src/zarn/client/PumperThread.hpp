#pragma once
// The output pump's thread: a daemon thread (never keeps the process alive) whose end the client run
// awaits, and through which the build's exit code is handed over after that end.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "zarn/constants/ProxyStream.hpp"

namespace zarn::client {

// The client run ended because standard output or standard error lost its reader (the end of a pipe was
// closed, as `zarn ... | head -1` does). Not a failure of the launcher: the process ends as a filter does
// whose output pipe was closed, quietly and with 128 + SIGPIPE.
class ConsoleClosed : public std::runtime_error {
 public:
  ConsoleClosed() : std::runtime_error("The console stream was closed by its reader") {}
  static constexpr int exitCode = 141;
};

class PumperThread : public std::enable_shared_from_this<PumperThread> {
 public:
  PumperThread(std::string name, std::shared_ptr<constants::ProxyStream::Pumper> pumper);

  // Starts the thread, detached.
  void start();
  // Waits until the pump has ended.
  void join();
  // The exit code of the end frame; fails with ConsoleClosed when the console's reader went away, and with
  // "Exit code not set on server exit" when there was no end frame otherwise.
  std::int32_t exitCode() const;

 private:
  std::string name_;
  std::shared_ptr<constants::ProxyStream::Pumper> pumper_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

}  // namespace zarn::client
