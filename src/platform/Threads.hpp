#pragma once
// Daemon threads: named, detached, never waited for; the process ends under them with an explicit exit.

#include <functional>
#include <string>

namespace platform {

// Starts a detached thread with the name (truncated to the kernel's limit of 15 characters).
void startDaemonThread(const std::string& name, std::function<void()> body);

// Sets the calling thread's name (truncated).
void setThreadName(const std::string& name);

}  // namespace platform
