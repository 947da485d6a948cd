// Fuzzes the build header reader: the header of build.zarn (its leading "//| " lines) or build.zarn.yaml
// whole, read as YAML, then the words of every setting found in it.
//
// Input: one byte whose lowest bit picks the file (0: build.zarn, 1: build.zarn.yaml), then the file's bytes.
// Every input must end in a value or in an error of the reader's kinds, within the reader's bounds; a broken
// rule aborts with a message on standard error.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/constants/Util.hpp"
#include "zarn/launcher/ConfigReader.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace {

using zarn::launcher::ConfigReader;
using zarn::launcher::YamlValue;

void check(bool ok, const char* rule, std::string_view detail = "") {
  if (ok) return;
  std::fprintf(stderr, "build header fuzz: %s\n%.*s\n", rule, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Every text of the value is valid UTF-8 and no collection nests beyond the bound; gives the depth.
int checkValue(const YamlValue& v) {
  check(isValidUtf8(v.text), "every text is valid UTF-8", v.text);
  int depth = 0;
  for (const YamlValue& item : v.items) depth = std::max(depth, checkValue(item));
  for (const auto& entry : v.entries) depth = std::max({depth, checkValue(entry.key), checkValue(entry.value)});
  const bool collection = v.kind == YamlValue::Kind::Seq || v.kind == YamlValue::Kind::Map;
  if (collection) ++depth;
  check(depth <= ConfigReader::kMaxDepth, "no value nests beyond the depth bound");
  return depth;
}

void checkMessage(const std::exception& e) {
  check(std::string_view(e.what()).size() > 0, "an error has a message");
}

// The last " at line L, column C" of a message (what comes before may quote the header) is a place in the
// file: on one of its lines (or just past the last), and in build.zarn after the "//|" marker.
void checkPlace(std::string_view message, const std::string& header, zarn::launcher::HeaderForm form) {
  constexpr std::string_view at = " at line ";
  const std::size_t i = message.rfind(at);
  if (i == std::string_view::npos) return;
  const std::size_t fileLines = 1 + static_cast<std::size_t>(std::count(header.begin(), header.end(), '\n') +
                                                             std::count(header.begin(), header.end(), '\r'));
  unsigned long line = 0;
  unsigned long column = 0;
  const std::string rest(message.substr(i + at.size(), 64));
  check(std::sscanf(rest.c_str(), "%lu, column %lu", &line, &column) == 2, "a place has a line and a column",
        message);
  check(line >= 1 && line <= fileLines + 1, "a place is on a line of the file", message);
  check(column >= (form == zarn::launcher::HeaderForm::MarkedLines ? 4u : 1u), "a place is after the marker",
        message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string name = (data[0] & 1) ? "build.zarn.yaml" : "build.zarn";
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string header;
  try {
    header = zarn::constants::Util::buildHeaderOf(content, name, name, false);
  } catch (const zarn::api::daemon::ZarnException& e) {
    check(std::string_view(e.what()).rfind("[error] " + name + ":", 0) == 0, "a header error points at its line",
          e.what());
    return 0;
  }
  check(isValidUtf8(header), "the header is valid UTF-8", header);
  check(header.size() <= content.size() * 3, "the header is at most the file with replacement characters");

  YamlValue document;
  const zarn::launcher::HeaderForm form = zarn::launcher::headerFormOf(name);
  try {
    document = ConfigReader::loadYaml(header, form);
  } catch (const zarn::launcher::YamlStructureError& e) {
    checkMessage(e);
    check(std::string_view(e.what()).find(" at line ") != std::string_view::npos, "a parser error has a position",
          e.what());
    checkPlace(e.what(), header, form);
    return 0;
  } catch (const zarn::launcher::YamlError& e) {
    checkMessage(e);
    checkPlace(e.what(), header, form);
    return 0;
  }
  checkValue(document);
  check(isValidUtf8(document.toText()), "the text form is valid UTF-8");

  if (document.kind != YamlValue::Kind::Map) return 0;
  const std::map<std::string, std::string> variables = {{"HOME", "/home/fuzz"}, {"PWD", "/work"}, {"A", "$B"}};
  for (const auto& entry : document.entries) {
    if (entry.key.kind != YamlValue::Kind::Str) continue;
    try {
      using zarn::launcher::ZarnProcessLauncher;
      for (const std::string& word : ZarnProcessLauncher::interpolateWords(
               ZarnProcessLauncher::headerWords(document, entry.key.text, name), entry.key.text, name, variables)) {
        check(isValidUtf8(word), "every word is valid UTF-8", word);
        check(word.find('\0') == std::string::npos, "no word holds a NUL character", word);
      }
    } catch (const zarn::api::daemon::ZarnException& e) {
      checkMessage(e);
    } catch (const std::invalid_argument& e) {  // a variable that is not defined
      const std::string_view message = e.what();
      const std::string place = " in the setting " + entry.key.text + " of " + name;
      check(message.rfind("Cannot interpolate missing env var '", 0) == 0 && message.size() >= place.size() &&
                message.substr(message.size() - place.size()) == place,
            "a missing variable is named with its setting and file", message);
    }
  }
  return 0;
}
