#pragma once
// The input pump: copies the launcher's standard input to the connection as raw bytes. run() is the body
// of its thread.
//
// With availability polling it never blocks in a read: it asks how many bytes are readable (FIONREAD) and
// sleeps 1 ms while there are none. So it never sees the end of an input that is at its end (a null
// device, an exhausted file) and keeps polling for as long as it runs. It stops at the end of its input
// (without polling), when a read fails, or when a write to the destination fails, which happens once the
// connection is closed and more input arrives (those bytes are lost). It never closes its destination.
//
// The launcher itself relays its input through InputRelay, which serves all client runs of the process so
// that no byte is lost between them; this pump copies one input to one destination for as long as it runs.
//
// The object must outlive its thread: the thread is a daemon thread that may outlive the client run, so
// hold the pumper through a shared pointer that the thread keeps.

#include <atomic>
#include <cstddef>

namespace zarn::constants {

class InputPumper {
 public:
  static constexpr std::size_t BUFFER_SIZE = 1024;

  // The descriptors stay the caller's.
  InputPumper(int src, int dest, bool checkAvailable);
  InputPumper(const InputPumper&) = delete;
  InputPumper& operator=(const InputPumper&) = delete;

  // Pumps until stopped. A failure of the availability query ends it with a platform::StateError that
  // wraps the cause (std::throw_with_nested); the thread body decides how to report it.
  void run();

  bool running() const { return running_.load(std::memory_order_acquire); }
  // Makes the pump end after its current pass (at once while it polls).
  void stop() { running_.store(false, std::memory_order_release); }

  // Bytes readable from the descriptor without blocking: FIONREAD, or for a descriptor that does not
  // answer it (a null device, for one) the rest of a regular file and 0 otherwise. Throws IOError.
  static std::size_t available(int fd);

 private:
  int src_;
  int dest_;
  bool checkAvailable_;
  std::atomic<bool> running_{true};
};

}  // namespace zarn::constants
