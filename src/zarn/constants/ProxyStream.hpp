#pragma once
// The framed output stream from the daemon to the launcher, and the pump that demultiplexes it onto the
// launcher's standard output and standard error.
//
// Each frame starts with one header byte h (0 to 255):
//   0          end frame: one more byte, the exit code (0 to 255)
//   127        heartbeat: no payload
//   1 to 126   standard-output data: h bytes
//   128 to 255 standard-error data: 256 - h bytes

#include <sys/uio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zarn::constants {

struct ProxyStream {
  static constexpr unsigned char END = 0;
  static constexpr unsigned char HEARTBEAT = 127;
  static constexpr std::size_t MAX_OUTPUT_PAYLOAD = 126;
  static constexpr std::size_t MAX_ERROR_PAYLOAD = 128;

  class Pumper;
};

// The output pump. run() is the body of its thread; the thread that joins it then reads the exit code.
//
// Every complete payload reaches its stream in order and is written out before the pump reads (and so
// may wait) again. Payloads of one stream that are already in the read buffer together go out in one
// gathering write straight from the read buffer (no copy, no allocation per frame); a change of stream
// writes out what came before first. A payload that the end of the stream cuts
// short is dropped. Writes happen under the synchronizer, which a caller may share to interleave console
// writes of its own.
//
// Input/output failures end the pump quietly, with the exit code unset unless the end frame was read.
// A console stream whose reader is gone (EPIPE, given only while SIGPIPE is ignored, as the launcher does)
// is remembered: the run then ends as a filter does whose output pipe was closed.
class ProxyStream::Pumper {
 public:
  static constexpr std::size_t READ_BUFFER_SIZE = 8192;  // the connection's buffered reader

  // src: the connection; destOut, destErr: the console streams. The descriptors stay the caller's.
  Pumper(int src, int destOut, int destErr, std::shared_ptr<std::mutex> synchronizer);
  Pumper(const Pumper&) = delete;
  Pumper& operator=(const Pumper&) = delete;

  // Relays frames until the end frame, the end of the stream or an input/output failure.
  void run();

  // Whether the end frame was read (published with release semantics, read with acquire semantics).
  bool exitCodeSet() const { return exitCodeSet_.load(std::memory_order_acquire); }
  // The end frame's code byte, 0 to 255, or -1 when the stream ended where the code byte should be.
  // Meaningful once exitCodeSet() is true.
  std::int32_t exitCode() const { return exitCode_; }
  // Whether the pump ended because a console stream's reader had gone. Read after the pump has ended.
  bool consoleClosed() const { return consoleClosed_; }

  const std::shared_ptr<std::mutex>& synchronizer() const { return synchronizer_; }

 private:
  // Writes the collected payloads to their stream; false on an input/output failure.
  bool flushPending();
  void setExitCode(std::int32_t code);

  int src_;
  int destOut_;
  int destErr_;
  std::shared_ptr<std::mutex> synchronizer_;
  std::int32_t exitCode_ = -1;
  std::atomic<bool> exitCodeSet_{false};
  bool consoleClosed_ = false;

  static constexpr std::size_t MAX_PENDING = 1024;  // pieces per gathering write (the usual IOV_MAX)

  std::unique_ptr<unsigned char[]> buffer_;  // the read buffer
  // Complete payloads of pendingFd_, as pieces of the read buffer, not yet written.
  std::unique_ptr<struct iovec[]> pending_;
  std::size_t pendingCount_ = 0;
  int pendingFd_ = -1;
};

}  // namespace zarn::constants
