// Run folders and the terminal size: the engine runs in another process and cannot ask the terminal itself,
// so the launcher keeps the run folder's "terminfo" file up to date.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "platform/Lazy.hpp"
#include "platform/Process.hpp"
#include "platform/Threads.hpp"
#include "zarn/constants/Util.hpp"
#include "zarn/launcher/JLineNativeLoader.hpp"
#include "zarn/launcher/TerminalSize.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;

namespace {

struct LauncherState {
  bool nativeQuery = false;  // a console is attached and the window-size request worked at start
};

const LauncherState& state() {
  static platform::ComponentInit<LauncherState> init("zarn.launcher.ZarnProcessLauncher", [] {
    LauncherState s;
    if (!JLineNativeLoader::loaded()) JLineNativeLoader::doInitJLineNative();
    s.nativeQuery = constants::Util::hasConsole() && NativeTerminal::getSize().has_value();
    return s;
  });
  return init.get();
}

// The last size text written, shared by every run folder of the process (there is at most one).
struct Memo {
  std::mutex mutex;
  std::optional<std::string> text;
  bool stopped = false;  // the run folder is being deleted: write nothing more
};

Memo& memo() {
  static auto* m = new Memo();  // never destroyed: the refresh thread may use it while the process exits
  return *m;
}

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string measure(bool tputAvailable) {
  if (!constants::Util::hasConsole()) return "0 0";
  if (state().nativeQuery) {
    auto size = NativeTerminal::getSize();
    return size ? std::to_string(size->width) + " " + std::to_string(size->height) : "0 0";
  }
  if (tputAvailable) {
    try {
      int cols = ZarnProcessLauncher::getTerminalDim("cols", true);
      int lines = ZarnProcessLauncher::getTerminalDim("lines", true);
      return std::to_string(cols) + " " + std::to_string(lines);
    } catch (const std::exception& e) {
      if (platform::isFatal(e)) throw;
      return "0 0";
    }
  }
  return "78 24";
}

bool contentEquals(const fs::path& file, const std::string& text) {
  try {
    // Anything longer than a size text differs from it.
    return platform::files::readIfExists(file, 64) == text;
  } catch (const platform::IOError&) {
    return false;
  }
}

}  // namespace

std::optional<NativeTerminal::Size> NativeTerminal::getSize() {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return Size{ws.ws_col, ws.ws_row};
}

void ZarnProcessLauncher::initialize() { state(); }

void ZarnProcessLauncher::prepareZarnRunFolder(const fs::path& runDir) {
  // A leftover terminfo of an earlier launcher is replaced below, in one rename, before anything reads it.
  platform::files::createDirectories(runDir / "sandbox");
  // tput only measures when a console is attached and the native query is not usable. Otherwise its answer
  // cannot change what is written, and asking it would start two processes on every run for nothing.
  const bool tputAvailable = constants::Util::hasConsole() && !state().nativeQuery && checkTputExists();
  writeTerminalDims(tputAvailable, runDir);
  platform::startDaemonThread("TermInfoPropagatorThread", [runDir, tputAvailable] {
    try {
      while (true) {
        writeTerminalDims(tputAvailable, runDir);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    } catch (const std::exception&) {
      // A failed write (the run folder was deleted, for example) ends the refresh silently.
    }
  });
}

void ZarnProcessLauncher::writeTerminalDims(bool tputAvailable, const fs::path& runDir) {
  const std::string text = measure(tputAvailable);
  Memo& m = memo();
  std::lock_guard<std::mutex> guard(m.mutex);
  if (m.stopped) throw platform::StateError("the run folder is being deleted");
  std::optional<std::string> previous = std::exchange(m.text, text);
  if (previous && *previous == text) return;
  const fs::path file = runDir / "terminfo";
  // A file that already holds the text (left by an earlier launcher on the same terminal) is as good as a
  // fresh one: the warm path then writes nothing.
  if (!previous && contentEquals(file, text)) return;
  platform::files::writeAtomic(file, text);
}

void TerminalSize::stopWriting() {
  Memo& m = memo();
  std::lock_guard<std::mutex> guard(m.mutex);
  m.stopped = true;
}

int ZarnProcessLauncher::getTerminalDim(const std::string& capability, bool passErrors) {
  platform::ProcessSpec spec;
  spec.argv = {"tput", capability};
  spec.in = platform::Redirect::inherit();
  spec.out = platform::Redirect::pipe();
  spec.err = passErrors ? platform::Redirect::inherit() : platform::Redirect::discard();
  platform::Process p = platform::Process::start(spec);
  std::string output = p.readAllStdout();
  if (p.waitFor() != 0) throw platform::IOError("tput failed");
  const std::string text = trim(output);
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size()) throw platform::NumberFormatError("For input string: \"" + text + "\"");
  return value;
}

bool ZarnProcessLauncher::checkTputExists() {
  try {
    getTerminalDim("cols", false);
    getTerminalDim("lines", false);
    return true;
  } catch (const std::exception& e) {
    if (platform::isFatal(e)) throw;
    return false;
  }
}

}  // namespace zarn::launcher
