// The launcher's settings: the dot file ".<key>" in the working directory, else the entry of the key in
// build.zarn.yaml or in the header of build.zarn (the first of the two that exists).

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Environment.hpp"
#include "platform/Files.hpp"
#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/client/ClientUtil.hpp"
#include "zarn/constants/BuildInfo.hpp"
#include "zarn/constants/Util.hpp"
#include "zarn/launcher/ConfigReader.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;

// What a run has read of its settings files; present while a SettingsReadOnce lives.
struct ZarnProcessLauncher::SettingsReadOnce::Memo {
  std::optional<fs::path> workingDirectory;
  std::optional<std::map<std::string, std::string>> variables;  // those of interpolation, once needed
  bool buildFileFound = false;  // the build file below has been looked for
  std::optional<std::pair<std::string, std::string>> buildFile;  // its name and header text, if there is one
  std::map<std::pair<OutFolderMode, std::string>, std::vector<std::string>> words;
};

namespace {

using SettingsMemo = ZarnProcessLauncher::SettingsReadOnce::Memo;

SettingsMemo* currentMemo = nullptr;

// The build files whose header holds settings, in the order they are looked for.
constexpr const char* kBuildFiles[] = {"build.zarn.yaml", "build.zarn"};

// The working directory, looked at once per run while a SettingsReadOnce lives.
fs::path workingDirectoryOf(SettingsMemo* memo) {
  if (!memo) return fs::current_path();
  if (!memo->workingDirectory) memo->workingDirectory = fs::current_path();
  return *memo->workingDirectory;
}

// The environment plus the variables of the launcher itself, which win over the environment's; built once
// per run while a SettingsReadOnce lives.
std::map<std::string, std::string> interpolationVariables(SettingsMemo* memo) {
  if (memo && memo->variables) return *memo->variables;
  std::map<std::string, std::string> variables = platform::env::all();
  const std::string workingDirectory = fs::canonical(workingDirectoryOf(memo)).string();
  variables["PWD"] = workingDirectory;
  variables["WORKSPACE"] = workingDirectory;
  variables["ZARN_VERSION"] = constants::BuildInfo::zarnVersion();
  variables["ZARN_BIN_PLATFORM"] = constants::BuildInfo::zarnBinPlatform();
  if (memo) memo->variables = variables;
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

// Runs an interpolation; a variable that is not set fails with the setting and the file that name it.
template <typename Interpolation>
auto namingTheSetting(const std::string& key, const std::string& fileName, Interpolation&& interpolation) {
  try {
    return interpolation();
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(std::string(e.what()) + " in the setting " + key + " of " + fileName);
  }
}

}  // namespace

std::vector<std::string> ZarnProcessLauncher::headerWords(const YamlValue& document, const std::string& key,
                                                          const std::string& fileName) {
  const YamlValue* value = document.find(key);
  if (!value) return {};
  const std::string where = "Invalid value of " + key + " in the build header of " + fileName + ": ";
  if (value->kind == YamlValue::Kind::Null) throw api::daemon::ZarnException(where + "the value is empty");
  std::vector<std::string> words;
  if (value->kind != YamlValue::Kind::Seq) {
    words.push_back(value->toText());
  } else {
    for (const YamlValue& item : value->items) {
      if (item.kind != YamlValue::Kind::Str) {
        throw api::daemon::ZarnException(where + "every element of the list must be a text, but one is " +
                                         kindOf(item));
      }
      words.push_back(item.text);
    }
  }
  // A YAML escape writes a NUL, at which an argument would end on its way to a process.
  for (const std::string& word : words) {
    if (word.find('\0') != std::string::npos) {
      throw api::daemon::ZarnException(where + "a word holds a NUL character, which no argument can carry");
    }
  }
  return words;
}

std::vector<std::string> ZarnProcessLauncher::interpolateWords(std::vector<std::string> words, const std::string& key,
                                                               const std::string& fileName,
                                                               const std::map<std::string, std::string>& variables) {
  return namingTheSetting(key, fileName, [&] {
    for (std::string& word : words) word = constants::Util::interpolateEnvVars(word, variables);
    return std::move(words);
  });
}

namespace {

// The first of the build files that exists, with its header text.
std::optional<std::pair<std::string, std::string>> findBuildFile(const fs::path& workingDirectory) {
  for (const char* name : kBuildFiles) {
    const fs::path buildFile = workingDirectory / name;
    if (!platform::files::exists(buildFile)) continue;
    return std::make_pair(std::string(name), constants::Util::readBuildHeader(buildFile, name, false));
  }
  return std::nullopt;
}

// The key of a header's cached words: the header text and the version of the launcher that read it, since
// another version may read the same text into other words. It starts with a control character, which YAML
// admits nowhere, so it never equals a header text alone: the key under which words used to be cached
// already interpolated.
std::string headerWordsKey(const std::string& header) {
  return "\x01words as written, zarn " + constants::BuildInfo::zarnVersion() + "\n" + header;
}

std::vector<std::string> lookUp(OutFolderMode mode, const std::string& key, SettingsMemo* memo) {
  const fs::path workingDirectory = workingDirectoryOf(memo);

  // Read on every run, never cached, so that its variables are always the run's.
  const fs::path dotFile = workingDirectory / ("." + key);
  if (platform::files::exists(dotFile)) {
    return namingTheSetting(key, "." + key, [&] {
      return client::ClientUtil::readOptsFileLines(dotFile, interpolationVariables(memo));
    });
  }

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
  // The entry holds the words as the header writes them, and they are interpolated on every lookup: so the
  // variables are always today's, and no variable's value is ever written to the output folder.
  std::vector<std::string> words = ZarnProcessLauncher::cachedComputedValue0(
      mode, key, headerWordsKey(header),
      [&] { return ZarnProcessLauncher::headerWords(ConfigReader::parseYaml(header, name), key, name); },
      [](const std::vector<std::string>&) { return true; });
  const bool refersToVariables =
      std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.find('$') != std::string::npos; });
  if (!refersToVariables) return words;
  return ZarnProcessLauncher::interpolateWords(std::move(words), key, name, interpolationVariables(memo));
}

}  // namespace

ZarnProcessLauncher::SettingsReadOnce::SettingsReadOnce() : previous_(currentMemo) { currentMemo = new SettingsMemo(); }

ZarnProcessLauncher::SettingsReadOnce::~SettingsReadOnce() {
  delete currentMemo;
  currentMemo = previous_;
}

std::string ZarnProcessLauncher::settingFile(const std::string& key) {
  // As lookUp looks.
  const fs::path workingDirectory = workingDirectoryOf(currentMemo);
  if (platform::files::exists(workingDirectory / ("." + key))) return "." + key;
  for (const char* name : kBuildFiles)
    if (platform::files::exists(workingDirectory / name)) return name;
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
