/*
 * Wraps pugixml for the XML readers, turning parse failures into ResolutionError and trimming the
 * text of elements.
 */
#include "resolver/Xml.hpp"

#include "resolver/Cache.hpp"

namespace resolver::xml {

void parse(pugi::xml_document& doc, std::string_view text, const std::string& what) {
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    throw ResolutionError("Malformed " + what + ": " + parsed.description() + " at offset " +
                          std::to_string(parsed.offset));
  }
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  // For " a b\n" this takes 3 characters from position 1, "a b"; inner blanks stay.
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

// pugixml gives a null node for a missing child, whose text is "".
std::string childText(const pugi::xml_node& node, const char* name) { return trim(node.child(name).text().get()); }

}  // namespace resolver::xml
