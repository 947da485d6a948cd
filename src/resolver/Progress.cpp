// The download progress display: redrawn in place on a terminal, plain lines otherwise.
#include <sys/ioctl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Console.hpp"
#include "platform/Environment.hpp"
#include "platform/Text.hpp"
#include "resolver/Cache.hpp"
#include "resolver/Url.hpp"

namespace resolver {

namespace {

using Clock = std::chrono::steady_clock;

// Divides by 1024 until the value drops below it, stopping at TiB, so 1536 gives "1.5 KiB" and 900
// gives "900 B". Plain bytes carry no decimal.
std::string humanBytes(double bytes) {
  static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int u = 0;
  while (bytes >= 1024 && u < 4) bytes /= 1024, ++u;
  char buf[32];
  std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
  return buf;
}

void writeQuietly(int fd, const std::string& text) {
  try {
    platform::console::writeAll(fd, text);
  } catch (...) {
    // Progress is best effort: a closed standard error must not fail a download.
  }
}

struct Transfer {
  std::string url;
  std::uint64_t done = 0;
  // Empty while the size is not known; statusLine then draws an empty bar without a percentage.
  std::optional<std::uint64_t> total;
  Clock::time_point start = Clock::now();
};

}  // namespace

// State shared by the callers' threads and the drawing thread; the fields that change are touched
// under the mutex. In refresh style callers just record what happened and set dirty, and run()
// turns it into frames. In plain style they write their lines themselves.
struct ProgressLogger::Impl {
  Options options;
  std::mutex mutex;
  std::condition_variable wake;
  std::map<std::uint64_t, Transfer> active;  // ordered by id: the order they began
  // Each append must end in a newline: frame() cuts the text at newlines and counts on finding
  // one.
  std::string pendingLines;                  // finished downloads and messages, printed once
  std::uint64_t nextId = 1;
  bool dirty = false;
  bool stopped = false;
  int drawnLines = 0;  // lines of the active area on screen
  std::thread thread;

  explicit Impl(Options o) : options(o) {}

  // False once stopped, so a logger in refresh style goes on with plain lines after stop().
  bool refreshing() const { return options.style == Style::Refresh && !stopped; }

  // Keeps a line shorter than the terminal: at width 80, a text of 80 bytes becomes 76 bytes and
  // three dots. A line that wrapped would take more rows than frame() counts, and the next frame
  // would start at the wrong row.
  std::string clipped(const std::string& s) const {
    auto width = static_cast<std::size_t>(std::max(options.width, 20));
    if (s.size() < width) return s;
    return s.substr(0, width - 4) + "...";
  }

  std::string statusLine(const Transfer& t, bool finished) const {
    double seconds = std::chrono::duration<double>(Clock::now() - t.start).count();
    // The average since the start, not the current speed; zero when no time has passed yet.
    double rate = seconds > 0 ? static_cast<double>(t.done) / seconds : 0;
    std::string line = "  ";
    if (t.total && *t.total > 0) {
      // Capped because done may exceed the announced total, which would make the count of blanks
      // below negative. With 512 of 2048 bytes the fraction is 0.25: "25.0%" and 5 of 20 marks.
      double fraction = std::min(1.0, static_cast<double>(t.done) / static_cast<double>(*t.total));
      if (finished) fraction = 1.0;
      char pct[16];
      std::snprintf(pct, sizeof pct, "%5.1f%%", fraction * 100);
      int filled = static_cast<int>(fraction * 20);
      line += std::string(pct) + " [" + std::string(filled, '#') + std::string(20 - filled, ' ') + "] ";
    } else {
      line += finished ? "100.0% [####################] " : "       [                    ] ";
    }
    line += humanBytes(static_cast<double>(t.done)) + " (" + humanBytes(rate) + " / s)";
    return line;
  }

  // One frame: the area drawn last time is overwritten, finished lines scroll above it.
  std::string frame() {
    std::string out;
    // The cursor rests just below the area between frames, so going up by its height reaches its
    // first line.
    if (drawnLines > 0) out += "\x1b[" + std::to_string(drawnLines) + "A\r";
    std::size_t start = 0;
    while (start < pendingLines.size()) {
      std::size_t nl = pendingLines.find('\n', start);
      out += "\x1b[2K" + pendingLines.substr(start, nl - start) + "\n";
      start = nl + 1;
    }
    pendingLines.clear();
    int lines = 0;
    // Two lines per download, leaving room for the "more downloads" line and the cursor: a height
    // of 24 gives 11 downloads, 22 lines. A taller area would scroll off the top, where moving the
    // cursor up cannot reach it.
    const std::size_t fits = static_cast<std::size_t>(std::max(1, (options.height - 2) / 2));
    std::size_t shown = 0;
    for (const auto& [id, t] : active) {
      if (shown == fits) break;
      out += "\x1b[2K" + clipped(t.url) + "\n\x1b[2K" + statusLine(t, false) + "\n";
      lines += 2;
      ++shown;
    }
    if (active.size() > shown) {
      out += "\x1b[2K  (" + std::to_string(active.size() - shown) + " more downloads)\n";
      ++lines;
    }
    // Clear what is left of a longer previous area.
    for (int i = lines; i < drawnLines; ++i) out += "\x1b[2K\n";
    // Back over the blanked lines, so that the cursor is again right below the area: going from 6
    // lines to 2 blanks 4 and moves up 4.
    if (drawnLines > lines) out += "\x1b[" + std::to_string(drawnLines - lines) + "A";
    drawnLines = lines;
    return out;
  }

