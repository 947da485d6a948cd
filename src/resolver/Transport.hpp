#pragma once
// HTTP(S) transfers on one libcurl multi handle: parallel, HTTP/2 where the server offers it, connections
// kept alive between requests. One thread drives every transfer; callers get a future per request.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace resolver {

struct TransferRequest {
  std::string url;  // may carry user information, which is sent as credentials and never shown
  // Receives the body as it arrives; returns false to abort the transfer.
  std::function<bool(const char* data, std::size_t size)> onData;
  // Bytes so far and the whole length when known.
  std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)> onProgress;
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::seconds lowSpeedTime{30};
  long lowSpeedBytes = 1;
  // The body may hold at most this many bytes (0: no limit): a longer one, or one announced longer, fails.
  std::uint64_t maxBytes = 0;
  // The deadline: after its first `graceTime`, a transfer must have averaged at least `minimumRate` bytes
  // per second since it began (0: no deadline). A file of n bytes thus has graceTime + n / minimumRate.
  std::chrono::milliseconds graceTime{60000};
  std::uint64_t minimumRate = 0;
};

struct TransferResult {
  // Ok: a 200 answer whose body arrived whole (as far as HTTP tells: its announced length, or its chunks).
  // Every other answer of the 2xx class (204, 206, ...) fails.
  enum class Outcome { Ok, NotFound, Failed };
  Outcome outcome = Outcome::Failed;
  long httpStatus = 0;      // 0 when no response arrived
  bool transient = false;   // worth another attempt: reset connection, time-out, 5xx, 429
  std::string reason;       // for failures: what went wrong, without credentials
};

class Transport {
 public:
  explicit Transport(int maxParallel);
  ~Transport();  // aborts the transfers still running
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  std::future<TransferResult> submit(TransferRequest request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace resolver
