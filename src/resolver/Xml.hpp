#pragma once
// What the readers of POMs, metadata and Maven settings share: parsing with a clear error, and element texts.

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace resolver::xml {

// Parses the text; a malformed document fails with ResolutionError "Malformed <what>: <problem> at offset <n>".
void parse(pugi::xml_document& doc, std::string_view text, const std::string& what);

// The text without blanks, tabs and line ends around it.
std::string trim(std::string_view text);

// The trimmed text of the named child element (empty when there is none).
std::string childText(const pugi::xml_node& node, const char* name);

}  // namespace resolver::xml
