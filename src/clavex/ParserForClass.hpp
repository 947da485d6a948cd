#pragma once
// The parser of one option set and the entry of the library: constructEither groups the tokens, reads and
// assembles the values and, on failure, renders the error text. It never prints and never ends the process.

#include <any>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "clavex/Either.hpp"
#include "clavex/Invoker.hpp"
#include "clavex/MainData.hpp"
#include "clavex/Renderer.hpp"
#include "clavex/Result.hpp"
#include "clavex/TokensReader.hpp"
#include "clavex/Util.hpp"

namespace clavex {

// The settings of constructEither after the tokens, in their order. Rendering settings pass through unchecked.
struct ParseSettings {
  bool allowPositional = false;  // every simple signature may also take plain tokens by position
  bool allowRepeats = false;     // every signature may be given more than once
  int lineWidth = 100;           // width to which docs and the description are wrapped
  bool showSignature = true;     // end failure texts with "Expected Signature: " and the signature block
  bool docsBelow = false;        // docs on their own line below each signature instead of a second column
  std::optional<std::pair<int, std::ostream*>> autoHelp = std::nullopt;  // exit code and stream; no effect
  std::optional<std::string> customName = std::nullopt;         // first line of the block instead of the name
  std::optional<std::string> customDescription = std::nullopt;  // description instead of the set's doc
  bool sortSignatures = true;                             // block in signature order instead of declaration order
  NameMapper nameMapper = &Util::kebabCaseNameMapper;
};

template <typename T>
class ParserForClass : public TokensReader::Class {
 public:
  using Value = T;
  using Companion = std::function<std::any()>;

  ParserForClass(MainData<T> mainData, Companion companion)
      : mainData_(std::move(mainData)), companion_(std::move(companion)) {}

  const MainData<T>& mainData() const { return mainData_; }
  const Companion& companion() const { return companion_; }

  // The error text (left) or the built value (right).
  Either<T> constructEither(const std::vector<std::string>& args, const ParseSettings& settings = {}) const {
    Result<T> result =
        Invoker::construct(*this, args, settings.allowPositional, settings.allowRepeats, settings.nameMapper);
    if (auto* success = std::get_if<Success<T>>(&result)) return right<T>(std::move(success->value));
    return left<T>(Renderer::renderResult(mainData_, *failureOf(result), settings.lineWidth, settings.showSignature,
                                          settings.docsBelow, settings.customName, settings.customDescription,
                                          settings.sortSignatures, settings.nameMapper));
  }

 private:
  MainData<T> mainData_;
  Companion companion_;
};

}  // namespace clavex
