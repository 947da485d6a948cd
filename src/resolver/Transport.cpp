#include "resolver/Transport.hpp"


#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Threads.hpp"
#include "resolver/ByteCount.hpp"
#include "resolver/Cache.hpp"
#include "resolver/CurlLibrary.hpp"
#include "resolver/Proxy.hpp"
#include "resolver/Url.hpp"

namespace resolver {

namespace {

// The most of an error page that is read: its status says what matters.
constexpr std::uint64_t kMaxErrorBody = 1 << 20;

using Clock = std::chrono::steady_clock;

// The state of one transfer. libcurl keeps raw pointers to it and to its errorBuffer, so it stays
// at one heap address while its unique_ptr moves from the queue to the running map.
struct Active {
  TransferRequest request;
  std::promise<TransferResult> promise;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  bool aborted = false;
  bool httpError = false;
  bool errorBodyCut = false;   // an error page too long to read on: the status alone decides
  std::string stopReason;      // why the transfer was stopped here: too large, too slow
  std::uint64_t received = 0;   // body bytes of every response so far (redirects and error pages too)
  std::uint64_t delivered = 0;  // body bytes passed on
  Clock::time_point started;
  std::string shownUrl;
};

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error. The
// flag or reason set beforehand tells finish which of the causes it was.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<Active*>(user);
  std::size_t n = size * count;
  a->received += n;
  if (a->httpError) {
    // An error page: read and dropped, but not without end.
    if (a->received <= kMaxErrorBody) return n;
    a->errorBodyCut = true;
    return 0;
  }
  a->delivered += n;
  // Checked before the chunk is passed on, so onData never gets more than maxBytes in total: with
  // a limit of 100 and 90 delivered, a chunk of 20 is withheld whole. A limit of 0 means none.
  if (a->request.maxBytes > 0 && a->delivered > a->request.maxBytes) {
    a->stopReason = "the download exceeds its size limit of " + byteCount(a->request.maxBytes);
    return 0;
  }
  // Runs on the worker thread, so a slow callback holds up the other transfers too.
  if (a->request.onData && !a->request.onData(data, n)) {
    a->aborted = true;
    return 0;
  }
  return n;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* a = static_cast<Active*>(user);
  const TransferRequest& r = a->request;
  if (r.minimumRate > 0) {
    // Called at least about once a second, also while nothing arrives.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - a->started);
    // The time budget grows with what has arrived: with a grace time of 10 s and a rate of 1000
    // bytes/s, 5000 bytes received allow 15 s. A fast start thus earns time for a later pause.
    auto allowed = r.graceTime + std::chrono::milliseconds(a->received * 1000 / r.minimumRate);
    if (elapsed > allowed) {
      a->stopReason = "too slow: " + byteCount(a->received) + " in " + std::to_string(elapsed.count() / 1000) +
                      " s (every download must average " + byteCount(r.minimumRate) + "/s after its first " +
                      std::to_string(r.graceTime.count() / 1000) + " s)";
      // A nonzero return makes libcurl abort the transfer; finish then reports stopReason instead
      // of libcurl's own message.
      return 1;
    }
  }
  if (r.onProgress && !a->httpError)
    r.onProgress(static_cast<std::uint64_t>(now),
                 total > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
  return 0;
}

// Called once the status line of the final response is known: error bodies are not passed on.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  // Sees every header line, and each status line sets the flag anew, so a 407 that is followed by
  // a 200 leaves it false. In "HTTP/1.1 404 Not Found" the three characters after the first space
  // give 404.
  auto* a = static_cast<Active*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    std::size_t sp = line.find(' ');
    long status = sp == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
    a->httpError = status >= 400;
  }
  return size * count;
}

