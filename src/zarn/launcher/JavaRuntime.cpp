#include <filesystem>
#include <string>

#include "platform/Environment.hpp"
#include "platform/Properties.hpp"
#include "platform/Text.hpp"
#include "resolver/jvm/JavaProgram.hpp"
#include "resolver/jvm/SystemJava.hpp"
#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/client/BuildInfo.hpp"
#include "zarn/launcher/CoursierClient.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJavaHomeCache = "java-home";
constexpr const char* kSystemJvmId = "system";

std::optional<std::string> firstValue(OutFolderMode mode, const std::string& key) {
  std::vector<std::string> values = ZarnProcessLauncher::loadZarnConfig(mode, key);
  if (values.empty()) return std::nullopt;
  return values.front();
}

std::optional<std::string> nonEmpty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The text made absolute against the working directory, with repeated separators collapsed and a trailing
// one dropped; "." and ".." steps stay as written.
std::string absoluteText(const std::string& text) {
  std::string full = !text.empty() && text.front() == '/' ? text : fs::current_path().string() + "/" + text;
  std::string out;
  out.reserve(full.size());
  for (char c : full) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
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

// A cached Java home is used only while its java program is there to run.
bool usableHome(const std::vector<std::string>& cached) {
  return !cached.empty() && !cached.front().empty() && resolver::jvm::hasJavaProgram(cached.front());
}

// The Java home that the cache entry "java-home" gives under the key, resolved for the id when the entry is
// missing, stale or no longer usable.
std::optional<std::string> cachedJavaHome(OutFolderMode mode, const std::string& key, const std::string& jvmId,
                                          const std::optional<std::string>& indexVersion) {
  std::vector<std::string> values = ZarnProcessLauncher::cachedComputedValue0(
      mode, kJavaHomeCache, key,
      [&] {
        std::string home = CoursierClient::resolveJavaHome(jvmId, indexVersion);
        // An empty answer stays empty: made absolute it would name the working directory.
        return std::vector<std::string>{home.empty() ? home : fs::absolute(home).string()};
      },
      usableHome);
  if (values.empty()) return std::nullopt;
  return nonEmpty(values.front());
}

// The machine's own runtime, looked up on every run so that it follows the environment: JAVA_HOME when set
// (one environment read and one stat), else the java program on the search path. Only the home that such a
// program reports (it has to be started to tell) is cached, keyed by where the program is.
std::optional<std::string> systemJavaHome(OutFolderMode mode, const std::string& key,
                                          const std::optional<std::string>& indexVersion) {
  if (std::optional<std::string> javaHome = nonEmpty(platform::env::get("JAVA_HOME"))) {
    const std::string home = fs::absolute(*javaHome).string();
    if (!resolver::jvm::hasJavaProgram(home)) {
      throw api::daemon::ZarnException("JAVA_HOME is " + platform::text::printable(*javaHome) +
                                       ", which is no Java home: " +
                                       platform::text::printable(resolver::jvm::javaProgramOf(home).string()) +
                                       " is not an executable file (the JVM id is \"system\")");
    }
    return home;
  }
  std::optional<fs::path> java = resolver::jvm::javaOnSearchPath();
  if (!java) {
    if (std::optional<std::string> own = nonEmpty(platform::properties::get("java.home"))) return own;
    return nonEmpty(CoursierClient::resolveJavaHome(kSystemJvmId, indexVersion));  // fails naming what is missing
  }
  // A link switched to another runtime (the system's alternatives) is another program.
  std::error_code ec;
  fs::path program = fs::canonical(*java, ec);
  if (ec) program = fs::absolute(*java);
  return cachedJavaHome(mode, key + " " + program.string(), kSystemJvmId, indexVersion);
}

}  // namespace

std::optional<std::string> ZarnProcessLauncher::javaHome(OutFolderMode mode) {
  const std::string jvmId = zarnJvmVersion(mode).value_or(client::BuildInfo::defaultJvmVersion());
  const std::optional<std::string> indexVersion = zarnJvmIndexVersion(mode);
  const std::string key = indexVersion ? jvmId + ":" + *indexVersion : jvmId;
  if (jvmId == kSystemJvmId) return systemJavaHome(mode, key, indexVersion);
  return cachedJavaHome(mode, key, jvmId, indexVersion);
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
