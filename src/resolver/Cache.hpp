#pragma once
// The public face of the resolution layer: the download cache that the launcher shares with coursier
// (same root, same file for the same URL, .part files, lock files, .sha1 checks, remembered 404s, a time
// to live for changing files, offline mode), the repository list, module resolution to local artifact
// files, and the progress logger that every download reports to.
//
// Everything here is safe to call from several threads. Downloads of one FileCache run in parallel on its
// own transfer engine; a file is verified before it is renamed into place, so a reader of the cache sees
// either no file or a whole one, in this process and in any other (coursier included).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Text.hpp"

namespace resolver {

// ---------------------------------------------------------------------------------------------------------
// Errors. Messages never hold credentials: URLs in them are shown without their user-information part, and
// they never hold a control character that came from outside (a server's answer, a POM, an index): each is
// written \xNN (platform::text::printable), whatever the message was built from.

// Every failure of the resolution layer.
class ResolverError : public std::runtime_error {
 public:
  explicit ResolverError(const std::string& message)
      : std::runtime_error(platform::text::printable(message, /*keepLineFeeds=*/true)) {}
  explicit ResolverError(const char* message) : ResolverError(std::string(message)) {}
};

// A download that failed: "Error downloading <url>: <reason>".
class DownloadError : public ResolverError {
 public:
  DownloadError(std::string url, std::string reason);  // the URL is shown without its credentials
  const std::string& url() const { return url_; }        // shown form (no credentials)
  const std::string& reason() const { return reason_; }

 private:
  std::string url_;
  std::string reason_;
};

// A file that the server does not have (HTTP 404, a missing file of a file: repository, a remembered 404,
// or a file missing from the cache in offline mode).
class NotFoundError : public DownloadError {
 public:
  using DownloadError::DownloadError;
};

// A module that cannot be resolved: no repository has it, conflicting versions, a malformed POM, a cycle
// of parents or imports. The message names the module and what was tried.
class ResolutionError : public ResolverError {
 public:
  using ResolverError::ResolverError;
};

// A cache path that would leave the cache folder (".." steps, absolute parts, separators where none
// belong), from a URL or from the coordinates of a POM.
class UnsafePathError : public ResolverError {
 public:
  using ResolverError::ResolverError;
};

// ---------------------------------------------------------------------------------------------------------
// Cache location and paths.

// The download cache root: COURSIER_CACHE (as given), else the process property coursier.cache, else
// $XDG_CACHE_HOME/coursier/v1, else <user.home>/.cache/coursier/v1.
std::filesystem::path defaultCacheRoot();

// The file of a URL under a cache root, as coursier names it: proto://host/path is stored at
// <root>/proto/host/path, with the characters " %$&+,:;=?@<>#" and every byte above 127 written %XX, a
// port written host%3A<port>, and a user name kept as user@host (the password dropped). Fails with
// UnsafePathError for a URL whose path would leave the root, and ResolverError for one that is not
// proto://host/... .
std::filesystem::path cachePathOf(const std::filesystem::path& root, const std::string& url);

// The URL as it may be shown: without user name and password.
std::string displayUrl(const std::string& url);

// ---------------------------------------------------------------------------------------------------------
// Progress on standard error (or another descriptor).

// One logger per display. On a terminal (and when neither CI nor COURSIER_PROGRESS=0 is set) each active
// download is a line with its URL and, under it, the percentage, a bar, the bytes so far and the rate,
// redrawn in place at most every 20 ms and only when something changed; a finished download is printed
// once. Otherwise every download gives "Downloading <url>", then "Downloaded <url>" or
// "Failed to download <url>". URLs are shown without their credentials (displayUrl).
class ProgressLogger {
 public:
  enum class Style { Refresh, Plain, Silent };
  struct Options {
    int fd = 2;
    Style style = Style::Plain;
    std::chrono::milliseconds refreshInterval{20};
    int width = 80;   // columns of the refreshed display
    int height = 24;  // rows: the display keeps below them, so that it never scrolls
  };

  explicit ProgressLogger(Options options);
  ~ProgressLogger();  // stops the display
  ProgressLogger(const ProgressLogger&) = delete;
  ProgressLogger& operator=(const ProgressLogger&) = delete;

  // The logger on standard error in the style that the terminal and the environment ask for.
  static std::shared_ptr<ProgressLogger> standard();
  // A logger that shows nothing.
  static std::shared_ptr<ProgressLogger> silent();

