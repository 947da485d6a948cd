#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/Environment.hpp"
#include "platform/Errors.hpp"
#include "platform/Properties.hpp"
#include "platform/Text.hpp"
#include "resolver/jvm/JavaProgram.hpp"
#include "resolver/jvm/SystemJava.hpp"
#include "zarn/client/BuildInfo.hpp"
#include "zarn/launcher/CoursierClient.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJavaHomeCache = "java-home";
constexpr const char* kSystemJvmId = "system";

// Only the first word of a setting counts; further words are ignored.
std::optional<std::string> firstValue(OutFolderMode mode, const std::string& key) {
  std::vector<std::string> values = ZarnProcessLauncher::loadZarnConfig(mode, key);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// Treats an empty text like a missing one, so that the fallbacks in javaHome are still tried.
std::optional<std::string> nonEmpty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The text made absolute against the working directory, with repeated separators collapsed and a trailing
// one dropped; "." and ".." steps stay as written.
std::string absoluteText(const std::string& text) {
  // In /work, "jdk//bin/" first becomes "/work/jdk//bin/" and ends as "/work/jdk/bin".
  std::string full = !text.empty() && text.front() == '/' ? text : fs::current_path().string() + "/" + text;
  std::string out;
  out.reserve(full.size());
  for (char c : full) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  // The size test keeps the root "/" from becoming empty.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

std::optional<std::string> ZarnProcessLauncher::zarnJvmVersion(OutFolderMode mode) {
  return firstValue(mode, "zarn-jvm-version");
}

std::optional<std::string> ZarnProcessLauncher::zarnJvmIndexVersion(OutFolderMode mode) {
  return firstValue(mode, "zarn-jvm-index-version");
}

namespace {

// Where the JVM id came from, for the messages (which escape it whole): the setting's file, or why the
// default applies.
std::string jvmIdSource(bool configured) {
  const std::string key = "zarn-jvm-version";
  const std::string file = ZarnProcessLauncher::settingFile(key);
  if (configured) return "the " + key + " of " + file;
  if (file.empty())
    return "the default JVM id: no ." + key + ", build.zarn.yaml or build.zarn sets " + key + " in " +
           fs::current_path().string();
  if (file.front() == '.') return "the default JVM id: " + file + " holds no value";
  return "the default JVM id: " + file + " sets no " + key;
}

// The Java home of the id from the resolution layer; a failure names the id and where it came from.
std::string resolveJavaHome(const std::string& jvmId, const std::optional<std::string>& indexVersion,
                            bool configured) {
  try {
    return CoursierClient::resolveJavaHome(jvmId, indexVersion);
  } catch (const std::exception& e) {
    if (platform::isFatal(e)) throw;
    std::string message = "Cannot get the Java runtime \"" + jvmId + "\" (" + jvmIdSource(configured) + ")";
    if (indexVersion) message += ", with the JVM index version " + *indexVersion;
    std::throw_with_nested(std::runtime_error(platform::text::printable(message)));
  }
}

// A cached Java home is used only while its java program is there to run.
bool usableHome(const std::vector<std::string>& cached) {
  return !cached.empty() && !cached.front().empty() && resolver::jvm::hasJavaProgram(cached.front());
}

// The Java home that the cache entry "java-home" gives under the key, resolved for the id when the entry is
// missing, stale or no longer usable.
std::optional<std::string> cachedJavaHome(OutFolderMode mode, const std::string& key, const std::string& jvmId,
                                          const std::optional<std::string>& indexVersion, bool configured) {
  std::vector<std::string> values = ZarnProcessLauncher::cachedComputedValue0(
      mode, kJavaHomeCache, key,
      [&] {
        std::string home = resolveJavaHome(jvmId, indexVersion, configured);
        // An empty answer stays empty: made absolute it would name the working directory.
        return std::vector<std::string>{home.empty() ? home : fs::absolute(home).string()};
      },
      usableHome);
  if (values.empty()) return std::nullopt;
  return nonEmpty(values.front());
}

// The machine's own runtime, looked up on every run so that it follows the environment: JAVA_HOME when set,
// else the java program on the search path. The entry holds the home as before; with JAVA_HOME it is only
// compared with the environment (a JAVA_HOME that is no Java home fails when the engine starts, naming its
// bin/java), and the home that a program on the search path reports (it has to be started to tell) is
// keyed by where that program is.
std::optional<std::string> systemJavaHome(OutFolderMode mode, const std::string& key,
                                          const std::optional<std::string>& indexVersion) {
  if (std::optional<std::string> javaHome = nonEmpty(platform::env::get("JAVA_HOME"))) {
    const std::string home = fs::absolute(*javaHome).string();
    return ZarnProcessLauncher::cachedComputedValue0(
               mode, kJavaHomeCache, key, [&] { return std::vector<std::string>{home}; },
               [&](const std::vector<std::string>& cached) { return cached.size() == 1 && cached.front() == home; })
        .front();
  }
  std::optional<fs::path> java = resolver::jvm::javaOnSearchPath();
  if (!java) {
    if (std::optional<std::string> own = nonEmpty(platform::properties::get("java.home"))) return own;
    return nonEmpty(resolveJavaHome(kSystemJvmId, indexVersion, true));  // fails naming what is missing
  }
  // A link switched to another runtime (the system's alternatives) is another program.
  std::error_code ec;
  fs::path program = fs::canonical(*java, ec);
  if (ec) program = fs::absolute(*java);
  return cachedJavaHome(mode, key + " " + program.string(), kSystemJvmId, indexVersion, true);
}

}  // namespace

std::optional<std::string> ZarnProcessLauncher::javaHome(OutFolderMode mode) {
  const std::optional<std::string> configured = zarnJvmVersion(mode);
  const std::string jvmId = configured.value_or(client::BuildInfo::defaultJvmVersion());
  const std::optional<std::string> indexVersion = zarnJvmIndexVersion(mode);
  const std::string key = indexVersion ? jvmId + ":" + *indexVersion : jvmId;
  if (jvmId == kSystemJvmId) return systemJavaHome(mode, key, indexVersion);
  return cachedJavaHome(mode, key, jvmId, indexVersion, configured.has_value());
}

std::string ZarnProcessLauncher::javaExe(OutFolderMode mode) {
  std::optional<std::string> home = javaHome(mode);
  if (!home) return "java";
  return absoluteText(*home + "/bin/java" + (isWin() ? ".exe" : ""));
}

bool ZarnProcessLauncher::isWin() {
  return platform::properties::get("os.name").value_or("").rfind("Windows", 0) == 0;
}

}  // namespace zarn::launcher