// Connection trouble that another try may get past. Other codes, such as a failed certificate
// check or an unknown host, count as lasting.
bool transientCurlError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct Transport::Impl {
  int maxParallel;
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::mutex mutex;
  std::deque<std::unique_ptr<Active>> pending;
  std::map<CURL*, std::unique_ptr<Active>> running;
  std::atomic<bool> stopping{false};
  std::thread thread;

  const CurlLibrary& curl;

  // A count of zero or less is raised to 1, as the loop would otherwise never start a transfer.
  explicit Impl(int n) : maxParallel(std::max(1, n)), curl(CurlLibrary::get()) {
    multi = curl.multi_init();
    if (!multi) throw ResolverError("Cannot start the HTTP transport");
    curl.multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl.multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(maxParallel));
    // Started last, since the loop uses the multi handle and the other members at once.
    thread = std::thread([this] {
      platform::setThreadName("resolver-http");
      loop();
    });
  }

  ~Impl() {
    // The flag is set before the wakeup, so the worker finds it on leaving its poll. Nothing below
    // may run before the join, because libcurl handles must not be used by two threads at a time.
    stopping = true;
    curl.multi_wakeup(multi);
    if (thread.joinable()) thread.join();
    for (auto& [easy, a] : running) {
      // An easy handle has to leave the multi handle before it is freed, and the multi handle
      // itself goes last.
      curl.multi_remove_handle(multi, easy);
      curl.easy_cleanup(easy);
      TransferResult r;
      r.reason = "the transfer was cancelled";
      a->promise.set_value(r);
    }
    // Requests that never started get an answer too; otherwise their futures would throw a broken
    // promise.
    for (auto& a : pending) {
      TransferResult r;
      r.reason = "the transfer was cancelled";
      a->promise.set_value(r);
    }
    curl.multi_cleanup(multi);
  }

  // For a request that never became a running transfer. A promise takes one value, so the caller
  // drops the request afterwards.
  void fail(Active& a, const std::string& reason) {
    TransferResult r;
    r.reason = reason;
    a.promise.set_value(r);
  }

  // Called with the mutex held. Ownership stays with the caller, which must keep the Active alive
  // as long as the returned handle. A URL that does not parse throws, and the loop turns that into
  // a failed result.
  CURL* start(std::unique_ptr<Active>& a) {
    Url url = Url::parse(a->request.url);
    a->shownUrl = url.withoutUserInfo();
    CURL* easy = curl.easy_init();
    if (!easy) return nullptr;
    // Credentials go in options, never in the URL that libcurl may echo in its messages.
    curl.easy_setopt(easy, CURLOPT_URL, a->shownUrl.c_str());
    if (url.hasUserInfo) {
      curl.easy_setopt(easy, CURLOPT_USERNAME, url.user.c_str());
      curl.easy_setopt(easy, CURLOPT_PASSWORD, url.password.c_str());
    }
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never downgrade from TLS on a redirect.
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, url.scheme == "https" ? "https" : "http,https");
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Over TLS a transfer may wait for a connection that turns out to multiplex (HTTP/2); in clear text
    // there is no HTTP/2 here, and waiting would queue transfers behind one connection.
    curl.easy_setopt(easy, CURLOPT_PIPEWAIT, url.scheme == "https" ? 1L : 0L);
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_USERAGENT, "zarn-launcher");
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(a->request.connectTimeout.count()));
    // A transfer that stays below lowSpeedBytes per second for this long ends as a timeout. This
    // catches a stall, while the check in onProgress looks at the average since the start.
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(a->request.lowSpeedTime.count()));
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, a->request.lowSpeedBytes);
    // A length announced above the limit fails before the body comes.
    if (a->request.maxBytes > 0)
      curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(a->request.maxBytes));
    // Only the proxies of the user's settings apply, not those of the environment.
    std::optional<proxy::Route> route = proxy::routeFor(a->request.url);
    curl.easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (route) {
      curl.easy_setopt(easy, CURLOPT_PROXY, route->proxyUrl.c_str());
      if (!route->user.empty()) {
        curl.easy_setopt(easy, CURLOPT_PROXYUSERNAME, route->user.c_str());
        curl.easy_setopt(easy, CURLOPT_PROXYPASSWORD, route->password.c_str());
      }
    } else {
      curl.easy_setopt(easy, CURLOPT_PROXY, "");
    }
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, a.get());
    // The header callback sees the status line before the body comes, which is how onWrite knows
    // whether it is handed an error page.
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, a.get());
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, a.get());
    // Progress calls are off by default in libcurl; without this line the minimum rate would not
    // be enforced.
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // libcurl writes here without copying. As the buffer belongs to the Active, finish can still
    // read it after the handle is freed.
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, a->errorBuffer);
    curl.easy_setopt(easy, CURLOPT_PRIVATE, a.get());
    return easy;
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = running.find(easy);
    if (it == running.end()) return;
    std::unique_ptr<Active> a = std::move(it->second);
    running.erase(it);
    long status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl.multi_remove_handle(multi, easy);
    curl.easy_cleanup(easy);

    TransferResult r;
    r.httpStatus = status;
    // An error status says what matters, however long its page or announced length.
    if (a->httpError && (a->errorBodyCut || code == CURLE_FILESIZE_EXCEEDED)) code = CURLE_OK;
    if (!a->stopReason.empty() || code == CURLE_FILESIZE_EXCEEDED) {
      r.reason = a->stopReason.empty() ? "the server announced more than the download's size limit of " +
                                             byteCount(a->request.maxBytes)
                                       : a->stopReason;
    } else if (code == CURLE_OK && status == 200) {
      r.outcome = TransferResult::Outcome::Ok;
    } else if (code == CURLE_OK && status > 200 && status < 300) {
      // 204 has no body and 206 a part of one (a request without a range gets neither from a sound server):
      // only a whole file may reach the cache.
      r.reason = "HTTP " + std::to_string(status) + " instead of 200: not the whole file";
    } else if (code == CURLE_OK && (status == 404 || status == 410)) {
      r.outcome = TransferResult::Outcome::NotFound;
      r.reason = "not found (HTTP " + std::to_string(status) + ")";
    } else if (code == CURLE_OK) {
      r.reason = "HTTP " + std::to_string(status);
      if (status == 401) r.reason += " (unauthorized)";
      else if (status == 403) r.reason += " (forbidden)";
      else if (status == 407) r.reason += " (proxy authentication required)";
      r.transient = status >= 500 || status == 429 || status == 408;
    } else if (a->aborted || code == CURLE_WRITE_ERROR) {
      r.reason = "the download was stopped";
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
      r.reason = "redirected to a URL of a protocol that is not allowed (" + withoutCredentials(a->errorBuffer) + ")";
    } else {
      // libcurl's messages may quote a URL (a redirect's target): never with its credentials.
      std::string detail = withoutCredentials(a->errorBuffer[0] ? a->errorBuffer : curl.easy_strerror(code));
      if (code == CURLE_OPERATION_TIMEDOUT) detail = "the server stalled or timed out (" + detail + ")";
      r.reason = detail;
      r.transient = transientCurlError(code);
    }
    a->promise.set_value(std::move(r));
  }

  void loop() {
    while (!stopping) {
      {
        // Held for taking and starting requests, but not during the network work below, so submit
        // does not wait for transfers.
        std::lock_guard<std::mutex> lock(mutex);
        while (!pending.empty() && static_cast<int>(running.size()) < maxParallel) {
          std::unique_ptr<Active> a = std::move(pending.front());
          pending.pop_front();
          CURL* easy = nullptr;
          try {
            easy = start(a);
          } catch (const std::exception& e) {
            fail(*a, e.what());
            // A request that fails to start takes no slot; the loop goes on to the next one.
            continue;
          }
          if (!easy) {
            fail(*a, "cannot create a transfer");
            continue;
          }
          // Set at the start and not at submission, so time spent in the queue does not count
          // against the minimum rate.
          a->started = Clock::now();
          curl.multi_add_handle(multi, easy);
          running.emplace(easy, std::move(a));
        }
      }
      int still = 0;
      // Runs the write, header and progress callbacks on this thread, with the mutex released.
      curl.multi_perform(multi, &still);
      CURLMsg* msg;
      int left = 0;
      while ((msg = curl.multi_info_read(multi, &left))) {
        // Both values are copied into the call, because the message is no longer valid once finish
        // removes the handle.
        if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
      }
      int numfds = 0;
      // Sleeps until a socket is ready, a wakeup comes or 100 ms have passed.
      curl.multi_poll(multi, nullptr, 0, 100, &numfds);
    }
  }
};

Transport::Transport(int maxParallel) : impl_(std::make_unique<Impl>(maxParallel)) {}
// Defined here because destroying the unique_ptr needs the complete Impl. It blocks until the
// worker has ended.
Transport::~Transport() = default;

std::future<TransferResult> Transport::submit(TransferRequest request) {
  auto a = std::make_unique<Active>();
  a->request = std::move(request);
  // Taken before the request is queued: from then on the worker may complete and destroy it at any
  // moment.
  std::future<TransferResult> f = a->promise.get_future();
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->pending.push_back(std::move(a));
  }
  // Ends the worker's poll early, so a new request need not wait out the 100 ms. Unlike most multi
  // functions, this one may be called from another thread.
  impl_->curl.multi_wakeup(impl_->multi);
  return f;
}

}  // namespace resolver
