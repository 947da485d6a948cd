/*
 * Turns a failed parse into the text shown to the user. renderResult picks the form by the kind of
 * failure: an error object becomes its trace alone, while mismatched or invalid arguments become
 * message lines followed by the optional signature block. formatMainMethodSignature builds that
 * block by passing each signature through renderArg, which wraps the doc, and formatArg, which
 * places it. These steps must agree on the doc column, or wrapped lines will not line up. Pieces
 * are joined with "|" margin marks that stripMargin removes afterwards. Nothing is kept between
 * calls.
 */
#include "clavex/Renderer.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "clavex/Util.hpp"
#include "platform/Errors.hpp"
#include "platform/Utf16.hpp"

namespace clavex {

namespace {

std::int64_t width(std::string_view text) { return static_cast<std::int64_t>(platform::utf16::length(text)); }

// The clamp to 0 matters: a negative count cast to std::size_t would become a huge length, and
// formatArg passes one when a short form is wider than leftColWidth.
std::string spaces(std::int64_t n) { return std::string(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), ' '); }

std::string charText(char16_t c) { return platform::utf16::toUtf8(std::u16string(1, c)); }

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += separator;
    out += pieces[i];
  }
  return out;
}

// The text's lines (breaks at LF, CR and CR LF dropped); a trailing break gives no empty last line.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // CR LF is stepped over as one break, so "a\r\nb" gives two lines; a step of 1 would put an
    // empty line between them.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::string quotedTokens(const std::vector<std::string>& tokens) {
  std::vector<std::string> quoted;
  quoted.reserve(tokens.size());
  for (const std::string& t : tokens) quoted.push_back(Util::literalize(t, false));
  return joined(quoted, " ");
}

std::string shortForms(const std::vector<ArgSig>& sigs, const NameMapper& nameMapper) {
  std::vector<std::string> forms;
  for (const ArgSig& s : sigs) forms.push_back(Renderer::renderArgShort(s, nameMapper));
  return joined(forms, " ");
}

// Gives empty text when the signature is switched off, so renderResult can append it
// unconditionally. The column width is measured over the same signatures that the block lists,
// which keeps their docs in one column.
std::string expectedMessage(const MainDataBase& mainData, int lineWidth, bool showSignature, bool docsBelow,
                            const std::optional<std::string>& customName,
                            const std::optional<std::string>& customDescription, bool sortSignatures,
                            const NameMapper& nameMapper) {
  if (!showSignature) return "";
  return "Expected Signature: " +
         Renderer::formatMainMethodSignature(mainData, 0, lineWidth,
                                             Renderer::getLeftColWidth(mainData.renderedArgSigs(), nameMapper),
                                             docsBelow, customName, customDescription, sortSignatures, nameMapper);
}

// Only ParamFailed carries a finished message; the other two kinds hold an error object that
// describeError puts into words. Line needs an overload for each alternative of ParamError, or
// std::visit does not compile.
std::string paramErrorLine(const ParamError& error, const NameMapper& nameMapper) {
  struct Line {
    const NameMapper& nameMapper;
    std::string operator()(const ParamFailed& e) const {
      return "Invalid argument " + Renderer::renderArgShort(e.sig, nameMapper) + " failed to parse " +
             quotedTokens(e.tokens) + " due to " + e.errMsg;
    }
    std::string operator()(const ParamException& e) const {
      return "Invalid argument " + Renderer::renderArgShort(e.sig, nameMapper) + " failed to parse " +
             quotedTokens(e.tokens) + " due to " + describeError(e.error);
    }
    std::string operator()(const DefaultFailed& e) const {
      return "Invalid argument " + Renderer::renderArgShort(e.sig, nameMapper) +
             "'s default value failed to evaluate with " + describeError(e.error);
    }
  };
  return std::visit(Line{nameMapper}, error);
}

std::string traceOf(const std::exception_ptr& error) { return platform::trace(error); }

// The sort key: none for the leftover signature, else the short name, else the long name as declared.
std::optional<std::u16string> sortableName(const ArgSig& sig, const NameMapper& nameMapper) {
  // The empty optional means "last" to ArgOrd. It differs from the empty string returned below for
  // a signature without names, which sorts before any non-empty name.
  if (sig.reader && sig.reader->isLeftover()) return std::nullopt;
  if (sig.shortName) return std::u16string(1, *sig.shortName);
  if (auto name = sig.longName(nameMapper)) return platform::utf16::fromUtf8(*name);
  return std::u16string();
}

}  // namespace

