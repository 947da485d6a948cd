#pragma once
// Option sets shared by the tests of the argument parser.

#include <any>
#include <stdexcept>
#include <string>
#include <vector>

#include "clavex/Clavex.hpp"

namespace clavex_test {

using namespace clavex;
using Tokens = std::vector<std::string>;

// A launcher-like option set: switches -i/--interactive, -k/--keep-going, -w/--watch, --no-daemon; value
// options -j/--jobs (optional text) and -D/--define (map); the leftover task words.
struct LauncherLike {
  ArgSig noDaemon = ArgSig::create("noDaemon", arg{}, nullptr, FlagRead::instance());
  ArgSig interactive = ArgSig::create("interactive", arg{.short_ = u'i'}, nullptr, FlagRead::instance());
  ArgSig keepGoing = ArgSig::create("keepGoing", arg{.short_ = u'k'}, nullptr, FlagRead::instance());
  ArgSig watch = ArgSig::create("watch", arg{.short_ = u'w'}, nullptr, FlagRead::instance());
  ArgSig jobs = ArgSig::create("threadCountRaw", arg{.name = "jobs", .short_ = u'j'}, nullptr,
                               optionRead(StringRead::instance()));
  ArgSig define = ArgSig::create("extraSystemProperties", arg{.name = "define", .short_ = u'D'}, nullptr,
                                 mapRead(StringRead::instance(), StringRead::instance()));
  ArgSig task = ArgSig::create("leftoverArgs", arg{.name = "task"}, nullptr, leftoverRead(StringRead::instance()));

  std::vector<ArgSig> sigs() const { return {noDaemon, interactive, keepGoing, watch, jobs, define, task}; }
  FlatArgSigs flat() const {
    FlatArgSigs out;
    for (const ArgSig& s : sigs()) out.push_back({s, s.reader});
    return out;
  }
};

// A reader that raises for the token "boom" and fails with an error text for "bad".
class TouchyRead final : public SimpleReader<std::string> {
 public:
  std::string shortName() const override { return "touchy"; }
  Either<std::string> readTyped(const std::vector<std::string>& tokens) const override {
    if (tokens.back() == "boom") throw std::runtime_error("exploded");
    if (tokens.back() == "bad") return left<std::string>("not good");
    return right<std::string>(tokens.back());
  }
};

// A parser whose build function hands back the raw field values.
inline ParserForClass<std::vector<std::any>> rawParser(std::vector<ArgSig> sigs, main decl = {},
                                                        std::string defaultName = "apply") {
  auto data = MainData<std::vector<std::any>>::create(
      std::move(defaultName), decl, std::move(sigs),
      [](const std::any&, const std::vector<std::any>& values) { return values; });
  return ParserForClass<std::vector<std::any>>(std::move(data), [] { return std::any(std::string("companion")); });
}

}  // namespace clavex_test
