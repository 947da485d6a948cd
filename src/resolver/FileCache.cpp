// The download cache: files at coursier's paths, downloaded to .part files under a lock file, checked against
// their .sha1 files, renamed into place; 404s remembered; changing files re-checked after the time to live.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Console.hpp"
#include "platform/Descriptor.hpp"
#include "platform/Files.hpp"
#include "platform/Threads.hpp"
#include "resolver/ByteCount.hpp"
#include "resolver/FileCacheLookup.hpp"
#include "resolver/FileLock.hpp"
#include "resolver/Sha1.hpp"
#include "resolver/Transport.hpp"
#include "resolver/Url.hpp"
#include "resolver/ZipEnd.hpp"

namespace resolver {

namespace fs = std::filesystem;

namespace {

// Companion files live in the same folder: for lib.jar, "." and ".part" give .lib.jar.part, while
// "" and ".lock" give lib.jar.lock.
fs::path sibling(const fs::path& file, const std::string& prefix, const std::string& suffix) {
  return file.parent_path() / (prefix + file.filename().string() + suffix);
}

bool isRegularFile(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A cached file that can be used: a regular file, and for a jar or zip archive one whose end is in place. A
// download cut short (kept by another program, or by an earlier launcher) is downloaded again.
bool isUsable(const fs::path& p) {
  return isRegularFile(p) && (!isZipName(p.filename().string()) || !zipEndProblem(p));
}

// Whether a marker file exists and is younger than the time to live.
bool freshMarker(const fs::path& p, const std::optional<std::chrono::seconds>& ttl) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  if (!ttl) return true;
  auto now = std::chrono::system_clock::now();
  auto mtime = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
  return now - mtime < *ttl;
}

// Creates the marker or sets its time to now. A failure is ignored: the marker then stays missing
// or old, and the file is checked again sooner.
void touch(const fs::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::futimens(fd, nullptr);
    ::close(fd);
  }
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Whether a path lies below the folder, as the cache's own paths are built (lexically).
bool isBelow(const fs::path& root, const fs::path& path) {
  const fs::path inRoot = path.lexically_relative(root);
  return !inRoot.empty() && inRoot != "." && *inRoot.begin() != "..";
}

// Removes the folder and the folders above it up to the root (not included) for as long as they are empty.
void removeEmptyFolders(const fs::path& root, fs::path folder) {
  while (isBelow(root, folder)) {
    if (::rmdir(folder.c_str()) != 0) return;  // not empty (or not there): the folders above are not either
    folder = folder.parent_path();
  }
}

enum class Got { File, Missing, Failed };

// How one transfer ended. The digest is filled only for File, and transient matters only for
// Failed, where it allows another try.
struct Attempt {
  Got got = Got::Failed;
  std::string reason;
  std::string sha1;
  bool transient = false;
};

}  // namespace

bool isChangingUrl(const std::string& url) {
  std::size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  // The folder counts too: a file below 1.0-SNAPSHOT/ is changing even when its own name does not
  // hold the word. The prefix also catches maven-metadata.xml.sha1.
  return name.starts_with("maven-metadata") || url.find("-SNAPSHOT") != std::string::npos;
}

bool isTextFileUrl(const std::string& url) {
  std::string name = url.substr(0, url.find_first_of("?#"));
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  name = name.substr(name.rfind('/') + 1);
  if (name.starts_with("maven-metadata")) return true;
  for (std::string_view ext : {".pom", ".sha1", ".md5", ".sha256", ".sha512"})
    if (name.ends_with(ext)) return true;
  return false;
}

struct FileCache::Impl {
  CacheSettings settings;
  std::shared_ptr<ProgressLogger> logger;
  Transport transport;

  std::mutex inflightMutex;
  std::map<std::string, std::shared_future<Lookup>> inflight;

  std::mutex poolMutex;
  std::condition_variable poolWake;
  std::deque<std::function<void()>> jobs;
  std::vector<std::thread> workers;
  bool stopping = false;

  // The settings are declared first, so they are already filled when transport reads them. The
  // count is doubled, as one job can have a file and its .sha1 in transfer together.
  Impl(CacheSettings s, std::shared_ptr<ProgressLogger> l)
      : settings(std::move(s)), logger(l ? std::move(l) : ProgressLogger::silent()),
        transport(std::max(1, settings.parallelDownloads) * 2) {}

