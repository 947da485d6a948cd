#pragma once
// clavex: parses one option set from a flat list of command-line tokens, driven by argument signatures.
//
// Declaring an option set:
//
//   using namespace clavex;
//   std::vector<ArgSig> sigs = {
//       ArgSig::create("verbose", arg{.doc = "Print more.", .short_ = u'v'}, nullptr, FlagRead::instance()),
//       ArgSig::create("threadCount", arg{.name = "jobs", .short_ = u'j'},
//                      nullptr, optionRead(IntRead::instance())),
//       ArgSig::create("watchViaFsNotify", arg{.name = "notify-watch"},
//                      makeDefault([](const std::any&) { return true; }), BooleanRead::instance()),
//       ArgSig::create("rest", arg{.name = "task"}, nullptr, leftoverRead(StringRead::instance())),
//   };
//   auto data = MainData<Config>::create("apply", clavex::main{}, sigs,   // qualified: ::main is a function
//       [](const std::any& companion, const std::vector<std::any>& v) {
//         return Config{fieldValue<Flag>(v, 0).value, fieldValue<std::optional<std::int32_t>>(v, 1),
//                       fieldValue<bool>(v, 2), fieldValue<Leftover<std::string>>(v, 3).value};
//       });
//   ParserForClass<Config> parser(std::move(data), [] { return std::any(); });
//   Either<Config> r = parser.constructEither(args, ParseSettings{.allowRepeats = true, .customName = "tool"});
//   // r.index() == 0: the error text; r.index() == 1: the Config. Either<T> is std::variant<std::string, T>.
//
// Field values reach the build function as std::any, one per signature in declaration order; MainData.hpp lists
// the type each reader yields. A reader of one's own derives from SimpleReader<T> and implements shortName and
// readTyped (TokensReader::tryEither turns a raised conversion failure into the error text).

#include "clavex/ArgSig.hpp"
#include "clavex/Either.hpp"
#include "clavex/FieldValues.hpp"
#include "clavex/GroupingMap.hpp"
#include "clavex/Invoker.hpp"
#include "clavex/MainData.hpp"
#include "clavex/ParserForClass.hpp"
#include "clavex/Readers.hpp"
#include "clavex/Renderer.hpp"
#include "clavex/Result.hpp"
#include "clavex/TokenGrouping.hpp"
#include "clavex/TokensReader.hpp"
#include "clavex/Util.hpp"