// Dereferences sig.reader unchecked, so the signature must have a reader. A Simple signature ends
// with its value kind, while a Flag shows names only.
std::string Renderer::renderArgShort(const ArgSig& sig, const NameMapper& nameMapper) {
  const std::optional<std::string> longName = sig.longName(nameMapper);
  std::vector<std::string> pieces;
  switch (sig.reader->kind()) {
    case ReaderKind::Flag:
      if (sig.shortName) pieces.push_back("-" + charText(*sig.shortName));
      if (longName) pieces.push_back("--" + *longName);
      return joined(pieces, " ");
    case ReaderKind::Simple:
      if (sig.shortName) pieces.push_back("-" + charText(*sig.shortName));
      if (longName) pieces.push_back(sig.positional ? *longName : "--" + *longName);
      pieces.push_back("<" + sig.simpleReader()->shortName() + ">");
      return joined(pieces, " ");
    case ReaderKind::Leftover:
      // An option set always names its leftover signature; without a name only the value kind is shown.
      return (longName ? *longName + " " : std::string()) + "<" + sig.leftoverReader()->shortName() + ">...";
    case ReaderKind::Class:
      break;
  }
  return "";
}

// Measures with renderArgShort, the same text that formatArg later pads, so the name mapper must
// be the same in both places.
int Renderer::getLeftColWidth(const std::vector<ArgSig>& sigs, const NameMapper& nameMapper) {
  std::int64_t widest = 0;
  for (const ArgSig& s : sigs) widest = std::max(widest, width(renderArgShort(s, nameMapper)));
  return static_cast<int>(widest);
}

std::string Renderer::softWrap(std::string_view text, int offset, int maxWidth) {
  if (text.empty()) return "";
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // Runs one step past the last character so that the final word is closed by the same branch. The
  // i > start test drops the empty words between adjacent separators. A tab is no separator and
  // stays inside its word.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ' || text[i] == '\n' || text[i] == '\r') {
      if (i > start) words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (words.empty()) return "";
  std::string out(words[0]);
  std::int64_t running = width(words[0]);
  const std::string indent = spaces(offset);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::int64_t w = width(words[i]);
    // The 1 is the joining space. With maxWidth 10, "alpha" and "beta" make 5 + 4 + 1 = 10 and
    // share a line; a following "c" would make 12 and starts a new one. The first word is placed
    // without this test, so an overlong word simply stands alone on its line.
    if (running + w + 1 > maxWidth) {
      out += "\n";
      out += indent;
      out += words[i];
      running = w;
    } else {
      out += ' ';
      out += words[i];
      running += w + 1;
    }
  }
  return out;
}

std::pair<std::string, std::string> Renderer::renderArg(const ArgSig& sig, int docColumn, int lineWidth,
                                                        const NameMapper& nameMapper) {
  // Subtracted in 64 bits so that extreme arguments cannot overflow. A line width of 100 and a doc
  // column of 20 leave 80 for the doc; a result of 0 or less makes softWrap put each word on its
  // own line.
  const std::int64_t maxWidth = static_cast<std::int64_t>(lineWidth) - docColumn;
  const int clamped = static_cast<int>(std::clamp<std::int64_t>(maxWidth, INT32_MIN, INT32_MAX));
  return {renderArgShort(sig, nameMapper), softWrap(sig.doc.value_or(""), docColumn, clamped)};
}

std::string Renderer::formatArg(int leftColWidth, bool docsBelow, int leftIndent,
                                const std::pair<std::string, std::string>& rendered) {
  const std::string indent = spaces(leftIndent);
  const std::string doc = joined(linesOf(rendered.second), "\n");
  const std::string& shortForm = rendered.first;
  // Without a doc the short form is not padded, so the line gets no trailing blanks.
  if (doc.empty()) return indent + "  " + shortForm;
  if (docsBelow) return indent + "  " + shortForm + "\n" + indent + spaces(8) + doc;
  // Pads by the width in UTF-16 units, not by bytes, to match how getLeftColWidth measured the
  // column.
  return indent + "  " + shortForm + spaces(leftColWidth - width(shortForm)) + "  " + doc;
}

std::string Renderer::formatMainMethodSignature(const MainDataBase& mainData, int leftIndent, int lineWidth,
                                                int leftColWidth, bool docsBelow,
                                                const std::optional<std::string>& customName,
                                                const std::optional<std::string>& customDescription,
                                                bool sortSignatures, const NameMapper& nameMapper) {
  // Must equal what formatArg writes before a doc: the indent and 8 spaces when docs go below,
  // otherwise the indent, 2 spaces, the padded left column and 2 more, hence the 4. With indent 0
  // and a left column of 16, docs start after 20 units. Change both methods together.
  const std::int64_t docColumn64 = docsBelow ? static_cast<std::int64_t>(leftIndent) + 8
                                             : static_cast<std::int64_t>(leftIndent) + leftColWidth + 4;
  const int docColumn = static_cast<int>(std::clamp<std::int64_t>(docColumn64, INT32_MIN, INT32_MAX));
  std::vector<ArgSig> sigs = mainData.renderedArgSigs();
  if (sortSignatures) {
    // The sort is stable, so signatures with equal keys keep the order in which mainData gave
    // them.
    std::stable_sort(sigs.begin(), sigs.end(), [](const ArgSig& a, const ArgSig& b) { return ArgOrd()(a, b) < 0; });
  }
  std::string argLines;
  for (const ArgSig& sig : sigs) {
    argLines += formatArg(leftColWidth, docsBelow, leftIndent, renderArg(sig, docColumn, lineWidth, nameMapper));
    argLines += "\n";
  }
  const std::string indent = spaces(leftIndent);
  // The test is for presence, not content: a custom description that is present but empty still
  // replaces the one from mainData and leaves a line holding just the indent.
  const std::optional<std::string>& description = customDescription ? customDescription : mainData.doc();
  const std::string descriptionSuffix =
      description ? "\n" + indent + softWrap(*description, leftIndent, lineWidth) : std::string();
  const std::string name = customName ? *customName : mainData.name(nameMapper);
  // The bar marks where the argument lines begin; stripMargin removes it with the blanks before
  // it, while the indent after it survives. Each argument line brings its own LF, so the block
  // ends with a line break.
  return stripMargin(indent + name + descriptionSuffix + "\n       |" + argLines);
}

