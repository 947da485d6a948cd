#include "resolver/Metadata.hpp"

#include <pugixml.hpp>

#include "resolver/Cache.hpp"

namespace resolver {

namespace {
std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}
}  // namespace

VersionListing parseMetadata(std::string_view text, const std::string& source) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed)
    throw ResolutionError("Malformed metadata " + source + ": " + parsed.description() + " at offset " +
                          std::to_string(parsed.offset));
  pugi::xml_node metadata = doc.child("metadata");
  if (!metadata) throw ResolutionError("Malformed metadata " + source + ": no <metadata> element");
  VersionListing listing;
  pugi::xml_node versioning = metadata.child("versioning");
  listing.release = trim(versioning.child("release").text().get());
  for (pugi::xml_node v : versioning.child("versions").children("version")) {
    std::string s = trim(v.text().get());
    if (!s.empty()) listing.versions.push_back(s);
  }
  return listing;
}

}  // namespace resolver
