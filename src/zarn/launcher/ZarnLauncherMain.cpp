/*
 * Carries one launcher run from its command line to its exit code. main builds a Prepared value
 * under the top-level failure report, then hands it to one of two branches, which end the process
 * themselves instead of returning. The foreground branch makes a single engine run, while the
 * daemon branch repeats client runs as long as they ask for it. The branches also differ in
 * reporting: only the daemon branch collects launcher log lines and can leave an error file in the
 * output folder.
 */
#include "zarn/launcher/ZarnLauncherMain.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/Console.hpp"
#include "platform/Environment.hpp"
#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "resolver/ZipEnd.hpp"
#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/client/ConsoleClosed.hpp"
#include "zarn/constants/BuildInfo.hpp"
#include "zarn/constants/OutFiles.hpp"
#include "zarn/launcher/CoursierClient.hpp"
#include "zarn/launcher/EnginePaths.hpp"
#include "zarn/launcher/LauncherLog.hpp"
#include "zarn/launcher/LauncherServer.hpp"
#include "zarn/launcher/RunDecisions.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;
using constants::OutFiles;
using platform::console::exitProcess;
using platform::console::printErrLine;

namespace {

// What every mode needs, prepared before the branch.
struct Prepared {
  RunDecisions decisions;
  OutFolderMode mode = OutFolderMode::REGULAR;
  std::string outDir;
  ClassPath classPath;
};

// Both texts go to standard error, so standard output gets nothing from the launcher here.
void printBspNotice(const std::string& outDir) {
  if (OutFiles::shared().mergeBspOut) {
    printErrLine(
        "Zarn is running in BSP mode and 'ZARN_NO_SEPARATE_BSP_OUTPUT_DIR' environment variable is set, Zarn will use "
        "the regular '" +
        outDir +
        "' as the output directory. Unset this environment variable if you want to use a separate output directory "
        "for BSP. This will increase the CPU usage of the BSP server but make it more responsive.");
  } else {
    printErrLine("Zarn is running in BSP mode, using a separate output directory '" + outDir +
                 "'. If you would like to reuse the regular `out/` directory, set the "
                 "'ZARN_NO_SEPARATE_BSP_OUTPUT_DIR' environment variable. This will reduce the CPU usage of the BSP "
                 "server but make it less responsive.");
  }
}

// Every entry is a jar that is still there, as one stat per entry can tell: a regular file (links followed)
// of at least a zip archive's size. (The download cache keeps only jars that end as a zip archive does; an
// empty one is what an answer without content left in the cache of an older launcher.)
bool allJarsPresent(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    struct stat st {};
    // stat follows links, so a link to a jar passes while a dangling link or a folder fails. One
    // bad entry rejects the whole list, and the class path is then resolved again.
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<std::size_t>(st.st_size) < resolver::kSmallestZip) return false;
  }
  return true;
}

// Steps before the branch. Every failure here ends the process with the top-level report.
Prepared prepare(const std::vector<std::string>& args) {
  Prepared p;
  // The order matters from here on: the decisions give the mode, and the mode gives the output
  // folder that the notice names and whose cache is read below. The test exit sits before the
  // notice, so such a run prints nothing from here and resolves no class path.
  p.decisions = RunDecisions::of(args);
  p.mode = p.decisions.bsp ? OutFolderMode::BSP : OutFolderMode::REGULAR;
  ZarnLauncherMain::exitInTestsAfterBspCheck();
  p.outDir = OutFiles::outFor(p.mode);
  if (p.mode == OutFolderMode::BSP) printBspNotice(p.outDir);
  // Done ahead of the class path, so that the proxy setup is in place if resolveZarnDaemon has to
  // run.
  CoursierClient::proxySetup();
  ZarnProcessLauncher::initialize();
  // The launcher version is the cache key, so another version does not reuse the entry but
  // resolves anew. With a matching key the entry still counts only while allJarsPresent accepts
  // it: a jar deleted since the last run leads to a new resolution instead of an engine start with
  // a broken class path.
  p.classPath = ZarnProcessLauncher::cachedComputedValue0(
      p.mode, "resolve-runner", constants::BuildInfo::zarnVersion(), [] { return CoursierClient::resolveZarnDaemon(); },
      allJarsPresent);
  return p;
}

[[noreturn]] void runForeground(const Prepared& p, const std::vector<std::string>& args) {
  const std::string mainClass = p.mode == OutFolderMode::BSP ? "zarn.daemon.ZarnBspMain" : "zarn.daemon.ZarnNoDaemonMain";
  try {
    int code = ZarnProcessLauncher::launchZarnNoDaemon(args, p.mode, p.classPath, mainClass, p.decisions.useFileLocks);
    exitProcess(code);
  } catch (const std::exception& e) {
    // A ZarnException is shown by its message alone; any other failure gets the trace of the
    // top-level report. Both exit with 1.
    if (api::daemon::isZarnException(e)) {
      printErrLine(e.what());
      exitProcess(1);
    }
    reportUncaughtAndExit(e);
  } catch (...) {
    reportUncaughtAndExit();
  }
}

