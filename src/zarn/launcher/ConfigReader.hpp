#pragma once
// The YAML of the build header: YAML 1.2 under the core schema, with the one custom tag "!append", which
// marks a sequence that reads as a plain sequence.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "zarn/launcher/HeaderPlaces.hpp"

namespace zarn::launcher {

struct YamlEntry;

// A constructed YAML value.
struct YamlValue {
  enum class Kind { Null, Bool, Int, Float, Str, Seq, Map };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;   // Str: the text; Int: the value in decimal (any size)
  double number = 0;  // Float
  std::vector<YamlValue> items;    // Seq
  std::vector<YamlEntry> entries;  // Map, in document order

  // The value of a mapping entry whose key is the text, or null when there is none (or this is no mapping).
  const YamlValue* find(const std::string& key) const;

  // The value as one word: texts as they are, integers in decimal, "true"/"false", floating-point numbers
  // in their shortest form; sequences and mappings in brackets and braces.
  std::string toText() const;

  friend bool operator==(const YamlValue& a, const YamlValue& b);
};

struct YamlEntry {
  YamlValue key;
  YamlValue value;

  friend bool operator==(const YamlEntry& a, const YamlEntry& b) { return a.key == b.key && a.value == b.value; }
};

// A YAML error that the caller handles: one of the reader's or the scanner's, of composing the document (an
// unknown alias, a duplicate key, several documents, too many aliases, too deep or too large) or of
// constructing values (an unknown tag, "!append" on anything but a sequence, a text that does not fit its tag).
class YamlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parser rejected the structure of the document (its message names the problem and its position).
class YamlStructureError : public YamlError {
 public:
  using YamlError::YamlError;
};

struct ConfigReader {
  // Bounds on what a header may make the reader do; a header beyond one is a YamlError.
  static constexpr int kMaxDepth = 256;                    // nested collections, aliases expanded
  static constexpr int kMaxCollectionAliases = 50;         // aliases that refer to a sequence or a mapping
  static constexpr std::size_t kMaxSize = 16u << 20;       // bytes of values built, aliases expanded
  static constexpr std::size_t kMaxRadixDigits = 4096;     // digits of a "0o" or "0x" integer

  // The YAML document of a build file's header: a mapping, a sequence, a single value, or null for none.
  static YamlValue readYaml(const std::filesystem::path& path, const std::string& fileName);

  // The same for header text already read. Places in messages are those of the file (the "//| " markers of
  // build.zarn counted). A document whose structure the parser rejects ends the process with "Failed
  // de-serializing build header in <file name>: <problem and place>" and exit code 1; other YAML errors are
  // thrown as YamlError "<file name>: <problem and place>".
  static YamlValue parseYaml(const std::string& header, const std::string& fileName);

  // The document of a header text, every error thrown: a rejected structure as YamlStructureError. Places in
  // messages are those of a file in which the text stands in that form. The text must be valid UTF-8 (the
  // build header is read so); other input is a YamlError.
  static YamlValue loadYaml(const std::string& header, HeaderForm form = HeaderForm::WholeFile);

  // Core-schema resolution of an untagged plain scalar: null, booleans, integers (decimal, "0o" octal,
  // "0x" hexadecimal), floating-point numbers (with .inf and .nan), otherwise a text.
  static YamlValue resolvePlainScalar(const std::string& text);

  // The shortest text that reads back to the number, with at least one digit after the point and the
  // "E" form outside [0.001, 10^7); "NaN", "Infinity", "-Infinity".
  static std::string formatDouble(double value);
};

}  // namespace zarn::launcher
