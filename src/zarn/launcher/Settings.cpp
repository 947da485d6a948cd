// The launcher's settings: the dot file ".<key>" in the working directory, else the entry of the key in
// build.zarn.yaml or in the header of build.zarn (the first of the two that exists).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Environment.hpp"
#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/client/ClientUtil.hpp"
#include "zarn/constants/BuildInfo.hpp"
#include "zarn/constants/Util.hpp"
#include "zarn/launcher/ConfigReader.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;

namespace {

// The environment plus the variables of the launcher itself, which win over the environment's.
std::map<std::string, std::string> interpolationVariables() {
  std::map<std::string, std::string> variables = platform::env::all();
  const std::string workingDirectory = fs::canonical(fs::current_path()).string();
  variables["PWD"] = workingDirectory;
  variables["WORKSPACE"] = workingDirectory;
  variables["ZARN_VERSION"] = constants::BuildInfo::zarnVersion();
  variables["ZARN_BIN_PLATFORM"] = constants::BuildInfo::zarnBinPlatform();
  return variables;
}

std::string kindOf(const YamlValue& value) {
  switch (value.kind) {
    case YamlValue::Kind::Null: return "an empty element";
    case YamlValue::Kind::Bool: return "the boolean " + value.toText();
    case YamlValue::Kind::Int: return "the integer " + value.toText();
    case YamlValue::Kind::Float: return "the number " + value.toText();
    case YamlValue::Kind::Seq: return "a list";
    case YamlValue::Kind::Map: return "a mapping";
    case YamlValue::Kind::Str: return "a text";
  }
  return "a value";
}

bool isPresent(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

std::vector<std::string> ZarnProcessLauncher::settingWords(const YamlValue& document, const std::string& key,
                                                           const std::string& fileName,
                                                           const std::map<std::string, std::string>& variables) {
  const YamlValue* value = document.find(key);
  if (!value) return {};
  const std::string where = "Invalid value of " + key + " in the build header of " + fileName + ": ";
  if (value->kind == YamlValue::Kind::Null) throw api::daemon::ZarnException(where + "the value is empty");
  if (value->kind != YamlValue::Kind::Seq) return {constants::Util::interpolateEnvVars(value->toText(), variables)};
  std::vector<std::string> words;
  for (const YamlValue& item : value->items) {
    if (item.kind != YamlValue::Kind::Str) {
      throw api::daemon::ZarnException(where + "every element of the list must be a text, but one is " + kindOf(item));
    }
    words.push_back(constants::Util::interpolateEnvVars(item.text, variables));
  }
  return words;
}

// What a run has read of its settings files; present while a SettingsReadOnce lives.
struct ZarnProcessLauncher::SettingsReadOnce::Memo {
  std::optional<fs::path> workingDirectory;
  bool buildFileFound = false;  // the build file below has been looked for
  std::optional<std::pair<std::string, std::string>> buildFile;  // its name and header text, if there is one
  std::map<std::pair<OutFolderMode, std::string>, std::vector<std::string>> words;
};

namespace {

using SettingsMemo = ZarnProcessLauncher::SettingsReadOnce::Memo;

SettingsMemo* currentMemo = nullptr;

// The first of build.zarn.yaml and build.zarn that exists, with its header text.
std::optional<std::pair<std::string, std::string>> findBuildFile(const fs::path& workingDirectory) {
  for (const char* name : {"build.zarn.yaml", "build.zarn"}) {
    const fs::path buildFile = workingDirectory / name;
    if (!isPresent(buildFile)) continue;
    return std::make_pair(std::string(name), constants::Util::readBuildHeader(buildFile, name, false));
  }
  return std::nullopt;
}

std::vector<std::string> lookUp(OutFolderMode mode, const std::string& key, SettingsMemo* memo) {
  if (memo && !memo->workingDirectory) memo->workingDirectory = fs::current_path();
  const fs::path workingDirectory = memo ? *memo->workingDirectory : fs::current_path();

  // Read anew on every lookup, so that its variables are always today's.
  const fs::path dotFile = workingDirectory / ("." + key);
  if (isPresent(dotFile)) return client::ClientUtil::readOptsFileLines(dotFile, interpolationVariables());

  std::optional<std::pair<std::string, std::string>> buildFile;
  if (memo && memo->buildFileFound) {
    buildFile = memo->buildFile;
  } else {
    buildFile = findBuildFile(workingDirectory);
    if (memo) {
      memo->buildFile = buildFile;
      memo->buildFileFound = true;
    }
  }
  if (!buildFile) return {};
  const std::string& name = buildFile->first;
  const std::string& header = buildFile->second;
  // Keyed by the header text alone: the words keep the variables' values of the time they were computed
  // until the header is edited.
  return ZarnProcessLauncher::cachedComputedValue0(
      mode, key, header,
      [&] {
        return ZarnProcessLauncher::settingWords(ConfigReader::parseYaml(header, name), key, name,
                                                 interpolationVariables());
      },
      [](const std::vector<std::string>&) { return true; });
}

}  // namespace

ZarnProcessLauncher::SettingsReadOnce::SettingsReadOnce() : previous_(currentMemo) { currentMemo = new SettingsMemo(); }

ZarnProcessLauncher::SettingsReadOnce::~SettingsReadOnce() {
  delete currentMemo;
  currentMemo = previous_;
}

std::string ZarnProcessLauncher::settingFile(const std::string& key) {
  const fs::path workingDirectory = fs::current_path();
  if (isPresent(workingDirectory / ("." + key))) return "." + key;
  for (const char* name : {"build.zarn.yaml", "build.zarn"})
    if (isPresent(workingDirectory / name)) return name;
  return {};
}

std::vector<std::string> ZarnProcessLauncher::loadZarnConfig(OutFolderMode mode, const std::string& key) {
  SettingsMemo* memo = currentMemo;
  if (!memo) return lookUp(mode, key, nullptr);
  const auto entry = std::make_pair(mode, key);
  if (auto it = memo->words.find(entry); it != memo->words.end()) return it->second;
  std::vector<std::string> words = lookUp(mode, key, memo);
  memo->words.emplace(entry, words);
  return words;
}

}  // namespace zarn::launcher
