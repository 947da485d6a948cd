/*
 * Splits an archive address into its type and the address to download. A type written before the
 * scheme decides; without one, the end of the file name does, and an address that yields neither
 * fails with ArchiveError.
 */
#include "resolver/jvm/ArchiveUrl.hpp"

#include <array>
#include <optional>
#include <utility>

#include "platform/Text.hpp"
#include "resolver/Url.hpp"
#include "resolver/jvm/JvmErrors.hpp"

namespace resolver::jvm {

namespace {

// Read in both directions, by typeOfPrefix and archiveTypeName, so each type should keep a single
// name here.
constexpr std::array<std::pair<std::string_view, ArchiveType>, 5> kPrefixes{{
    {"tgz", ArchiveType::Tgz},
    {"txz", ArchiveType::Txz},
    {"tbz2", ArchiveType::Tbz2},
    {"tar", ArchiveType::Tar},
    {"zip", ArchiveType::Zip},
}};

constexpr std::array<std::pair<std::string_view, ArchiveType>, 8> kSuffixes{{
    {".tar.gz", ArchiveType::Tgz},
    {".tgz", ArchiveType::Tgz},
    {".tar.xz", ArchiveType::Txz},
    {".txz", ArchiveType::Txz},
    {".tar.bz2", ArchiveType::Tbz2},
    {".tbz2", ArchiveType::Tbz2},
    {".tar", ArchiveType::Tar},
    {".zip", ArchiveType::Zip},
}};

std::optional<ArchiveType> typeOfPrefix(std::string_view prefix) {
  for (const auto& [name, type] : kPrefixes) {
    if (name == prefix) return type;
  }
  return std::nullopt;
}

std::optional<ArchiveType> typeOfFileName(std::string_view url) {
  // The file name ends before any query or fragment.
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  // No suffix in the table ends with another, so their order does not matter. Case does: ".ZIP" is
  // not matched.
  for (const auto& [suffix, type] : kSuffixes) {
    if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix) return type;
  }
  return std::nullopt;
}

}  // namespace

ArchiveUrl ArchiveUrl::parse(std::string_view text) {
  std::size_t scheme = text.find("://");
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos && scheme != std::string_view::npos && plus < scheme) {
    std::string_view prefix = text.substr(0, plus);
    if (auto type = typeOfPrefix(prefix)) return {*type, std::string(text.substr(plus + 1))};
    throw ArchiveError("Unsupported archive type \"" + platform::text::printable(prefix) + "\" in " +
                       platform::text::printable(resolver::withoutCredentials(text)));
  }
  if (auto type = typeOfFileName(text)) return {*type, std::string(text)};
  throw ArchiveError("Unsupported archive type of " + platform::text::printable(resolver::withoutCredentials(text)));
}

std::string_view archiveTypeName(ArchiveType type) {
  for (const auto& [name, t] : kPrefixes) {
    if (t == type) return name;
  }
  return "?";
}

}  // namespace resolver::jvm
