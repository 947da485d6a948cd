#pragma once
// The running platform as the JVM index names it, and what follows from it: the index module, its entry,
// and the distribution of a bare version.

#include <string>

namespace resolver::jvm {

struct JvmPlatform {
  std::string os;    // "linux", "darwin", "windows"
  std::string arch;  // "amd64", "arm64", ...

  // The platform this program was built for.
  static JvmPlatform current();

  static constexpr const char* kIndexOrganization = "io.get-coursier.jvm.indices";
  // "index-linux-amd64".
  std::string indexModule() const { return "index-" + os + "-" + arch; }
  // The index inside the module's jar: "coursier/jvm/indices/v1/linux-amd64.json" (older modules hold
  // "index.json" instead).
  std::string indexEntry() const { return "coursier/jvm/indices/v1/" + os + "-" + arch + ".json"; }
  static constexpr const char* kLegacyIndexEntry = "index.json";
  // The distribution of a JVM id that names only a version.
  std::string defaultDistribution() const { return "temurin"; }
};

}  // namespace resolver::jvm
