// Starting the engine: its JVM command line and environment, the long-lived daemon, and the one-shot
// foreground engine with its run folder.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <random>

#include "platform/Environment.hpp"
#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "platform/Properties.hpp"
#include "platform/SignalForwarding.hpp"
#include "zarn/client/ClientUtil.hpp"
#include "zarn/launcher/EnginePaths.hpp"
#include "zarn/launcher/TerminalSize.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;
using constants::OutFolderModes;

namespace {

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string trimWhitespace(const std::string& s) {
  // Blank means the space and the control characters below it. The cast keeps bytes from 0x80 up,
  // as in UTF-8 text, from counting as negative and being trimmed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string canonicalWorkingDirectory() { return fs::canonical(fs::current_path()).string(); }

// "<out>/zarn-no-daemon/<8 hex digits>", relative to the working folder unless the output folder is absolute.
fs::path newForegroundRunFolder(OutFolderMode mode) {
  std::random_device rd;
  char id[9];
  std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(rd()));
  const std::string& outDir = constants::OutFiles::outFor(mode);
  fs::path base = fs::path(outDir).is_absolute() ? fs::path(outDir) : fs::path(".") / outDir;
  return base / constants::OutFiles::zarnNoDaemon / id;
}

// Deletes a tree without following symbolic links, entries before the folders that hold them; an entry that
// cannot be deleted is skipped. A folder that cannot be listed (one without read permission, say) is
// skipped too, everything else is deleted, and then the first such failure is raised, naming the folder.
void deleteTree(const fs::path& root) {
  std::error_code ec;
  // A root that is missing, or whose status cannot be read, counts as nothing to delete.
  if (!fs::exists(fs::symlink_status(root, ec))) return;
  std::vector<fs::path> entries{root};
  std::optional<platform::IOError> listingFailure;
  auto failed = [&](const fs::path& folder, const std::error_code& error) {
    if (!listingFailure) listingFailure.emplace("Cannot list " + folder.string() + ": " + error.message());
  };
  std::vector<fs::path> folders{root};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      entries.push_back(it->path());
      std::error_code typeError;
      // The type is that of the entry itself, so a link to a folder is not entered and just the
      // link is removed.
      if (it->symlink_status(typeError).type() == fs::file_type::directory) folders.push_back(it->path());
    }
    if (ec) failed(folder, ec);
  }
  // In descending order a path comes before its own prefixes: "run/a/b" before "run/a", before
  // "run". Folders are thus empty when their turn comes, unless something in them could not be
  // deleted.
  std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });
  for (const auto& e : entries) fs::remove(e, ec);
  if (listingFailure) throw *listingFailure;
}

// While the foreground engine runs it owns the terminal: an interrupt from the keyboard is the engine's to
// handle, and the launcher stays to clean up and report the engine's status.
class TerminalSignalsIgnored {
 public:
  TerminalSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt_);
    ::sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  // Restores the earlier handling, also when starting the engine or waiting for it throws.
  ~TerminalSignalsIgnored() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

}  // namespace

std::vector<std::string> ZarnProcessLauncher::zarnLaunchJvmCommand(OutFolderMode mode, const ClassPath& classPath) {
  std::vector<std::string> cmd{javaExe(mode)};
  const auto isZarnKey = [](const std::string& name) { return name.rfind("ZARN_", 0) == 0; };
  for (const auto& [name, value] : platform::properties::snapshot(isZarnKey)) cmd.push_back("-D" + name + "=" + value);
  if (auto timeout = platform::env::get("ZARN_SERVER_TIMEOUT_MILLIS")) {
    cmd.push_back("-Dzarn.server_timeout=" + *timeout);
  }
  cmd.insert(cmd.end(), {"-Dfile.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8", "-Dsun.stderr.encoding=UTF-8"});
  for (auto& word : loadZarnConfig(mode, "zarn-jvm-opts")) cmd.push_back(std::move(word));
  cmd.push_back("-cp");
  cmd.push_back(join(classPath, ":"));
  return cmd;
}

