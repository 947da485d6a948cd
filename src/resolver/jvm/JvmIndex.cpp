/*
 * Reads the index's JSON into nested maps and answers lookups by exact version or by version
 * prefix. Parsing keeps archive addresses as plain text; a lookup interprets only the address it
 * has chosen, so an unsupported one fails when it is picked, not when the index is loaded. Failed
 * lookups end in one of two helpers that do not return and that build the message with its
 * suggestions.
 */
#include "resolver/jvm/JvmIndex.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "platform/Text.hpp"
#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/Version.hpp"

namespace resolver::jvm {

namespace {

constexpr std::size_t kSuggestions = 3;

// Levenshtein distance in a single row: before row[j] is updated it holds the value for one
// character fewer of a, and diagonal holds the value for one fewer of both. "zul" to "zulu" gives
// 1; case counts, so "Zulu" to "zulu" is also 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Names and versions of the index, as a message lists them.
std::string joinedList(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += platform::text::printable(item);
  }
  return out;
}

// The "." after the prefix keeps release lines apart: "17" matches "17.0.2" but neither "170" nor
// "17-ea".
bool versionMatches(const std::string& candidate, const std::string& wanted) {
  return candidate == wanted ||
         (candidate.size() > wanted.size() && candidate.compare(0, wanted.size(), wanted) == 0 &&
          candidate[wanted.size()] == '.');
}

std::vector<std::string> sortedVersions(const JvmIndex::Versions& versions) {
  std::vector<std::string> out;
  for (const auto& entry : versions) out.push_back(entry.first);
  // The map gives its keys in text order, where "11" stands before "8", so they are sorted again
  // as versions.
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string& a, const std::string& b) { return resolver::compareVersions(a, b) < 0; });
  return out;
}

[[noreturn]] void unknownDistribution(const JvmId& id, const std::map<std::string, JvmIndex::Versions>& all) {
  std::vector<std::string> names;
  for (const auto& entry : all) names.push_back(entry.first);
  std::vector<std::string> closest = names;
  // Works on a copy, so that names keeps the map's order for the full list. The stable sort leaves
  // names at equal distance in alphabetical order.
  std::stable_sort(closest.begin(), closest.end(), [&](const std::string& a, const std::string& b) {
    return editDistance(id.distribution, a) < editDistance(id.distribution, b);
  });
  if (closest.size() > kSuggestions) closest.resize(kSuggestions);
  std::string message = "No JVM found for id \"" + platform::text::printable(id.toString()) +
                        "\": the JVM index has no distribution \"" + platform::text::printable(id.distribution) + "\"";
  if (names.empty()) {
    message += " (the index is empty)";
  } else {
    message += "; closest: " + joinedList(closest) + " (all distributions: " + joinedList(names) + ")";
  }
  throw JvmNotFoundError(message);
}

[[noreturn]] void unknownVersion(const JvmId& id, const JvmIndex::Versions& versions,
                                 const std::map<std::string, JvmIndex::Versions>& all) {
  std::vector<std::string> sorted = sortedVersions(versions);
  // The nearest known versions on either side of the one asked for.
  std::vector<std::string> closest;
  auto above = std::find_if(sorted.begin(), sorted.end(),
                            [&](const std::string& v) { return resolver::compareVersions(v, id.version) > 0; });
  // The version just before the first higher one is the nearest below. For "18" among "17.0.2" and
  // "21.0.1" both are suggested; past either end of the list, only one is.
  if (above != sorted.begin()) closest.push_back(*std::prev(above));
  if (above != sorted.end()) closest.push_back(*above);
  // The release lines (first version component) give the overview.
  std::vector<std::string> lines;
  std::set<std::string> seen;
  for (const auto& v : sorted) {
    // "17.0.2" and "17.0.9" both give "17", which is listed once; a version without a separator is
    // its own line.
    std::string line = v.substr(0, v.find_first_of(".-+_"));
    if (seen.insert(line).second) lines.push_back(line);
  }
  const std::string distribution = platform::text::printable(id.distribution);
  std::string message = "No JVM found for id \"" + platform::text::printable(id.toString()) + "\": " + distribution +
                        " has no version " + platform::text::printable(id.version);
  if (sorted.empty()) {
    message += " (it lists no versions)";
  } else {
    message += "; closest: " + joinedList(closest) + " (" + distribution + " versions: " + joinedList(lines) + ")";
  }
  // A distribution written alone reads as a version of the default distribution.
  if (all.count(id.version)) {
    // The id "zulu" is read as version "zulu" of "temurin" and ends up here, where the message
    // suggests "zulu:<version>".
    const std::string name = platform::text::printable(id.version);
    message += "; to choose the distribution " + name + ", write " + name + ":<version>";
  }
  throw JvmNotFoundError(message);
}

}  // namespace

JvmIndex JvmIndex::parse(std::string_view json, const std::string& source) {
  nlohmann::json root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error comes back as a discarded value, so it can be reported
  // together with the source.
  if (root.is_discarded()) throw JvmIndexError("The JVM index " + source + " is not valid JSON");
  if (!root.is_object()) throw JvmIndexError("The JVM index " + source + " is not a JSON object");
  std::map<std::string, Versions> distributions;
  for (const auto& [name, versions] : root.items()) {
    if (!versions.is_object()) continue;
    // Recorded even if no version follows, so that a lookup reports a missing version, not an
    // unknown distribution.
    Versions& out = distributions[name];
    for (const auto& [version, url] : versions.items()) {
      if (url.is_string()) out.emplace(version, url.get<std::string>());
    }
  }
  return JvmIndex(std::move(distributions));
}

JvmIndexEntry JvmIndex::find(const JvmId& id) const {
  auto distribution = distributions_.find(id.distribution);
  if (distribution == distributions_.end()) unknownDistribution(id, distributions_);
  const Versions& versions = distribution->second;
  auto exact = versions.find(id.version);
  std::optional<std::string> best;
  if (exact != versions.end()) {
    best = exact->first;
  } else {
    // Matches come in text order, so each is compared with the best so far: for "17", "17.0.10"
    // comes first and stays when "17.0.9" follows.
    for (const auto& entry : versions) {
      if (versionMatches(entry.first, id.version) && (!best || resolver::compareVersions(entry.first, *best) > 0)) {
        best = entry.first;
      }
    }
  }
  // unknownVersion does not return, so below this line best holds a key of versions.
  if (!best) unknownVersion(id, versions, distributions_);
  return {id.distribution, *best, ArchiveUrl::parse(versions.at(*best))};
}

}  // namespace resolver::jvm
