#pragma once
// The JVM index: for each distribution, its versions and the archive each is downloaded from.

#include <map>
#include <string>
#include <string_view>

#include "resolver/jvm/ArchiveUrl.hpp"
#include "resolver/jvm/JvmId.hpp"

namespace resolver::jvm {

struct JvmIndexEntry {
  std::string distribution;
  std::string version;
  ArchiveUrl archive;

  bool operator==(const JvmIndexEntry&) const = default;
};

class JvmIndex {
 public:
  using Versions = std::map<std::string, std::string>;  // version -> archive address

  explicit JvmIndex(std::map<std::string, Versions> distributions) : distributions_(std::move(distributions)) {}

  // Reads the index's JSON text: an object from distribution name to an object from version to archive
  // address. Entries of another shape are skipped; a text that is not such an object fails with
  // JvmIndexError naming `source`.
  static JvmIndex parse(std::string_view json, const std::string& source);

  // The entry of an id: the version named exactly, else the highest version (in version order) of those that
  // are the id's version or start with it and a ".". Fails with JvmNotFoundError naming the id and the
  // closest distributions or versions the index knows.
  JvmIndexEntry find(const JvmId& id) const;

  const std::map<std::string, Versions>& distributions() const { return distributions_; }

 private:
  std::map<std::string, Versions> distributions_;
};

}  // namespace resolver::jvm
