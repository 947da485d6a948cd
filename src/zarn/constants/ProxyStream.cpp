#include "zarn/constants/ProxyStream.hpp"

#include <sys/uio.h>

#include <cerrno>
#include <cstring>

#include "zarn/constants/StreamIo.hpp"

namespace zarn::constants {

ProxyStream::Pumper::Pumper(int src, int destOut, int destErr, std::shared_ptr<std::mutex> synchronizer)
    : src_(src),
      destOut_(destOut),
      destErr_(destErr),
      synchronizer_(std::move(synchronizer)),
      buffer_(new unsigned char[READ_BUFFER_SIZE]),
      pending_(new struct iovec[MAX_PENDING]) {}

void ProxyStream::Pumper::setExitCode(std::int32_t code) {
  exitCode_ = code;
  exitCodeSet_.store(true, std::memory_order_release);
}

bool ProxyStream::Pumper::flushPending() {
  if (pendingCount_ == 0) return true;
  std::size_t count = pendingCount_;
  pendingCount_ = 0;
  std::lock_guard<std::mutex> guard(*synchronizer_);
  const int err = streamio::writeAllPieces(pendingFd_, pending_.get(), count);
  if (err == EPIPE) consoleClosed_ = true;
  return err == 0;
}

void ProxyStream::Pumper::run() {
  unsigned char* const buf = buffer_.get();
  std::size_t start = 0;  // first unparsed byte
  std::size_t end = 0;    // end of the bytes read
  bool ok = true;
  bool ended = false;
  while (ok && !ended) {
    // Take every complete frame in the buffer.
    while (start < end) {
      unsigned char h = buf[start];
      if (h == END) {
        if (end - start < 2) break;  // the code byte is still to come
        setExitCode(buf[start + 1]);
        ended = true;
        break;
      }
      if (h == HEARTBEAT) {
        ++start;
        continue;
      }
      int fd = h < 128 ? destOut_ : destErr_;
      std::size_t n = h < 128 ? h : 256 - h;
      if (end - start < 1 + n) break;  // the payload is still to come
      if ((fd != pendingFd_ || pendingCount_ == MAX_PENDING) && !(ok = flushPending())) break;
      pending_[pendingCount_++] = {buf + start + 1, n};
      pendingFd_ = fd;
      start += 1 + n;
    }
    if (!ok || ended) break;
    // Everything complete goes out before the pump may wait for more input.
    if (!(ok = flushPending())) break;
    // Keep the incomplete frame, if any, at the front and read behind it (nothing points into the buffer
    // any more: the pending pieces are written).
    if (start > 0) {
      std::memmove(buf, buf + start, end - start);
      end -= start;
      start = 0;
    }
    ssize_t n = streamio::readSome(src_, buf + end, READ_BUFFER_SIZE - end);
    if (n < 0) {
      ok = false;
    } else if (n == 0) {
      // The end of the stream: an end frame without its code byte gives -1; a partial payload is dropped.
      if (end > 0 && buf[0] == END) setExitCode(-1);
      ended = true;
    } else {
      end += static_cast<std::size_t>(n);
    }
  }
  // After a failure nothing is left to write; the console streams themselves keep no buffer.
  if (ok) flushPending();
}

}  // namespace zarn::constants
