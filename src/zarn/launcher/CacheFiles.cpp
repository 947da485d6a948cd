// Cache files of computed values: <out>/zarn-launcher/<name>, the quoted key on the first line and one
// quoted value per further line.

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"
#include "zarn/launcher/Escaping.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwWrapped(const platform::IOError& e) {
  std::throw_with_nested(std::runtime_error(platform::describe(e)));
}

// A cache file holds a key and a class path or a few words: far less than this.
constexpr std::size_t kCacheFileLimit = 16 << 20;

// The file's content, or none when there is no file (also when another launcher removed it a moment ago).
std::optional<std::string> readIfPresent(const fs::path& file) {
  try {
    return platform::files::readIfExists(file, kCacheFileLimit);
  } catch (const platform::IOError& e) {
    throwWrapped(e);
  }
}

// The pieces between line feeds, without the empty pieces at the end.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> pieces = platform::text::split(text, '\n');
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

}  // namespace

std::vector<std::string> ZarnProcessLauncher::cachedComputedValue0(
    OutFolderMode mode, const std::string& name, const std::string& key,
    const std::function<std::vector<std::string>()>& compute,
    const std::function<bool(const std::vector<std::string>&)>& valid) {
  const fs::path file = fs::path(".") / constants::OutFiles::outFor(mode) / "zarn-launcher" / name;
  const std::string keyLine = Escaping::literalize(key, true);

  if (const std::optional<std::string> content = readIfPresent(file)) {
    const std::vector<std::string_view> lines = splitLines(*content);
    if (!lines.empty() && lines.front() == keyLine) {
      std::vector<std::string> candidate;
      candidate.reserve(lines.size() - 1);
      for (std::size_t i = 1; i < lines.size(); ++i) candidate.push_back(Escaping::unliteralize(lines[i]));
      if (valid(candidate)) return candidate;
    }
  }

  std::vector<std::string> value = compute();
  std::string text = keyLine + "\n";
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) text += '\n';
    text += Escaping::literalize(value[i], true);
  }
  try {
    platform::files::createDirectories(file.parent_path());
    // Other launchers may read or write the same entry at this moment: the new content replaces the old
    // in one step, so nobody ever reads a half-written file. The words of zarn-opts are a run's arguments:
    // the user's alone, as every entry is.
    platform::files::writeAtomic(file, text, platform::files::Readers::OwnerOnly);
  } catch (const platform::IOError& e) {
    throwWrapped(e);
  }
  return value;
}

}  // namespace zarn::launcher
