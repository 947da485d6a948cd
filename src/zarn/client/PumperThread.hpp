#pragma once
// The output pump's thread: a daemon thread (never keeps the process alive) whose end the client run
// awaits, and through which the build's exit code is handed over after that end.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "zarn/constants/ProxyStream.hpp"

namespace zarn::client {

class PumperThread : public std::enable_shared_from_this<PumperThread> {
 public:
  PumperThread(std::string name, std::shared_ptr<constants::ProxyStream::Pumper> pumper);

  // Starts the thread, detached.
  void start();
  // Waits until the pump has ended.
  void join();
  // The exit code of the end frame; fails with "Exit code not set on server exit" when there was none.
  std::int32_t exitCode() const;

 private:
  std::string name_;
  std::shared_ptr<constants::ProxyStream::Pumper> pumper_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

}  // namespace zarn::client