std::string Renderer::renderResult(const MainDataBase& mainData, const Failure& failure, int lineWidth,
                                   bool showSignature, bool docsBelow, const std::optional<std::string>& customName,
                                   const std::optional<std::string>& customDescription, bool sortSignatures,
                                   const NameMapper& nameMapper) {
  // Returns before the signature block is built, so a trace is passed on without the signature,
  // margin stripping or newline clean-up.
  if (const auto* e = std::get_if<ExceptionFailure>(&failure)) return traceOf(e->error);
  const std::string expected = expectedMessage(mainData, lineWidth, showSignature, docsBelow, customName,
                                               customDescription, sortSignatures, nameMapper);
  // Each category adds its text only when it has something to report, in the fixed order missing,
  // unknown, duplicate, incomplete. Every piece ends with LF, so the signature block starts on a
  // new line.
  if (const auto* m = std::get_if<MismatchedArguments>(&failure)) {
    std::string pieces;
    if (!m->missing.empty()) {
      pieces += "Missing " + pluralize("argument", m->missing.size()) + ": " + shortForms(m->missing, nameMapper) +
                "\n";
    }
    if (!m->unknown.empty()) {
      pieces += "Unknown " + pluralize("argument", m->unknown.size()) + ": " + quotedTokens(m->unknown) + "\n";
    }
    for (const auto& [sig, tokens] : m->duplicate) {
      pieces += "Duplicate arguments for " + renderArgShort(sig, nameMapper) + ": " + quotedTokens(tokens) + "\n";
    }
    if (m->incomplete) {
      pieces += "Incomplete argument " + renderArgShort(*m->incomplete, nameMapper) +
                " is missing a corresponding value\n";
    }
    // The bar line shrinks to nothing, which leaves the text ending in a line break.
    return normalizeNewlines(stripMargin(pieces + expected + "\n             |"));
  }
  const auto& invalid = std::get<InvalidArguments>(failure);
  std::vector<std::string> lines;
  for (const ParamError& error : invalid.errors) lines.push_back(paramErrorLine(error, nameMapper));
  // Here the bar stands directly before the signature block, so that block starts at the left
  // edge. The closing line has no bar, so stripMargin keeps its spaces.
  return normalizeNewlines(stripMargin(joined(lines, "\n") + "\n             |" + expected + "\n          "));
}

// A count of 0 takes the plural too.
std::string Renderer::pluralize(std::string_view word, std::size_t count) {
  return count == 1 ? std::string(word) : std::string(word) + "s";
}

// Drops each CR instead of translating it: CR LF becomes LF, but a lone CR vanishes and "a\rb"
// becomes "ab".
std::string Renderer::normalizeNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

std::string Renderer::stripMargin(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      end = text.size();
    } else {
      end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    }
    // Keeping the break in the line lets the output retain it whether or not a margin is removed:
    // "  |ab\n" becomes "ab\n". The scan below also passes over break characters, so a blank line
    // reaches its end without finding a bar and is copied whole. Its unsigned cast keeps UTF-8
    // bytes above 0x7F from counting as negative and being skipped as blanks.
    const std::string_view line = text.substr(start, end - start);  // with its break
    std::size_t i = 0;
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 0x20) ++i;
    if (i < line.size() && line[i] == '|') {
      out += line.substr(i + 1);
    } else {
      out += line;
    }
    start = end;
  }
  return out;
}

int Renderer::ArgOrd::operator()(const ArgSig& a, const ArgSig& b) const {
  // Compares names as declared, so a name mapper changes the displayed names but not their order.
  const NameMapper none = &Util::nullNameMapper;
  const std::optional<std::u16string> ka = sortableName(a, none);
  const std::optional<std::u16string> kb = sortableName(b, none);
  if (!ka && !kb) return 0;
  if (!ka) return 1;
  if (!kb) return -1;
  // Compares UTF-16 units, so case matters and "V" comes before "a". A signature with both names
  // sorts by the short one: -v --all follows --jobs.
  const int c = ka->compare(*kb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace clavex
