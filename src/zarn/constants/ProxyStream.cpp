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
  while (step()) {
  }
}

bool ProxyStream::Pumper::step() {
  if (finished_) return false;
  unsigned char* const buf = buffer_.get();
  const ssize_t n = streamio::readSome(src_, buf + end_, READ_BUFFER_SIZE - end_);
  if (n <= 0) {
    // The end of the stream: an end frame without its code byte gives -1; a partial payload is dropped.
    // After a failed read nothing is left to write either: every complete payload is already out.
    if (n == 0 && end_ > 0 && buf[0] == END) setExitCode(-1);
    finished_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(n);
  // Take every complete frame in the buffer.
  std::size_t start = 0;
  while (start < end_) {
    unsigned char h = buf[start];
    if (h == END) {
      if (end_ - start < 2) break;  // the code byte is still to come
      setExitCode(buf[start + 1]);
      finished_ = true;
      break;
    }
    if (h == HEARTBEAT) {
      ++start;
      continue;
    }
    int fd = h < 128 ? destOut_ : destErr_;
    std::size_t size = h < 128 ? h : 256 - h;
    if (end_ - start < 1 + size) break;  // the payload is still to come
    if ((fd != pendingFd_ || pendingCount_ == MAX_PENDING) && !flushPending()) {
      finished_ = true;
      return false;
    }
    pending_[pendingCount_++] = {buf + start + 1, size};
    pendingFd_ = fd;
    start += 1 + size;
  }
  // Everything complete goes out before the pump may wait for more input. The console streams themselves
  // keep no buffer.
  if (!flushPending()) finished_ = true;
  if (finished_) return false;
  // Keep the incomplete frame, if any, at the front, to read behind it (nothing points into the buffer any
  // more: the pending pieces are written).
  if (start > 0) {
    std::memmove(buf, buf + start, end_ - start);
    end_ -= start;
  }
  return true;
}

}  // namespace zarn::constants
