#pragma once
// The text of a failed parse: what went wrong, then (unless switched off) "Expected Signature: " and the
// signature block: the name line, the description, and one line per visible signature, sorted, in two columns,
// with the docs soft-wrapped. Widths count UTF-16 code units; the line separator is LF.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clavex/ArgSig.hpp"
#include "clavex/MainData.hpp"
#include "clavex/Result.hpp"

namespace clavex {

struct Renderer {
  static constexpr std::string_view lineSeparator = "\n";

  static std::string renderResult(const MainDataBase& mainData, const Failure& failure, int lineWidth,
                                  bool showSignature, bool docsBelow, const std::optional<std::string>& customName,
                                  const std::optional<std::string>& customDescription, bool sortSignatures,
                                  const NameMapper& nameMapper);

  static std::string formatMainMethodSignature(const MainDataBase& mainData, int leftIndent, int lineWidth,
                                               int leftColWidth, bool docsBelow,
                                               const std::optional<std::string>& customName,
                                               const std::optional<std::string>& customDescription,
                                               bool sortSignatures, const NameMapper& nameMapper);

  // The widest short form of the signatures; 0 for none.
  static int getLeftColWidth(const std::vector<ArgSig>& sigs, const NameMapper& nameMapper);

  // The short form, and the doc wrapped for the doc column.
  static std::pair<std::string, std::string> renderArg(const ArgSig& sig, int docColumn, int lineWidth,
                                                       const NameMapper& nameMapper);

  // One line of the block (with a wrapped doc, several).
  static std::string formatArg(int leftColWidth, bool docsBelow, int leftIndent,
                               const std::pair<std::string, std::string>& rendered);

  // -v --verbose, -j --jobs <int>, file <str>, rest <str>...
  static std::string renderArgShort(const ArgSig& sig, const NameMapper& nameMapper);

  // The words of the text (line breaks count as spaces) flowed into lines of at most maxWidth, later lines
  // indented by offset spaces that do not count; a word is never split.
  static std::string softWrap(std::string_view text, int offset, int maxWidth);

  static std::string pluralize(std::string_view word, std::size_t count);

  static std::string normalizeNewlines(std::string_view text);

  // Every line whose first character above U+0020 is "|" loses everything up to that "|".
  static std::string stripMargin(std::string_view text);

  // The order of the signature block: by short name, else by the long name as declared; the leftover last.
  struct ArgOrd {
    int operator()(const ArgSig& a, const ArgSig& b) const;
  };
};

}  // namespace clavex
