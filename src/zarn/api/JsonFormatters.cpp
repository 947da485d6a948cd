/*
 * Builds the shared JSON read-writers for paths, patterns, byte blocks, command results and stack
 * trace elements. Most wrap a text read-writer with a pair of conversions; stack trace elements go
 * through a JSON value instead. The set is built on the first call of instance(), and isSetUp()
 * tells whether that has happened without causing it.
 */
#include "zarn/api/JsonFormatters.hpp"

#include <atomic>
#include <cmath>
#include <limits>

#include "tolvo/Value.hpp"
#include "zarn/api/Base64.hpp"
#include "zarn/api/CommandResultFormat.hpp"

namespace zarn::api {

JsonFormatters::JsonFormatters(const vestrel::Types& api) {
  // Each text-based member gets a text read-writer of its own.
  pathReadWrite_ = api.readwriter<std::string>()->bimap<os::Path>(
      [](const os::Path& p) { return p.toString(); }, [](const std::string& s) { return os::Path::apply(s); });
  relPathRW_ = api.readwriter<std::string>()->bimap<os::RelPath>(
      [](const os::RelPath& p) { return p.toString(); }, [](const std::string& s) { return os::RelPath::apply(s); });
  nioPathRW_ = api.readwriter<std::string>()->bimap<os::PlatformPath>(
      [](const os::PlatformPath& p) { return p.toUri(); },
      [](const std::string& s) { return os::PlatformPath::fromUri(s); });
  regexReadWrite_ = api.readwriter<std::string>()->bimap<Pattern>(
      [](const Pattern& p) { return p.pattern(); }, [](const std::string& s) { return Pattern::compile(s); });
  bytesReadWrite_ = api.readwriter<std::string>()->bimap<fenk::Bytes>(
      [](const fenk::Bytes& b) { return Base64::encode(b.array()); },
      [](const std::string& s) { return fenk::Bytes(Base64::decode(s)); });
  // Needs bytesReadWrite_ to be assigned already, since both halves take it for the blocks in the
  // chunks.
  crFormat_ = api.ReadWriter().join(commandResultReader(api, bytesReadWrite_), commandResultWriter(api, bytesReadWrite_));
  stackTraceRW_ = api.ReadWriter().join(api.JsValueR(), api.JsValueW())->bimap<StackTraceElement>(
      stackTraceToJson, stackTraceFromJson);
}

namespace {
std::atomic<bool> setUp{false};
}  // namespace

const JsonFormatters& JsonFormatters::instance() {
  // Never destroyed: the members may be used until the process ends.
  static const JsonFormatters* formatters = [] {
    const JsonFormatters* built = new JsonFormatters(vestrel::default_());
    // Set only after the constructor has finished, so true means that the whole set was built.
    setUp.store(true);
    return built;
  }();
  return *formatters;
}

bool JsonFormatters::isSetUp() { return setUp.load(); }

tolvo::Value JsonFormatters::stackTraceToJson(const StackTraceElement& e) {
  return tolvo::Obj{
      {"declaringClass", tolvo::Str(e.declaringClass)},
      {"methodName", tolvo::Str(e.methodName)},
      {"fileName", e.fileName ? tolvo::Arr{tolvo::Str(*e.fileName)} : tolvo::Arr{}},
      {"lineNumber", tolvo::Num(e.lineNumber)},
  };
}

StackTraceElement JsonFormatters::stackTraceFromJson(const tolvo::Value& value) {
  StackTraceElement e;
  e.declaringClass = value("declaringClass").str();
  e.methodName = value("methodName").str();
  const auto& files = value("fileName").arr();
  // An empty array leaves fileName unset; otherwise only the first element is read.
  if (!files.empty()) e.fileName = files.front().str();
  e.lineNumber = saturatingInt32(value("lineNumber").num());
  return e;
}

// Limits are tested before the cast because converting an out-of-range double is undefined.
// Fractions are cut towards zero: 42.9 gives 42, 3e9 gives 2147483647 and NaN gives 0.
std::int32_t JsonFormatters::saturatingInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

}  // namespace zarn::api
