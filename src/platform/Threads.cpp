/*
 * Names and starts detached threads.
 */
#include "platform/Threads.hpp"

#include <pthread.h>

#include <thread>

namespace platform {

void setThreadName(const std::string& name) { ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str()); }

void startDaemonThread(const std::string& name, std::function<void()> body) {
  // The thread holds its own name and body, as it may outlive the caller; an exception leaving
  // body ends the process.
  std::thread([name, body = std::move(body)] {
    setThreadName(name);
    body();
  }).detach();
}

}  // namespace platform
