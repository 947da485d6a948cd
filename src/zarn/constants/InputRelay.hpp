#pragma once
// The relay of the launcher's console during a client run: the daemon's framed output to standard output
// and standard error, and standard input to the connection, both on the calling thread.
//
// One relay serves every client run of a launcher process (the retry rule makes several in a row), so that
// no byte of input is lost between them. Standard input is read only while a run is being relayed, and
// every byte read goes to that run's connection, in order; a byte that the run cannot take any more (the
// run ended before it was sent, or sending to it failed) is kept for the next run. The relay waits for
// both directions at once with poll(2), never by sleeping, and sends what one read gave (up to BLOCK_SIZE
// bytes) without waiting for more.
//
// At the end of the input, or when a read fails, it stops reading for good. The connection gets no
// end-of-input signal from it and is never closed or shut down by it. A terminal is the exception to the
// end of input: an end-of-file key gives a read of 0 bytes, and the terminal is read on afterwards (until
// it hangs up), as the engine's interactive runs expect.
//
// Once the input has ended (a null device, an exhausted file), a run costs nothing more than its output:
// the relay then only reads the connection.

#include <cstddef>
#include <memory>

#include "zarn/constants/ProxyStream.hpp"

namespace zarn::constants {

class InputRelay {
 public:
  static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

  // src stays the caller's. Nothing is read before the first relay().
  explicit InputRelay(int src) : src_(src) {}
  InputRelay(const InputRelay&) = delete;
  InputRelay& operator=(const InputRelay&) = delete;

  // Relays one run over its connection until the output pump has ended (the end frame, the end of the
  // connection's stream, or a failure, as the pump tells). Input first goes to the connection what an
  // earlier run left unsent.
  void relay(int connection, ProxyStream::Pumper& output);

  // Whether the input has met its end (or a failed read) and is read no more.
  bool ended() const { return ended_; }
  // Bytes read and not yet sent to any run.
  std::size_t pending() const { return end_ - start_; }

 private:
  // Reads what the input has, after poll(2) reported the events; marks the end of the input.
  void readInput(short events);
  // Sends what the connection takes without waiting; false when the connection takes no more input.
  bool sendSome(int connection);

  const int src_;
  int terminal_ = -1;  // whether src is a terminal, asked at the first read (-1: not yet)
  bool ended_ = false;
  std::unique_ptr<char[]> buffer_;  // BLOCK_SIZE bytes, allocated at the first read
  std::size_t start_ = 0;           // the bytes read and not yet sent: buffer_[start_, end_)
  std::size_t end_ = 0;
};

}  // namespace zarn::constants