  // A download begins; the id identifies it in the calls below.
  std::uint64_t downloadStarted(const std::string& url);
  // Bytes received so far, and the whole length when the server told it.
  void downloadProgress(std::uint64_t id, std::uint64_t done, std::optional<std::uint64_t> total);
  void downloadFinished(std::uint64_t id, bool success);
  // A line of its own (printed above the refreshed display), for steps that are not downloads.
  void message(const std::string& line);
  // Clears the refreshed display and stops redrawing; later calls print plain lines. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------------------
// The download cache.

struct CacheSettings {
  std::filesystem::path root;
  bool offline = false;                                      // COURSIER_MODE=offline: only what is cached
  std::optional<std::chrono::seconds> ttl = std::chrono::hours(24);  // COURSIER_TTL; none: never re-checked
  int parallelDownloads = 16;                                // transfers running at once
  int checksumAttempts = 5;                                  // downloads of a file whose checksum mismatches
  int transientAttempts = 3;                                 // attempts after a reset connection or a 5xx
  std::chrono::milliseconds retryDelay{200};                 // before the first retry; doubles after
  std::chrono::milliseconds connectTimeout{30000};
  // A transfer slower than lowSpeedBytes per second for lowSpeedTime fails (a stalled server).
  std::chrono::seconds lowSpeedTime{30};
  long lowSpeedBytes = 1;
  // The longest wait for another process's download of the same file (its lock file).
  std::chrono::milliseconds lockWait{std::chrono::minutes(10)};
  // Size limits: POMs, maven-metadata.xml files and checksum files (read whole; no real one comes near),
  // and any other file (jars, runtime archives).
  std::uint64_t maxTextFileBytes = std::uint64_t(8) << 20;
  std::uint64_t maxFileBytes = std::uint64_t(4) << 30;
  // The deadline of each download: after its first deadlineGrace it must have averaged deadlineRate bytes
  // per second since it began, so a file of n bytes has deadlineGrace + n / deadlineRate. A slow but
  // working link (16 downloads sharing a few hundred kbit/s) stays far above; a server that trickles
  // bytes is stopped soon after the grace time.
  std::chrono::milliseconds deadlineGrace{std::chrono::seconds(60)};
  std::uint64_t deadlineRate = 1024;

  // The defaults with the root, mode and time to live of the environment (COURSIER_CACHE, coursier.cache,
  // COURSIER_MODE, coursier.mode, COURSIER_TTL, coursier.ttl). A malformed COURSIER_TTL fails.
  static CacheSettings fromEnvironment();
};

struct FetchOptions {
  // Re-check the file after the time to live. None: decided from the URL (maven-metadata*.xml files,
  // SNAPSHOT versions and their checksums are changing).
  std::optional<bool> changing;
  // Fetch <url>.sha1 and check the file against it when the server has one.
  bool checksum = true;
};

class FileCache {
 public:
  explicit FileCache(CacheSettings settings = CacheSettings::fromEnvironment(),
                     std::shared_ptr<ProgressLogger> logger = ProgressLogger::standard());
  ~FileCache();  // waits for the downloads under way
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  const CacheSettings& settings() const;
  ProgressLogger& logger() const;

  // The local file of a URL, present or not: a file: URL is the file itself (used in place), any other
  // URL its cache path.
  std::filesystem::path localFile(const std::string& url) const;

  // The local file of a URL, downloaded first when it is not cached (or is changing and older than the
  // time to live). Blocks. NotFoundError when the file does not exist, DownloadError for every other
  // failure (with the URL and the reason), UnsafePathError for a URL that would leave the cache.
  std::filesystem::path fetch(const std::string& url, const FetchOptions& options = {});

  // The same, with none for a file that does not exist.
  std::optional<std::filesystem::path> fetchIfExists(const std::string& url, const FetchOptions& options = {});

  // fetchIfExists on the cache's worker threads; the future holds the result or the error.
  std::shared_future<std::optional<std::filesystem::path>> fetchAsync(const std::string& url,
                                                                      const FetchOptions& options = {});

  // The inner workings, for the resolution layer's own files.
  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------------------
// Repositories.

// A Maven repository (layout group/path/artifact/version/artifact-version[-classifier].ext).
struct Repository {
  std::string root;  // its URL without a trailing "/": "https://repo1.maven.org/maven2", "file:///srv/repo"
  bool isLocal() const;                     // a file: repository, used in place
  friend bool operator==(const Repository&, const Repository&) = default;
};

// https://repo1.maven.org/maven2
Repository mavenCentral();

// A repository from an http(s):// URL, a file: URL or an absolute path. ResolverError otherwise.
Repository repositoryOf(const std::string& urlOrPath);

// A repository list written as coursier's settings write it: entries split at "|" (or at white space when
// the text holds any); "central", "default" (the default list), a URL or an absolute path. Ivy-layout
// entries (ivy2local, ivy2Local) are not searched and are skipped. Any other entry fails with
// ResolverError.
std::vector<Repository> parseRepositories(const std::string& text);

// The default repository list: the first non-empty of COURSIER_REPOSITORIES and the process property
// coursier.repositories, parsed; else Maven Central alone.
std::vector<Repository> defaultRepositories();

// ---------------------------------------------------------------------------------------------------------
// Resolution.

struct ResolveOptions {
  // The Java version for profiles activated by <jdk>; none: such profiles are inactive.
  std::optional<std::string> javaVersion;
  // The contexts (what the path to a module excludes and overrides) that a module is walked in as they
  // are before further ones are taken by what they do and narrowed to what can matter below it. Any
  // value gives the same class path; tests lower it to make every walk narrow.
  std::size_t exactContextsPerModule = 8;
};

// Resolves the modules ("group:artifact:version", the version possibly a range, "a+" or latest.release)
// with every transitive runtime dependency against the repositories, in order (the first repository that
// has a module's POM gives its artifacts), downloads their artifacts through the cache and returns the
// local files in class-path order (breadth first, latest version wins). ResolutionError when a module
// cannot be resolved; DownloadError when an artifact cannot be fetched.
std::vector<std::filesystem::path> fetchClassPath(const std::vector<std::string>& modules,
                                                  const std::vector<Repository>& repositories, FileCache& cache,
                                                  const ResolveOptions& options = {});

}  // namespace resolver
