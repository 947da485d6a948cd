/*
 * Turns command-line arguments into a ZarnCliConfig and gives that record its generic operations.
 * Indexed access, text form and hash walk the tuple from fields(), so they share its order.
 * Parsing joins the reused parser with the companion's texts and passes failures on as a result
 * value.
 */
#include "zarn/internal/ZarnCliConfig.hpp"

#include <functional>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "clavex/TextForm.hpp"
#include "clavex/Util.hpp"
#include "platform/Lazy.hpp"
#include "zarn/util/BuildInfo.hpp"

namespace zarn::internal {

// Compares only the two counts: a member added to the struct but to neither fields() nor arity()
// still compiles here.
static_assert(std::tuple_size_v<decltype(std::declval<const ZarnCliConfig&>().fields())> == ZarnCliConfig::arity());

namespace {

// Declared before the container overloads, which call it for elements such as std::string; lookup
// by argument type would search only namespace std.
template <typename T>
std::size_t hashOf(const T& value);

template <typename T>
std::size_t hashOf(const std::vector<T>& values) {
  std::size_t h = 0x5365;
  for (const T& v : values) h = h * 31 + hashOf(v);
  return h;
}

template <typename K, typename V>
std::size_t hashOf(const std::map<K, V>& map) {
  std::size_t h = 0x4d6170;
  // The factor 17 keeps key and value from being interchangeable. A std::map iterates in key
  // order, so equal maps hash alike.
  for (const auto& [k, v] : map) h = h * 31 + hashOf(k) * 17 + hashOf(v);
  return h;
}

template <typename T>
std::size_t hashOf(const T& value) {
  return std::hash<T>()(value);
}

}  // namespace

std::any ZarnCliConfig::element(std::size_t i) const {
  if (i >= arity()) throw std::out_of_range(std::to_string(i));
  return std::apply(
      [i](const auto&... field) {
        // Receives a copy under the field's exact type: element(3), the ticker, needs a cast to
        // std::optional<bool>.
        std::any out;
        std::size_t n = 0;
        ((n++ == i ? (out = field, 0) : 0), ...);
        return out;
      },
      fields());
}

std::string ZarnCliConfig::toString() const {
  return std::apply([](const auto&... field) { return clavex::recordText("ZarnCliConfig", field...); }, fields());
}

std::ostream& operator<<(std::ostream& out, const ZarnCliConfig& config) { return out << config.toString(); }

std::size_t hashValue(const ZarnCliConfig& config) {
  return std::apply(
      [](const auto&... field) {
        std::size_t h = 0x5a61726e;
        ((h = h * 31 + hashOf(field)), ...);
        return h;
      },
      config.fields());
}

const ZarnCliConfigCompanion& ZarnCliConfigCompanion::instance() {
  static const platform::Lazy<ZarnCliConfigCompanion> companion([] {
    return ZarnCliConfigCompanion{"Zarn Build Tool, version " + util::BuildInfo::zarnVersion(),
                                  "\nUsage: zarn [options] task [task-options] [+ task ...]\n"};
  });
  return companion.get();
}

api::daemon::Result<ZarnCliConfig> ZarnCliConfig::parse(const std::vector<std::string>& args) {
  const ZarnCliConfigCompanion& companion = ZarnCliConfigCompanion::instance();
  // The allowPositional setting is fixed here; the field of that name is just a parsed result.
  const clavex::ParseSettings settings{
      .allowPositional = false,
      .allowRepeats = true,
      .lineWidth = 100,
      .showSignature = true,
      .docsBelow = false,
      .autoHelp = std::nullopt,
      .customName = companion.versionBanner,
      .customDescription = companion.usage,
      .sortSignatures = true,
      .nameMapper = &clavex::Util::kebabCaseNameMapper,
  };
  return api::daemon::fromEither(parser().constructEither(args, settings));
}

std::int32_t ZarnCliConfig::noDaemonEnabled(const ZarnCliConfig& c) {
  std::int32_t count = 0;
  // Adds up rather than stopping at the first: interactive together with bsp gives 2.
  for (const clavex::Flag& f : {c.interactive, c.jshell, c.repl, c.noDaemon, c.noServer, c.bsp}) count += f.value;
  return count;
}

}  // namespace zarn::internal