  // Jobs still queued are run before the workers leave, so their futures get an answer; the
  // destructor takes as long as those jobs do.
  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(poolMutex);
      stopping = true;
    }
    poolWake.notify_all();
    for (auto& t : workers) t.join();
  }

  void post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(poolMutex);
    jobs.push_back(std::move(job));
    // Workers start as they are needed, up to the number of parallel downloads.
    if (workers.size() < static_cast<std::size_t>(std::max(1, settings.parallelDownloads)) && jobs.size() > idle)
      workers.emplace_back([this] { work(); });
    poolWake.notify_one();
  }
  // Workers waiting for a job. One that was notified still counts until it has the lock back,
  // which is why post compares this with the queue length: one idle worker and two queued jobs
  // start a second worker.
  std::size_t idle = 0;

  void work() {
    platform::setThreadName("resolver-fetch");
    std::unique_lock<std::mutex> lock(poolMutex);
    while (true) {
      ++idle;
      poolWake.wait(lock, [this] { return stopping || !jobs.empty(); });
      --idle;
      if (jobs.empty()) return;  // stopping, and nothing left to do
      std::function<void()> job = std::move(jobs.front());
      jobs.pop_front();
      // The job runs unlocked so that other workers can take jobs and callers can post more. It
      // must catch its own exceptions: one that left this thread would end the process.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  // Answers from the disk when it can, otherwise downloads on the calling thread. A missing file
  // comes back as a Lookup with a reason, while a failed download throws, both for the caller and
  // for those waiting on the same file.
  Lookup fetch(const std::string& url, const FetchOptions& options) {
    Url parsed = Url::parse(url);
    if (parsed.scheme == "file") {
      fs::path p = fileUrlPath(url);
      if (isRegularFile(p)) return {p, {}};
      return {std::nullopt, "not found: " + p.string()};
    }
    if (parsed.scheme != "http" && parsed.scheme != "https")
      throw DownloadError(displayUrl(url), "unsupported protocol \"" + parsed.scheme + "\"");
    fs::path path = cachePathOf(settings.root, url);
    bool changing = options.changing.value_or(isChangingUrl(url));
    if (auto quick = cached(path, changing)) return *quick;
    if (settings.offline) return {std::nullopt, "not in the download cache (offline mode)"};

    // One download per file in this process; others wait for it.
    std::promise<Lookup> promise;
    std::shared_future<Lookup> mine = promise.get_future().share();
    {
      std::unique_lock<std::mutex> lock(inflightMutex);
      auto it = inflight.find(path.string());
      if (it != inflight.end()) {
        // Copied and unlocked before the wait: the thread that downloads takes this mutex again
        // for the .sha1 file, so waiting with it held could block both for good.
        std::shared_future<Lookup> other = it->second;
        lock.unlock();
        return other.get();
      }
      inflight.emplace(path.string(), mine);
    }
    try {
      Lookup result = download(url, path, changing, options);
      promise.set_value(result);
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
    {
      std::lock_guard<std::mutex> lock(inflightMutex);
      // Those who hold the future keep their answer; a later call finds no entry and can try again
      // after a failure.
      inflight.erase(path.string());
    }
    return mine.get();
  }

  // The answer when it needs neither a download nor a wait: a file: URL, a cached file, a remembered 404,
  // or offline mode.
  std::optional<Lookup> immediate(const std::string& url, const FetchOptions& options) {
    Url parsed = Url::parse(url);
    if (parsed.scheme == "file") {
      fs::path p = fileUrlPath(url);
      if (isRegularFile(p)) return Lookup{p, {}};
      return Lookup{std::nullopt, "not found: " + p.string()};
    }
    if (parsed.scheme != "http" && parsed.scheme != "https") return std::nullopt;
    fs::path path = cachePathOf(settings.root, url);
    if (auto c = cached(path, options.changing.value_or(isChangingUrl(url)))) return c;
    if (settings.offline) return Lookup{std::nullopt, "not in the download cache (offline mode)"};
    return std::nullopt;
  }

  // What the cache holds without a download, if that settles the question.
  std::optional<Lookup> cached(const fs::path& path, bool changing) {
    bool present = isUsable(path);
    if (present && (!changing || settings.offline || freshMarker(sibling(path, ".", ".checked"), settings.ttl)))
      return Lookup{path, {}};
    if (settings.offline) return present ? std::optional<Lookup>(Lookup{path, {}}) : std::nullopt;
    fs::path error = sibling(path, ".", ".error");
    if (!present && (changing ? freshMarker(error, settings.ttl) : isRegularFile(error))) {
      // Say how to try again; a cache path that holds a user name is not shown.
      bool named = path.string().find('@') != std::string::npos;
      return Lookup{std::nullopt, named ? "not found (remembered from an earlier attempt)"
                                        : "not found (remembered from an earlier attempt: delete " + error.string() +
                                              " to try again)"};
    }
    return std::nullopt;
  }

  // A download that leaves no file leaves no folder either: the folders that it made (or found) empty are
  // removed once its lock is gone. Another process making the same folders at that moment makes them again
  // (FileLock), and a folder that holds a lock file is never empty.
  Lookup download(const std::string& url, const fs::path& path, bool changing, const FetchOptions& options) {
    try {
      Lookup found = downloadLocked(url, path, changing, options);
      if (!found.file) removeEmptyFolders(settings.root, path.parent_path());
      return found;
    } catch (...) {
      removeEmptyFolders(settings.root, path.parent_path());
      throw;
    }
  }

  Lookup downloadLocked(const std::string& url, const fs::path& path, bool changing, const FetchOptions& options) {
    const std::string shown = displayUrl(url);
    std::unique_ptr<FileLock> lock;
    try {
      lock = std::make_unique<FileLock>(sibling(path, "", ".lock"), settings.lockWait);
    } catch (const ResolverError& e) {
      throw DownloadError(shown, e.what());
    }
    // Another process may have finished it while we waited.
    if (auto done = cached(path, changing)) return *done;
    bool hadStale = isUsable(path);

    const fs::path part = sibling(path, ".", ".part");
    std::string lastReason;
    for (int round = 0; round < std::max(1, settings.checksumAttempts); ++round) {
      Attempt attempt;
      std::optional<std::string> expected;
      bool checksumKnown = !options.checksum;
      for (int tries = 0; tries < std::max(1, settings.transientAttempts); ++tries) {
        if (tries > 0) std::this_thread::sleep_for(settings.retryDelay * (1 << (tries - 1)));
        std::future<Attempt> main = startDownload(url, part);
        std::exception_ptr checksumFailure;
        if (!checksumKnown) {
          // The checksum comes while the file itself downloads.
          try {
            expected = checksumOf(url, changing);
            checksumKnown = true;
          } catch (...) {
            checksumFailure = std::current_exception();
          }
        }
        attempt = main.get();  // always waited for: the transfer writes into the .part file
        if (checksumFailure) {
          removeQuietly(part);
          std::rethrow_exception(checksumFailure);
        }
        if (attempt.got == Got::File && isZipName(path.filename().string())) {
          // A body cut short without a length to tell (the connection simply closed) ends early.
          if (std::optional<std::string> problem = zipEndProblem(part)) {
            attempt = Attempt{Got::Failed,
                              "not a whole jar or zip archive (" + *problem +
                                  "); nothing of it was kept, the next run downloads it again",
                              {}, true};
          }
        }
        if (attempt.got != Got::Failed || !attempt.transient) break;
      }
      if (attempt.got == Got::Missing) {
        removeQuietly(part);
        removeQuietly(path);  // a stale copy of a changing file, or one that is not usable
        try {
          platform::files::write(sibling(path, ".", ".error"), "");
        } catch (const std::exception&) {
          // Remembering the 404 only saves a request next time.
        }
        return {std::nullopt, attempt.reason};
      }
      if (attempt.got == Got::Failed) {
        removeQuietly(part);
        // A changing file that cannot be refreshed: the copy we have is still the best answer.
        if (hadStale) return {path, {}};
        throw DownloadError(shown, attempt.reason);
      }
      if (expected && *expected != attempt.sha1) {
        lastReason = "wrong checksum: expected SHA-1 " + *expected + " (from " + shown + ".sha1), got " + attempt.sha1;
        removeQuietly(part);
        forgetChecksum(url);
        continue;
      }
      if (::rename(part.c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        removeQuietly(part);
        throw DownloadError(shown, "cannot move the download into place: " + why);
      }
      removeQuietly(sibling(path, ".", ".error"));
      if (changing) touch(sibling(path, ".", ".checked"));
      return {path, {}};
    }
    throw DownloadError(shown, lastReason + " after " + std::to_string(settings.checksumAttempts) + " attempts");
  }

  // The digest the repository publishes for a URL, if any. A malformed .sha1 file counts as a mismatch.
  std::optional<std::string> checksumOf(const std::string& url, bool changing) {
    FetchOptions o;
    o.changing = changing;
    // Ends the recursion: the .sha1 file is fetched without looking for a .sha1 of its own.
    o.checksum = false;
    Lookup sha = fetch(url + ".sha1", o);
    if (!sha.file) return std::nullopt;
    std::string content;
    try {
      content = readTextFile(*sha.file, settings.maxTextFileBytes).content;
    } catch (const std::exception&) {
      // No hex digest can equal this text, so the download counts as a mismatch and the .sha1 file
      // is dropped before the next round.
      return std::string("(unreadable .sha1 file)");
    }
    return parseSha1File(content).value_or("(malformed .sha1 file)");
  }

  void forgetChecksum(const std::string& url) {
    fs::path sha = cachePathOf(settings.root, url + ".sha1");
    removeQuietly(sha);
    removeQuietly(sibling(sha, ".", ".checked"));
  }

  // The transfer is submitted at once; only the wrap-up is deferred, and it runs in the thread
  // that calls get() on the result. That call must not be left out, as it closes the descriptor
  // and tells the logger that the download ended.
  std::future<Attempt> startDownload(const std::string& url, const fs::path& part) {
    struct Sink {
      int fd = -1;
      Sha1 sha;
      bool writeFailed = false;
      std::string writeError;
    };
    auto sink = std::make_shared<Sink>();
    sink->fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (sink->fd < 0) {
      std::promise<Attempt> p;
      p.set_value(Attempt{Got::Failed, "cannot write " + displayPath(part) + ": " + std::strerror(errno), {}, false});
      return p.get_future();
    }
    std::uint64_t id = logger->downloadStarted(displayUrl(url));
    TransferRequest request;
    request.url = url;
    request.connectTimeout = settings.connectTimeout;
    request.lowSpeedTime = settings.lowSpeedTime;
    request.lowSpeedBytes = settings.lowSpeedBytes;
    request.maxBytes = isTextFileUrl(url) ? settings.maxTextFileBytes : settings.maxFileBytes;
    request.graceTime = settings.deadlineGrace;
    request.minimumRate = settings.deadlineRate;
    request.onData = [sink](const char* data, std::size_t size) {
      try {
        platform::console::writeAll(sink->fd, std::string_view(data, size));
      } catch (const std::exception& e) {
        sink->writeFailed = true;
        sink->writeError = e.what();
        return false;
      }
      sink->sha.update(data, size);
      return true;
    };
    ProgressLogger* log = logger.get();
    request.onProgress = [log, id](std::uint64_t done, std::optional<std::uint64_t> total) {
      log->downloadProgress(id, done, total);
    };
    std::shared_future<TransferResult> transfer = transport.submit(std::move(request)).share();
    return std::async(std::launch::deferred, [transfer, sink, log, id]() {
      TransferResult r = transfer.get();
      Attempt a;
      // Closing can report a write error that the writes themselves did not, so a transfer that
      // went well can still fail here.
      if (::close(sink->fd) != 0 && r.outcome == TransferResult::Outcome::Ok) {
        r.outcome = TransferResult::Outcome::Failed;
        r.reason = std::string("cannot write the download: ") + std::strerror(errno);
      }
      log->downloadFinished(id, r.outcome == TransferResult::Outcome::Ok);
      // Asked first because the local write error is the cause when the callback has stopped a
      // transfer. The attempt stays non-transient, so it is not repeated.
      if (sink->writeFailed) {
        a.reason = "cannot write the download: " + sink->writeError;
      } else if (r.outcome == TransferResult::Outcome::Ok) {
        a.got = Got::File;
        a.sha1 = sink->sha.hexDigest();
      } else if (r.outcome == TransferResult::Outcome::NotFound) {
        a.got = Got::Missing;
        a.reason = r.reason;
      } else {
        a.reason = r.reason;
        a.transient = r.transient;
      }
      return a;
    });
  }
};

FileCache::FileCache(CacheSettings settings, std::shared_ptr<ProgressLogger> logger)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(logger))) {}

FileCache::~FileCache() = default;

const CacheSettings& FileCache::settings() const { return impl_->settings; }
ProgressLogger& FileCache::logger() const { return *impl_->logger; }

fs::path FileCache::localFile(const std::string& url) const {
  if (Url::parse(url).scheme == "file") return fileUrlPath(url);
  return cachePathOf(impl_->settings.root, url);
}

std::optional<fs::path> FileCache::fetchIfExists(const std::string& url, const FetchOptions& options) {
  return impl_->fetch(url, options).file;
}

fs::path FileCache::fetch(const std::string& url, const FetchOptions& options) {
  Lookup l = impl_->fetch(url, options);
  if (!l.file) throw NotFoundError(displayUrl(url), l.missingReason);
  return *l.file;
}

std::shared_future<std::optional<fs::path>> FileCache::fetchAsync(const std::string& url, const FetchOptions& options) {
  // std::function needs a callable that can be copied and std::promise can only be moved, hence
  // the shared pointer.
  auto promise = std::make_shared<std::promise<std::optional<fs::path>>>();
  std::shared_future<std::optional<fs::path>> f = promise->get_future().share();
  impl_->post([this, url, options, promise] {
    try {
      promise->set_value(impl_->fetch(url, options).file);
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return f;
}

Lookup lookup(FileCache& cache, const std::string& url, const FetchOptions& options) {
  return cache.impl().fetch(url, options);
}

std::optional<Lookup> lookupCached(FileCache& cache, const std::string& url, const FetchOptions& options) {
  return cache.impl().immediate(url, options);
}

std::shared_future<Lookup> lookupAsync(FileCache& cache, const std::string& url, const FetchOptions& options) {
  auto promise = std::make_shared<std::promise<Lookup>>();
  std::shared_future<Lookup> f = promise->get_future().share();
  FileCache::Impl* impl = &cache.impl();
  impl->post([impl, url, options, promise] {
    try {
      promise->set_value(impl->fetch(url, options));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return f;
}

namespace {

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

TextFile readTextFile(const fs::path& file, std::uint64_t maxBytes, std::string_view kind) {
  // Without blocking: a named pipe put in the file's place must not hold the resolution.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ResolverError("Cannot read " + displayPath(file) + ": " + std::strerror(errno));
  const platform::Descriptor closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw ResolverError("Cannot read " + displayPath(file) + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw ResolverError("Cannot read " + displayPath(file) + ": not a regular file");
  auto tooLarge = [&] {
    return ResolverError(displayPath(file) + " is larger than " + byteCount(maxBytes) + ", more than any " +
                         std::string(kind));
  };
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw tooLarge();
  TextFile text{{}, identityOf(st)};
  // Room for one byte more than told: a file that grows meanwhile is read up to one byte past the limit.
  text.content.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  while (true) {
    if (done == text.content.size()) {
      if (done > maxBytes) throw tooLarge();
      text.content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes + 1, done * 2)));
    }
    ssize_t n = ::read(fd, text.content.data() + done, text.content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ResolverError("Cannot read " + displayPath(file) + ": " + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > maxBytes) throw tooLarge();
  text.content.resize(done);
  return text;
}

std::optional<FileIdentity> identityOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

std::string discardDownload(FileCache& cache, const std::string& url, const FileIdentity& seen) {
  if (Url::parse(url).scheme == "file") return "";
  return discardCachedFile(cache, cachePathOf(cache.settings().root, url), seen);
}

std::string discardCachedFile(FileCache& cache, const fs::path& path, const FileIdentity& seen) {
  const CacheSettings& settings = cache.settings();
  if (!isBelow(settings.root, path)) return "";
  bool removed = false;
  try {
    FileLock lock(sibling(path, "", ".lock"), settings.lockWait);
    if (identityOf(path) != seen) return "";
    removed = ::unlink(path.c_str()) == 0;
  } catch (const ResolverError&) {
    // Not removed: the note says which file to delete.
  }
  if (!removed) return " (delete " + displayPath(path) + " from the download cache to download it again)";
  removeEmptyFolders(settings.root, path.parent_path());
  return " (removed from the download cache: the next run downloads it again)";
}

}  // namespace resolver

namespace resolver {
// Lends the cache's workers to other work. Such a job occupies a download worker while it runs and
// must not let an exception out.
void postJob(FileCache& cache, std::function<void()> job) { cache.impl().post(std::move(job)); }
}  // namespace resolver
