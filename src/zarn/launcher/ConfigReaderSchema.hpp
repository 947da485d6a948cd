#pragma once
// The YAML 1.2 core schema: which texts are null, booleans, integers and floating-point numbers.

#include <optional>
#include <string>

#include "zarn/launcher/ConfigReader.hpp"

namespace zarn::launcher {

struct CoreSchema {
  // "null", "Null", "NULL", "~" or the empty text.
  static bool isNull(const std::string& text);
  // "true"/"True"/"TRUE" and "false"/"False"/"FALSE".
  static std::optional<YamlValue> asBool(const std::string& text);
  // [-+]?[0-9]+, 0o[0-7]+ and 0x[0-9a-fA-F]+, of any size.
  static std::optional<YamlValue> asInt(const std::string& text);
  // [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, [-+]?\.(inf|Inf|INF) and \.(nan|NaN|NAN).
  static std::optional<YamlValue> asFloat(const std::string& text);
};

}  // namespace zarn::launcher
