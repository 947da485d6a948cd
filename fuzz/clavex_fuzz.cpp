// Fuzzes token grouping, invocation and rendering of the argument parser.
//
// Input: one settings byte, one line-width byte, then the tokens separated by NUL bytes (command-line arguments
// can never hold a NUL). Every parse must end without a crash, and every failure must render to a text that
// keeps the shape of its kind. A broken rule aborts with a message on standard error.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "clavex/Clavex.hpp"

namespace {

using namespace clavex;
using Values = std::vector<std::any>;

// Aborting makes the fuzzer record the input as a crash. The detail is printed as a C string, so
// it stops at its first NUL.
void check(bool ok, const char* rule, const std::string& detail = "") {
  if (ok) return;
  std::fprintf(stderr, "clavex fuzz: %s\n%s\n", rule, detail.c_str());
  std::abort();
}

// The size test has to come first: for a shorter text the subtraction would wrap around and
// compare would throw out_of_range.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A reader that raises for some texts and fails with an error text for others.
class ChancyRead final : public SimpleReader<std::string> {
 public:
  std::string shortName() const override { return "chancy"; }
  // Needs at least one token, and only the last one counts. The '!' test runs first, so "a!?"
  // raises instead of returning an error text. The refusal holds a line break and a '|' so that
  // the renderer also meets multi-line error texts.
  Either<std::string> readTyped(const std::vector<std::string>& tokens) const override {
    const std::string& t = tokens.back();
    if (t.find('!') != std::string::npos) throw std::runtime_error("raised for " + t);
    if (t.find('?') != std::string::npos) return left<std::string>("refused\n  |" + t);
    return right<std::string>(t);
  }
};

// The order matters: values reach the build function in signature order, and parser() reads the
// flag at index 1. The list mixes flags, optional, repeated, mapped, positional and hidden fields,
// with and without defaults, so that one token list can reach many paths.
std::vector<ArgSig> signatures(bool withLeftover, bool failingDefault) {
  const DefaultPtr emptyText = makeDefault([](const std::any&) { return std::string(); });
  // The explicit return type is needed: a body that only throws would deduce void, and makeDefault
  // could not wrap that in std::any.
  const DefaultPtr raising = makeDefault([](const std::any&) -> std::string { throw std::logic_error("no default"); });
  std::vector<ArgSig> sigs = {
      ArgSig::create("verbose", arg{.doc = "Print more.", .short_ = u'v'}, nullptr, FlagRead::instance()),
      ArgSig::create("q", arg{}, nullptr, FlagRead::instance()),
      ArgSig::create("noDaemon", arg{.doc = "A switch\nwith a |margin word and a very long doc that wraps around "
                                            "the line width more than once when it is narrow."},
                     nullptr, FlagRead::instance()),
      ArgSig::create("threadCount", arg{.name = "jobs", .short_ = u'j'}, nullptr, optionRead(IntRead::instance())),
      ArgSig::create("level", arg{.short_ = u'L'}, makeDefault([](const std::any&) { return std::int32_t(0); }),
                     IntRead::instance()),
      ArgSig::create("color", arg{}, nullptr, optionRead(BooleanRead::instance())),
      ArgSig::create("watch", arg{}, makeDefault([](const std::any&) { return true; }), BooleanRead::instance()),
      ArgSig::create("define", arg{.short_ = u'D'}, nullptr, mapRead(StringRead::instance(), IntRead::instance())),
      ArgSig::create("imports", arg{.name = "import"}, nullptr, seqRead(StringRead::instance())),
      ArgSig::create("chancy", arg{.doc = "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", .short_ = u'\u00e9'},
                     failingDefault ? raising : emptyText, std::make_shared<const ChancyRead>()),
      ArgSig::create("file", arg{.positional = true}, emptyText, StringRead::instance()),
      ArgSig::create("secret", arg{.hidden = true}, nullptr, FlagRead::instance()),
      ArgSig::create("required", arg{.short_ = u'r'}, nullptr, StringRead::instance()),
  };
  // Appended last, so the indices of the other signatures are the same in every variant.
  if (withLeftover) {
    sigs.push_back(ArgSig::create("rest", arg{.name = "task", .doc = "Tasks."}, nullptr,
                                  leftoverRead(StringRead::instance())));
  }
  return sigs;
}

// The four parsers are built on the first call and shared by all later inputs, so the returned
// reference stays valid. Variant 0 has a leftover field only, 1 a raising build only, 2 has both
// and a raising default, and 3 just the raising default.
const ParserForClass<Values>& parser(int variant) {
  auto make = [](bool withLeftover, bool failingDefault, bool buildRaises) {
    auto data = MainData<Values>::create(
        "runTool", main{.doc = "A tool for |fuzzing."}, signatures(withLeftover, failingDefault),
        [buildRaises](const std::any&, const Values& values) -> Values {
          // Index 1 is the "q" flag; a signature of another type there would make any_cast throw
          // bad_any_cast. The build therefore fails only for inputs that set this flag.
          if (buildRaises && std::any_cast<Flag>(values[1]).value) throw std::runtime_error("build refused");
          return values;
        });
    // The companion is an empty std::any, which is enough because the defaults above ignore their
    // argument.
    return ParserForClass<Values>(std::move(data), [] { return std::any(); });
  };
  static const ParserForClass<Values> parsers[] = {make(true, false, false), make(false, false, true),
                                                   make(true, true, true), make(false, true, false)};
  return parsers[variant & 3];
}

void checkRendered(const Failure& failure, const std::string& text, bool showSignature) {
  // A trace carries the text of a raised exception, so it is held to its final line break alone
  // and leaves before the CR and signature rules.
  if (std::holds_alternative<ExceptionFailure>(failure)) {
    check(!text.empty() && text.back() == '\n', "a trace ends with a line break", text);
    return;
  }
  check(text.find('\r') == std::string::npos, "a rendered failure holds no CR", text);
  if (showSignature) {
    // The leading line break in the searched text requires the heading to start a line of its own,
    // after some error text.
    check(text.find("\nExpected Signature: fuzz tool\n") != std::string::npos, "the expected signature is there",
          text);
  }
  if (std::holds_alternative<MismatchedArguments>(failure)) {
    check(endsWith(text, "\n\n"), "a mismatch text ends with an empty line", text);
  } else {
    check(endsWith(text, "\n\n          "), "an invalid-arguments text ends with LF, LF and ten spaces", text);
    check(text.rfind("Invalid argument ", 0) == 0, "an invalid-arguments text starts with its first error", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  // A byte of 0 gives -16, 16 gives 0 and 255 gives 239.
  const int lineWidth = static_cast<int>(data[1]) - 16;  // narrow and even negative widths must render too
  std::vector<std::string> tokens;
  std::string current;
  // Each NUL closes a token, even an empty one: the bytes a, NUL, NUL, b give "a", "" and "b".
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0) {
      tokens.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // The last token has no NUL after it. With the two settings bytes alone the list stays empty,
  // while a single NUL after them gives two empty tokens.
  if (size > 2) tokens.push_back(current);

  // The two lowest bits pick the parser and the other six are one switch each. For example 21 (16
  // + 4 + 1) picks parser 1, allows positional tokens and shows the signature.
  const ParserForClass<Values>& p = parser(flags & 3);
  const bool allowPositional = flags & 4;
  const bool allowRepeats = flags & 8;
  const bool showSignature = flags & 16;
  const bool docsBelow = flags & 32;
  const bool sortSignatures = flags & 64;
  const NameMapper mapper = (flags & 128) ? NameMapper(&Util::nullNameMapper) : NameMapper(&Util::kebabCaseNameMapper);

  // Grouping on its own: the left-over tokens are always the tail of the input, in order.
  bool allowLeftover = false;
  // Derived from the signatures instead of the input, so it is true just for variants 0 and 2,
  // which have the leftover field.
  for (const ArgSig& sig : p.mainData().argSigs0()) allowLeftover = allowLeftover || sig.reader->isLeftover();
  // Runs with the same tokens, switches and mapper as the full invocation below, so that the two
  // outcomes can be compared.
  const Result<TokenGrouping> grouping = TokenGrouping::groupArgs(tokens, p.mainData().flattenedArgSigs(),
                                                                  allowPositional, allowRepeats, allowLeftover, mapper);
  if (const auto* g = std::get_if<Success<TokenGrouping>>(&grouping)) {
    const auto& rest = g->value.remaining;
    check(rest.size() <= tokens.size(), "no more left-over tokens than tokens");
    // Relies on the size check before it; a longer rest would move the iterator in front of the
    // first token. With 5 tokens and 2 left over, the comparison starts at index 3.
    check(std::equal(rest.begin(), rest.end(), tokens.end() - static_cast<std::ptrdiff_t>(rest.size())),
          "left-over tokens are the unchanged tail of the input");
  }

  const Result<Values> result = Invoker::construct(p, tokens, allowPositional, allowRepeats, mapper);
  // A successful grouping may still end in a failure, since readers, defaults and the build can
  // fail later, but no longer in a mismatch.
  if (isSuccess(grouping)) {
    check(!std::holds_alternative<MismatchedArguments>(result), "a grouping that succeeded is not a mismatch");
  } else {
    check(failureOf(result) == failureOf(grouping), "a grouping failure is the outcome, unchanged");
  }
  if (auto failure = failureOf(result)) {
    const std::string text = Renderer::renderResult(p.mainData(), *failure, lineWidth, showSignature, docsBelow,
                                                    std::string("fuzz tool"), std::nullopt, sortSignatures, mapper);
    checkRendered(*failure, text, showSignature);
  } else {
    // The build function returns its values unchanged, so their number shows whether each
    // signature received one.
    check(std::get<Success<Values>>(result).value.size() == p.mainData().argSigs0().size(),
          "one value per signature");
  }

  // Repeats the parse through the public entry with equal settings. Only success or failure is
  // compared, not the text. Nothing here catches exceptions, so one that leaves any stage also
  // ends the run.
  ParseSettings settings;
  settings.allowPositional = allowPositional;
  settings.allowRepeats = allowRepeats;
  settings.lineWidth = lineWidth;
  settings.showSignature = showSignature;
  settings.docsBelow = docsBelow;
  settings.sortSignatures = sortSignatures;
  settings.nameMapper = mapper;
  const Either<Values> either = p.constructEither(tokens, settings);
  check(isLeft(either) == !isSuccess(result), "the entry agrees with the invocation stage");
  return 0;
}
