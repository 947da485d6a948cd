/*
 * Finds the Java home and the java command for a run. The JVM id and the optional index version
 * come from the settings; javaHome resolves them through CoursierClient behind a cache keyed by
 * both, and javaExe turns the result into an absolute path, or plain "java" when there is no home.
 */
#include <filesystem>
#include <string>

#include "platform/Environment.hpp"
#include "platform/Properties.hpp"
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

std::optional<std::string> ZarnProcessLauncher::javaHome(OutFolderMode mode) {
  const std::string jvmId = zarnJvmVersion(mode).value_or(client::BuildInfo::defaultJvmVersion());
  const std::optional<std::string> indexVersion = zarnJvmIndexVersion(mode);
  // The index version is part of the key, so changing it does not pick up a home found with
  // another index.
  const std::string key = indexVersion ? jvmId + ":" + *indexVersion : jvmId;

  std::vector<std::string> values = cachedComputedValue0(
      mode, kJavaHomeCache, key,
      [&] {
        std::string home = CoursierClient::resolveJavaHome(jvmId, indexVersion);
        // An empty answer stays empty: made absolute it would name the working directory.
        return std::vector<std::string>{home.empty() ? home : fs::absolute(home).string()};
      },
      [](const std::vector<std::string>& cached) {
        std::error_code ec;
        // Rejects a cached home that is empty or whose folder has since been removed. The error
        // code form keeps a failing check from throwing.
        return !cached.empty() && !cached.front().empty() && fs::exists(cached.front(), ec);
      });

  std::optional<std::string> home;
  if (!values.empty()) home = nonEmpty(values.front());
  // Only the "system" id falls back to the java.home property and then JAVA_HOME; any other id
  // without a home gives none.
  if (jvmId == kSystemJvmId && !home) {
    home = nonEmpty(platform::properties::get("java.home"));
    if (!home) home = nonEmpty(platform::env::get("JAVA_HOME"));
  }
  return home;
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
