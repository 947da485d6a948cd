/*
 * Escapes a string in one pass, copying runs of ordinary characters in bulk and handling the
 * others singly.
 */
#include "tolvo/RenderUtils.hpp"

#include "vestrel/core/CharUtils.hpp"

namespace tolvo::RenderUtils {

namespace CharUtils = vestrel::core::CharUtils;

void escapeChar(vestrel::core::CharBuilder& sb, std::string_view text, bool escapeUnicode, bool wrapQuotes) {
  if (wrapQuotes) sb.append('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // UTF-8 lead and continuation bytes are 0x80 or more, so they skip this test and go to the
    // branches below.
    if (c < 0x80 && CharUtils::needsEscape(c)) {
      CharUtils::escapeSingleChar(sb, c);
      ++i;
    } else if (!escapeUnicode) {
      i = CharUtils::appendSimpleStringSection(sb, text, i);
    } else if (c >= 0x80) {
      i = CharUtils::appendEscapedChar(sb, text, i);
    } else {
      i = CharUtils::appendSimpleStringSectionNoUnicode(sb, text, i);
    }
  }
  if (wrapQuotes) sb.append('"');
}

}  // namespace tolvo::RenderUtils
