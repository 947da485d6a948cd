/*
 * Reads a version listing from XML text. A root other than metadata is an error, but missing inner
 * elements are not: pugixml gives null nodes with empty text, so the release or the list just
 * stays empty.
 */
#include "resolver/Metadata.hpp"

#include <pugixml.hpp>

#include "resolver/Cache.hpp"
#include "resolver/Xml.hpp"

namespace resolver {

namespace {
}  // namespace

VersionListing parseMetadata(std::string_view text, const std::string& source) {
  pugi::xml_document doc;
  xml::parse(doc, text, "metadata " + source);
  pugi::xml_node metadata = doc.child("metadata");
  if (!metadata) throw ResolutionError("Malformed metadata " + source + ": no <metadata> element");
  VersionListing listing;
  pugi::xml_node versioning = metadata.child("versioning");
  listing.release = xml::trim(versioning.child("release").text().get());
  for (pugi::xml_node v : versioning.child("versions").children("version")) {
    std::string s = xml::trim(v.text().get());
    if (!s.empty()) listing.versions.push_back(s);
  }
  return listing;
}

}  // namespace resolver