platform::Process ZarnProcessLauncher::launchZarnDaemon(const fs::path& daemonDir, OutFolderMode mode,
                                                        const ClassPath& classPath, bool useFileLocks) {
  platform::ProcessSpec spec;
  spec.argv = zarnLaunchJvmCommand(mode, classPath);
  spec.argv.push_back("zarn.daemon.ZarnDaemonMain");
  const std::string canonicalDaemonDir = fs::canonical(daemonDir).string();
  EnginePaths::requireUtf8("The daemon folder", canonicalDaemonDir);  // the daemon's lock and files are there
  spec.argv.push_back(canonicalDaemonDir);
  spec.argv.push_back(OutFolderModes::word(mode));
  spec.argv.push_back(useFileLocks ? "true" : "false");
  spec.in = platform::Redirect::pipe();
  spec.out = platform::Redirect::file((daemonDir / "stdout").string());
  spec.err = platform::Redirect::file((daemonDir / "stderr").string());
  // The daemon outlives this launcher and serves others: keyboard signals of this terminal are not for it.
  spec.newSession = true;
  return configureRunZarnProcess(std::move(spec), daemonDir);
}

int ZarnProcessLauncher::launchZarnNoDaemon(const std::vector<std::string>& args, OutFolderMode mode,
                                            const ClassPath& classPath, const std::string& mainClass,
                                            bool useFileLocks) {
  EnginePaths::checkForeground(mode, classPath);
  // The command line first: resolving the Java home may take long, and a settings error then leaves no
  // run folder behind.
  const fs::path runDir = newForegroundRunFolder(mode);
  platform::ProcessSpec spec;
  spec.argv = zarnLaunchJvmCommand(mode, classPath);
  for (const auto& [name, value] : client::ClientUtil::getUserSetProperties()) {
    spec.argv.push_back("-D" + name + "=" + value);
  }
  spec.argv.push_back(mainClass);
  spec.argv.push_back(runDir.is_absolute() ? runDir.string() : fs::current_path().string() + "/" + runDir.string());
  spec.argv.push_back(OutFolderModes::word(mode));
  spec.argv.push_back(useFileLocks ? "true" : "false");
  for (auto& word : loadZarnConfig(mode, "zarn-opts")) spec.argv.push_back(std::move(word));
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());

  // From the run folder's creation on, a request to end the launcher ends the engine first, and the
  // launcher removes the folder before it ends.
  platform::SignalForwarding forwarding;
  auto cleanUp = [&runDir] {
    TerminalSize::stopWriting();
    deleteTree(runDir);
  };
  int status;
  try {
    prepareZarnRunFolder(runDir);
    TerminalSignalsIgnored ownedByTheEngine;
    if (const std::optional<int> signal = forwarding.received()) {
      status = 128 + *signal;  // asked to end before the engine started: it is not started
    } else {
      platform::Process child = configureRunZarnProcess(std::move(spec), runDir);
      status = forwarding.waitFor(child);
    }
  } catch (...) {
    try {
      cleanUp();
    } catch (...) {
    }
    throw;
  }
  cleanUp();
  return status;
}

platform::Process ZarnProcessLauncher::configureRunZarnProcess(platform::ProcessSpec spec, const fs::path& runDir) {
  const fs::path sandbox = runDir / "sandbox";
  platform::files::createDirectories(sandbox);
  auto env = platform::env::all();
  env["ZARN_WORKSPACE_ROOT"] = canonicalWorkingDirectory();
  env["ZARN_ENABLE_STATIC_CHECKS"] = "true";
  if (!env.count("ZARN_EXECUTABLE_PATH")) {
    env["ZARN_EXECUTABLE_PATH"] = getExecutablePath();
    EnginePaths::requireUtf8("The launcher's own path", env["ZARN_EXECUTABLE_PATH"]);
  }
  const std::string javaOptions = trimWhitespace(platform::env::get("JDK_JAVA_OPTIONS").value_or("") + " " +
                                                 platform::env::get("JAVA_OPTS").value_or(""));
  if (!javaOptions.empty()) env["JDK_JAVA_OPTIONS"] = javaOptions;
  spec.environment = std::move(env);
  spec.workingDirectory = sandbox.string();
  return platform::Process::start(spec);
}

std::string ZarnProcessLauncher::getExecutablePath() {
  try {
    // On Linux this link leads to the file of the running program. The cause of a failure is kept
    // as the nested exception.
    return fs::canonical("/proc/self/exe").string();
  } catch (const std::exception&) {
    std::throw_with_nested(std::runtime_error("Failed to determine Zarn client executable path"));
  }
}

}  // namespace zarn::launcher
