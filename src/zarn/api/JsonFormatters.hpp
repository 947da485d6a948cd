#pragma once
// The default JSON read-writers of the build tool's own types: paths, relative paths, platform paths,
// patterns, byte blocks, command results and stack-trace elements. Built once, in this order, when the
// object is first used; nothing changes afterwards.

#include <cstdint>
#include <memory>

#include "fenk/Bytes.hpp"
#include "fenk/CommandResult.hpp"
#include "os/Path.hpp"
#include "os/PlatformPath.hpp"
#include "os/RelPath.hpp"
#include "vestrel/ReaderWriter.hpp"
#include "vestrel/Types.hpp"
#include "zarn/api/PathTokensReader.hpp"
#include "zarn/api/Pattern.hpp"
#include "zarn/api/StackTraceElement.hpp"

namespace zarn::api {

class JsonFormatters {
 public:
  template <typename T>
  using RW = std::shared_ptr<vestrel::ReadWriter<T>>;

  // The read-writers of an API object (the formatters can join any).
  explicit JsonFormatters(const vestrel::Types& api);
  // The one this system uses, over vestrel::default_(). The option set's parser takes its path reader from
  // it, so it is set up when that parser is first built.
  static const JsonFormatters& instance();
  // Whether instance() has been set up.
  static bool isSetUp();

  // The value reader of path-valued command-line options.
  const std::shared_ptr<const PathTokensReader>& pathTokensReader() const { return PathTokensReader::instance(); }

  // A JSON string: the path's text; reading requires an absolute text.
  const RW<os::Path>& pathReadWrite() const { return pathReadWrite_; }
  // A JSON string: the relative path's text; reading requires a relative text.
  const RW<os::RelPath>& relPathRW() const { return relPathRW_; }
  // A JSON string: the path's file URI.
  const RW<os::PlatformPath>& nioPathRW() const { return nioPathRW_; }
  // A JSON string: the pattern's source text; reading compiles it with no flags.
  const RW<Pattern>& regexReadWrite() const { return regexReadWrite_; }
  // A JSON string: the Base64 text of the bytes.
  const RW<fenk::Bytes>& bytesReadWrite() const { return bytesReadWrite_; }
  // An object {"command": [texts], "exitCode": number, "chunks": [["Left" or "Right", Base64 text], ...]}.
  const RW<fenk::CommandResult>& crFormat() const { return crFormat_; }
  // An object {"declaringClass", "methodName", "fileName": [] or [name], "lineNumber"}.
  const RW<StackTraceElement>& stackTraceRW() const { return stackTraceRW_; }

  // The JSON object of a stack-trace element and back. Reading takes the first of several file names and
  // converts the line number to int saturating (truncated toward zero, NaN as 0); a missing key fails with
  // "key not found: <key>", a member of another kind with tolvo::InvalidData.
  static tolvo::Value stackTraceToJson(const StackTraceElement& element);
  static StackTraceElement stackTraceFromJson(const tolvo::Value& value);

  // A double converted to int: truncated toward zero, saturated at the bounds, NaN as 0.
  static std::int32_t saturatingInt32(double d);

 private:
  RW<os::Path> pathReadWrite_;
  RW<os::RelPath> relPathRW_;
  RW<os::PlatformPath> nioPathRW_;
  RW<Pattern> regexReadWrite_;
  RW<fenk::Bytes> bytesReadWrite_;
  RW<fenk::CommandResult> crFormat_;
  RW<StackTraceElement> stackTraceRW_;
};

}  // namespace zarn::api