[[noreturn]] void runDaemonClient(const Prepared& p, const std::vector<std::string>& args) {
  // Declared outside the try block, because the handler below still reads the collected lines
  // after the objects inside are gone.
  LauncherLog launcherLog;
  try {
    // The words of the setting come first and the command line follows: a setting of "--a b" and
    // the argument "compile" give "--a b compile".
    std::vector<std::string> clientArgs = ZarnProcessLauncher::loadZarnConfig(p.mode, "zarn-opts");
    clientArgs.insert(clientArgs.end(), args.begin(), args.end());
    client::LogSink log = [&launcherLog](const std::string& message) { launcherLog.add(message); };
    LauncherServer launcher(client::Streams{}, platform::env::all(), std::move(clientArgs), std::nullopt, -1,
                            p.decisions.useFileLocks, p.mode, p.classPath);
    const fs::path daemonDir = fs::path(p.outDir) / OutFiles::zarnDaemon;
    const std::optional<std::string> javaHome = ZarnProcessLauncher::javaHome(p.mode);
    // Checked before the run folder is prepared, so a failure here neither creates the folder nor
    // starts the terminfo refresh thread.
    EnginePaths::checkDaemonClient(p.mode, p.classPath, javaHome);
    ZarnProcessLauncher::prepareZarnRunFolder(daemonDir);
    // Each retry uses the same LauncherServer, and so the same arguments, environment and class
    // path.
    int code = ZarnLauncherMain::runWithRetries([&] { return launcher.run(daemonDir, javaHome, log); });
    exitProcess(code);
  } catch (const client::ConsoleClosed&) {
    exitProcess(client::ConsoleClosed::exitCode);  // nothing to report: the reader of the output went away
  } catch (const std::exception& e) {
    // Fatal errors skip the error file and go straight to standard error.
    if (platform::isFatal(e)) reportUncaughtAndExit(e);
    ZarnLauncherMain::handleLauncherException(e, p.outDir, launcherLog.lines());
    exitProcess(1);
  } catch (...) {
    reportUncaughtAndExit();
  }
}

}  // namespace

void ZarnLauncherMain::main(const std::vector<std::string>& args) {
  // Lives across the preparation and both branches, so that they share one reading of the settings
  // files.
  const ZarnProcessLauncher::SettingsReadOnce settingsReadOnce;
  std::optional<Prepared> prepared;
  try {
    prepared = prepare(args);
  } catch (const std::exception& e) {
    reportUncaughtAndExit(e);
  } catch (...) {
    reportUncaughtAndExit();
  }
  // Both handlers above end the process, so prepared holds a value here. runForeground does not
  // return either, so the next line is reached only without noDaemon.
  if (prepared->decisions.noDaemon) runForeground(*prepared, args);
  runDaemonClient(*prepared, args);
}

void ZarnLauncherMain::exitInTestsAfterBspCheck() {
  if (platform::env::get("ZARN_TEST_EXIT_AFTER_BSP_CHECK")) exitProcess(0);
}

int ZarnLauncherMain::runWithRetries(const std::function<int()>& clientRun) {
  int code = clientRun();
  // With the limit of 10 there are at most 11 client runs. A code other than 101 ends the loop at
  // once, and a last 101 is returned as it is and becomes the exit code.
  for (int retries = 0; code == 101 && retries < maxLauncherRetries; ++retries) code = clientRun();
  if (code == 101) {
    printErrLine("Max launcher retries exceeded (" + std::to_string(maxLauncherRetries) + "), exiting");
  }
  return code;
}

void ZarnLauncherMain::handleLauncherException(const std::exception& error, const std::string& outDir,
                                               const std::vector<std::string>& launcherLog) {
  if (api::daemon::isZarnException(error)) {
    printErrLine(error.what());
    return;
  }
  const std::string logPath = (fs::path(outDir) / "zarn-launcher-error.log").string();
  try {
    std::string content = "Zarn launcher failed with unknown exception.\n\nException:\n";
    content += platform::trace(error);
    content += "\nLogs:\n";
    for (const auto& line : launcherLog) content += line + "\n";
    // The log names the run's arguments and its environment's variables: the user's alone.
    platform::files::writeAtomic(logPath, content, platform::files::Readers::OwnerOnly);
  } catch (const std::exception& writeError) {
    // Without a file to hold it, the trace goes to standard error so that the original failure is
    // not lost.
    printErrLine("Zarn launcher failed. Could not write error log: " + platform::describe(writeError));
    platform::console::printErr(platform::trace(error));
  }
  printErrLine("Zarn launcher failed. See " + logPath + " for details.");
}

void reportUncaughtAndExit(const std::exception& error) {
  platform::console::printErr("Exception in thread \"main\" " + platform::trace(error));
  exitProcess(1);
}

void reportUncaughtAndExit() {
  platform::console::printErr("Exception in thread \"main\" unknown error\n");
  exitProcess(1);
}

std::string timestampedLogLine(const std::string& message) {
  // Computed from the clock alone: the C library's calendar functions would load the time zone database,
  // which a UTC stamp does not need. A run logs its messages within a second or two: the text of the last
  // second is kept.
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  // Kept per thread, so no lock is needed. The start value of -1 differs from any present time,
  // which makes a thread's first call fill the stamp.
  thread_local seconds lastSecond{-1};
  thread_local char stamp[40];
  if (now.time_since_epoch() != lastSecond) {
    // Splits the instant into whole days and the rest: 90061 seconds after the epoch are day 1 and
    // 3661 seconds, written as 1970-01-02T01:01:01Z.
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{now - day};
    std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02d:%02d:%02dZ ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    lastSecond = now.time_since_epoch();
  }
  std::string line;
  // The stamp takes 21 characters: 20 up to the Z, and the blank.
  line.reserve(21 + message.size());
  return line.append(stamp).append(message);
}

}  // namespace zarn::launcher
