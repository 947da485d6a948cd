#pragma once
// JVM ids as users write them: "zulu:21", "temurin@17.0.2", or a bare version for the default distribution.

#include <string>
#include <string_view>

namespace resolver::jvm {

struct JvmId {
  std::string distribution;
  std::string version;

  bool operator==(const JvmId&) const = default;

  // Splits at the first "@", else at the first ":"; a text with neither is a version of the default
  // distribution. Fails with JvmNotFoundError when the distribution or the version is empty.
  static JvmId parse(std::string_view text, const std::string& defaultDistribution);

  // "distribution:version".
  std::string toString() const { return distribution + ":" + version; }
};

// The id of the Java runtime already installed on the machine.
inline constexpr std::string_view kSystemJvmId = "system";

}  // namespace resolver::jvm
