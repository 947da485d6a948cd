#pragma once
// Escaping of a string into the renderer's element buffer.

#include <string_view>

#include "vestrel/core/CharBuilder.hpp"

namespace tolvo::RenderUtils {

// Appends the text escaped for a JSON string: \" \\ \b \f \n \r \t, \u00xx for other code units below 0x20,
// and with escapeUnicode a \uxxxx per UTF-16 code unit from 0x80 up. wrapQuotes adds the surrounding quotes.
void escapeChar(vestrel::core::CharBuilder& sb, std::string_view text, bool escapeUnicode, bool wrapQuotes);

}  // namespace tolvo::RenderUtils
