#pragma once
// The whole life of one launcher process: the run mode, the preparation every mode needs, the foreground
// run or the client runs against the daemon, and the exit code.

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace zarn::launcher {

struct ZarnLauncherMain {
  // Runs the launcher on the command line (process-level options already taken out). Never returns.
  [[noreturn]] static void main(const std::vector<std::string>& args);

  // Ends the process with 0 when ZARN_TEST_EXIT_AFTER_BSP_CHECK is set (to any value).
  static void exitInTestsAfterBspCheck();

  // Reports a failure of the daemon branch: the message alone for a ZarnException, else the error log.
  static void handleLauncherException(const std::exception& error, const std::string& outDir,
                                      const std::vector<std::string>& launcherLog);

  // The retry rule: runs client runs while they give 101, at most maxLauncherRetries more times, and prints
  // the notice when they are used up. Gives the last code.
  static int runWithRetries(const std::function<int()>& clientRun);

  static constexpr int maxLauncherRetries = 10;
};

// The top-level failure report: "Exception in thread \"main\" " and the error's trace on standard error,
// then exit 1.
[[noreturn]] void reportUncaughtAndExit(const std::exception& error);
[[noreturn]] void reportUncaughtAndExit();

// A launcher-log line: the current instant as yyyy-MM-dd'T'HH:mm:ss'Z' in UTC, a blank, the message.
std::string timestampedLogLine(const std::string& message);

}  // namespace zarn::launcher
