#pragma once
// The relay of the launcher's standard input to the client run that is connected.
//
// One relay serves every client run of a launcher process (the retry rule makes several in a row), so that
// no byte of input is lost between them. Its reader thread reads standard input only while a run is
// connected, and every byte it reads goes to that run's connection, in order; a byte that the connected run
// cannot take any more (the run ended while the byte was read, or sending to it failed) is kept for the
// next run. It waits for input with poll(2), never by sleeping, and sends what one read gave (up to
// BLOCK_SIZE bytes) at once.
//
// At the end of the input, or when a read fails, it stops reading for good. The connection gets no
// end-of-input signal from it and is never closed by it: the relay sends through a duplicate descriptor of
// its own, which it closes when the connection's turn is over. A terminal is the exception to the end of
// input: an end-of-file key gives a read of 0 bytes, and the terminal is read on afterwards (until it hangs
// up), as the engine's interactive runs expect.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zarn::constants {

class InputRelay : public std::enable_shared_from_this<InputRelay> {
 public:
  static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

  // src stays the caller's. Nothing is read before the first attach().
  static std::shared_ptr<InputRelay> create(int src);
  InputRelay(const InputRelay&) = delete;
  InputRelay& operator=(const InputRelay&) = delete;

  // Makes the connection the receiver of the input until detach(); starts the reader thread (a daemon
  // thread) on first use. Throws IOError when the descriptor cannot be duplicated.
  void attach(int connection);

  // Ends the connection's turn: nothing more is sent to it. Called when its run is over; a send that is
  // under way (the daemon no longer reads the input) is cut short by shutting the connection down. Bytes
  // read but not sent go to the next attached connection. Doing nothing when none is attached.
  void detach();

  // Whether the reader has met the end of the input (or a failed read) and reads no more.
  bool ended() const;

 private:
  explicit InputRelay(int src) : src_(src) {}
  void run();
  // Waits until the input can be read (or is at its end); false when it will never give more.
  bool waitForInput(bool terminal) const;
  // Waits until a connection is attached that has not failed; gives its descriptor and generation.
  int awaitConnection(std::unique_lock<std::mutex>& lock, std::uint64_t& generation);

  const int src_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int attached_ = -1;               // the relay's duplicate of the attached connection, or -1
  std::uint64_t generation_ = 0;    // counts the attachments
  std::uint64_t failedGeneration_ = 0;  // the attachment whose send failed (0: none)
  bool sending_ = false;            // the reader is sending to attached_ without the lock
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace zarn::constants