  // Body of the drawing thread. Updates do not wake it; it looks at dirty when the interval has
  // passed, which merges many updates into one frame. Only stop() notifies.
  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopped) {
      wake.wait_for(lock, options.refreshInterval);
      if (dirty && !stopped) {
        dirty = false;
        std::string out = frame();
        writeQuietly(options.fd, out);
        // Released for the sleep so that downloads can report meanwhile; stopped is checked again
        // once the lock is back.
        lock.unlock();
        std::this_thread::sleep_for(options.refreshInterval);  // at most one frame per interval
        lock.lock();
      }
    }
  }
};

ProgressLogger::ProgressLogger(Options options) : impl_(std::make_unique<Impl>(options)) {
  if (options.style == Style::Refresh) impl_->thread = std::thread([this] { impl_->run(); });
}

// The thread must be joined before Impl goes, since it uses Impl's mutex and destroying a joinable
// std::thread ends the process.
ProgressLogger::~ProgressLogger() { stop(); }

std::shared_ptr<ProgressLogger> ProgressLogger::standard() {
  Options o;
  o.fd = 2;
  bool terminal = ::isatty(2) == 1;
  bool ci = platform::env::get("CI").has_value();
  auto progress = platform::env::get("COURSIER_PROGRESS");
  bool off = progress && *progress == "0";
  o.style = terminal && !ci && !off ? Style::Refresh : Style::Plain;
  // Measured once, so a later resize is not followed. A terminal that reports zero columns or rows
  // leaves the defaults of Options in place.
  winsize ws{};
  if (terminal && ::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
    o.width = ws.ws_col;
    if (ws.ws_row > 0) o.height = ws.ws_row;
  }
  return std::make_shared<ProgressLogger>(o);
}

std::shared_ptr<ProgressLogger> ProgressLogger::silent() {
  Options o;
  o.style = Style::Silent;
  return std::make_shared<ProgressLogger>(o);
}

std::uint64_t ProgressLogger::downloadStarted(const std::string& address) {
  // Never with credentials nor control characters, whoever calls.
  const std::string url = platform::text::printable(displayUrl(address));
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::uint64_t id = impl_->nextId++;
  if (impl_->refreshing()) {
    impl_->active[id].url = url;
    impl_->dirty = true;
  } else if (impl_->options.style != Style::Silent) {
    // Kept in plain style too, for the URL that the finishing line prints. A silent logger records
    // nothing, so later calls with its id return early.
    impl_->active[id].url = url;
    writeQuietly(impl_->options.fd, "Downloading " + url + "\n");
  }
  return id;
}

void ProgressLogger::downloadProgress(std::uint64_t id, std::uint64_t done, std::optional<std::uint64_t> total) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->active.find(id);
  if (it == impl_->active.end()) return;
  // Only a change asks for a frame; a stalled transfer causes no redraw.
  if (it->second.done != done || it->second.total != total) {
    it->second.done = done;
    it->second.total = total;
    impl_->dirty = true;
  }
}

void ProgressLogger::downloadFinished(std::uint64_t id, bool success) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->active.find(id);
  if (it == impl_->active.end()) return;
  if (impl_->refreshing()) {
    const Transfer& t = it->second;
    if (success) impl_->pendingLines += impl_->clipped(t.url) + "\n" + impl_->statusLine(t, true) + "\n";
    else impl_->pendingLines += "Failed to download " + impl_->clipped(t.url) + "\n";
    impl_->dirty = true;
  } else if (impl_->options.style != Style::Silent) {
    writeQuietly(impl_->options.fd, (success ? "Downloaded " : "Failed to download ") + it->second.url + "\n");
  }
  // Comes last because the lines above still read the entry.
  impl_->active.erase(it);
}

void ProgressLogger::message(const std::string& text) {
  const std::string line = platform::text::printable(withoutCredentials(text));
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->refreshing()) {
    impl_->pendingLines += line + "\n";
    impl_->dirty = true;
  } else if (impl_->options.style != Style::Silent) {
    writeQuietly(impl_->options.fd, line + "\n");
  }
}

// Draws the last frame, then ends the thread. Later calls return at once.
void ProgressLogger::stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->stopped) return;
    if (impl_->options.style == Style::Refresh) {
      // Last frame without the active area: finished lines stay, the bars go.
      std::map<std::uint64_t, Transfer> still;
      still.swap(impl_->active);
      std::string out = impl_->frame();
      writeQuietly(impl_->options.fd, out);
      // Put back so that a download ending after the stop is still found and reported, as a plain
      // line.
      still.swap(impl_->active);
    }
    impl_->stopped = true;
    // Taken out under the lock but joined after it is released: run() needs the mutex to see
    // stopped, so joining while holding it would deadlock.
    thread.swap(impl_->thread);
  }
  impl_->wake.notify_all();
  if (thread.joinable()) thread.join();
}

}  // namespace resolver
