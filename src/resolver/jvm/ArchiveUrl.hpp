#pragma once
// The archive addresses of the JVM index: "tgz+https://host/jdk.tar.gz" names the archive's type before the
// URL it is downloaded from. An address without a type prefix takes the type from its file name.

#include <string>
#include <string_view>

namespace resolver::jvm {

enum class ArchiveType { Tgz, Txz, Tbz2, Tar, Zip };

struct ArchiveUrl {
  ArchiveType type;
  std::string url;  // the download address, without the type prefix

  bool operator==(const ArchiveUrl&) const = default;

  // Fails with ArchiveError "Unsupported archive type ..." for a prefix or file name of no known type.
  static ArchiveUrl parse(std::string_view text);
};

// "tgz", "txz", "tbz2", "tar" or "zip".
std::string_view archiveTypeName(ArchiveType type);

}  // namespace resolver::jvm
