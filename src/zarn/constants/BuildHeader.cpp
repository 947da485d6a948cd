// The build header of build.zarn (its leading "//| " lines) and the variable interpolation of settings.

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "platform/Utf16.hpp"
#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/constants/Util.hpp"

namespace zarn::constants {

namespace {

constexpr std::string_view kMarker = "//|";
constexpr std::string_view kMarkerWithBlank = "//| ";

// substr stops at the end of the text, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Lines end at "\n", "\r" or "\r\n"; a terminator at the very end starts no further line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(text.substr(start, i - start));
      // "\r\n" is skipped as one terminator; otherwise "a\r\nb" would yield an empty line between
      // the two and shift the line numbers in errors.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Far more than any build file holds, and little enough to read whole.
constexpr std::size_t kBuildFileLimit = 16 << 20;

std::string readWhole(const std::filesystem::path& path) {
  try {
    return platform::files::read(path, kBuildFileLimit);
  } catch (const platform::IOError& e) {
    // The outer error carries the description as its text, and the IOError stays nested inside it.
    std::throw_with_nested(std::runtime_error(platform::describe(e)));
  }
}

bool isNameChar(char c, bool first) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// The end of the name that starts at i ("$" or an upper-case name), or i when none starts there.
std::size_t nameEnd(std::string_view text, std::size_t i) {
  if (i >= text.size()) return i;
  // "$" is a whole name by itself, so in "$$A" the name ends before the "A".
  if (text[i] == '$') return i + 1;
  if (!isNameChar(text[i], true)) return i;
  std::size_t end = i + 1;
  while (end < text.size() && isNameChar(text[end], false)) ++end;
  return end;
}

}  // namespace

std::string Util::readBuildHeader(const std::filesystem::path& path, const std::string& fileName,
                                  bool allowAnyFileName) {
  // The name taken from the path decides which rules apply; fileName only appears in error
  // messages.
  return buildHeaderOf(readWhole(path), path.filename().string(), fileName, allowAnyFileName);
}

std::string Util::buildHeaderOf(const std::string& rawContent, const std::string& ownName,
                                const std::string& fileName, bool allowAnyFileName) {
  // Invalid UTF-8 never reaches the YAML parser, the cache key or the engine's arguments.
  const std::string content = platform::utf16::sanitize(rawContent);
  // A YAML file is its own header: it is returned whole, with its line ends and no marker checks.
  if (endsWith(ownName, ".yaml")) return content;

  const std::vector<std::string_view> lines = splitLines(content);
  bool inHeader = true;
  std::string header;
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!startsWith(line, kMarker)) {
      // Any line without the marker, even a blank one, ends the header. The scan still goes on, so
      // that a marker line further down is reported instead of being silently ignored.
      inHeader = false;
      continue;
    }
    const auto fail = [&](const std::string& message) {
      throwBuildHeaderError(fileName, static_cast<int>(i), std::string(line), message);
    };
    // Checked only on marker lines, so a file of another name without any simply gives an empty
    // header.
    if (!allowAnyFileName && !startsWith(ownName, "build.")) {
      fail("YAML header can only be defined in the `build.zarn` file, not `" + fileName + "`");
    }
    if (!inHeader) fail("YAML header comments can only occur at the start of the file");
    // A bare "//|" has three characters and passes as an empty header line; "//|x" has four and
    // fails for want of the blank.
    if (line.size() >= 4 && !startsWith(line, kMarkerWithBlank)) {
      fail("YAML header comments must start with `//| ` with a newline separating the `|` and the data on the right");
    }
    // The line feed goes before every line but the first, so "//| a", "//|", "//| b" give "a\n\nb"
    // with none at the end.
    if (!first) header += '\n';
    first = false;
    if (line.size() > kMarker.size()) header += line.substr(kMarkerWithBlank.size());
  }
  return header;
}

void Util::throwBuildHeaderError(const std::string& fileName, int lineIndex, const std::string& line,
                                 const std::string& message) {
  // The index counts from 0 and the reported line from 1. The identity function leaves the message
  // without highlighting.
  throw api::daemon::ZarnException(
      formatError(fileName, lineIndex + 1, 1, line, message, [](const std::string& s) { return s; }));
}

std::string Util::formatError(const std::string& fileName, int line, int column, const std::string& lineText,
                              const std::string& message,
                              const std::function<std::string(const std::string&)>& highlight) {
  return "[" + highlight("error") + "] " + formatError(fileName, line, column, lineText, message, 1, highlight);
}

std::string Util::formatError(const std::string& fileName, int line, int column, const std::string& lineText,
                              const std::string& message, int pointerLength,
                              const std::function<std::string(const std::string&)>& highlight) {
  // Columns count from 1: column 3 puts two blanks before the pointer. The clamps keep a negative
  // number from turning into a huge size.
  const std::string pointer =
      std::string(static_cast<std::size_t>(std::max(column - 1, 0)), ' ') +
      highlight(std::string(static_cast<std::size_t>(std::max(pointerLength, 0)), '^'));
  return fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + "\n" + lineText + "\n" + pointer +
         "\n" + message + "\n";
}

// The references are those of the pattern \$\{(\$|[A-Z_][A-Z0-9_]*)\}|\$(\$|[A-Z_][A-Z0-9_]*), the braced
// form tried first; scanned by hand because this runs on every launch that has a dot file.
std::string Util::interpolateEnvVars(const std::string& text, const std::map<std::string, std::string>& variables) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t dollar = text.find('$', i);
    if (dollar == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, dollar - i);
    std::size_t nameStart = dollar + 1;
    std::size_t end = nameEnd(text, nameStart);
    std::size_t next = end;
    // For "${A}" at offset 0, the unbraced try ends at 1, where it began. The braced one ends at
    // 3, on the "}", so the name is the one character at 2 and scanning resumes at 4. With "${a}"
    // or "${A" nothing changes here, and the "$" is then copied as plain text.
    if (nameStart < text.size() && text[nameStart] == '{') {
      const std::size_t bracedEnd = nameEnd(text, nameStart + 1);
      if (bracedEnd > nameStart + 1 && bracedEnd < text.size() && text[bracedEnd] == '}') {
        nameStart += 1;
        end = bracedEnd;
        next = bracedEnd + 1;
      }
    }
    if (end == nameStart) {  // not a reference: the "$" stands for itself
      out += '$';
      i = dollar + 1;
      continue;
    }
    const std::string name = text.substr(nameStart, end - nameStart);
    // "$$" and "${$}" are escapes for one "$": "$$A" gives "$A", whatever the value of A.
    if (name == "$") {
      out += '$';
    } else if (auto it = variables.find(name); it != variables.end()) {
      // The value goes straight to the output and is not scanned again, so a "$" inside it stays
      // as it is.
      out += it->second;
    } else {
      // An absent variable ends the whole interpolation, while one that is present but empty just
      // adds nothing.
      throw std::invalid_argument("Cannot interpolate missing env var '" + name + "'");
    }
    i = next;
  }
  return out;
}

}  // namespace zarn::constants
