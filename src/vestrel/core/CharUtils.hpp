#pragma once
// Escaping of JSON string content into a CharBuilder. The text is UTF-8; the escapes follow its UTF-16 code
// units: a character outside the Basic Multilingual Plane escapes as its two surrogates. Invalid UTF-8 is
// written as U+FFFD, so that rendered text is always valid UTF-8.

#include <cstddef>
#include <string_view>

#include "vestrel/core/CharBuilder.hpp"

namespace vestrel::core::CharUtils {

// Whether an ASCII code unit must be escaped in a JSON string.
inline bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The escape of one ASCII code unit that needsEscape: the short forms \" \\ \b \f \n \r \t, else \u00xx.
void escapeSingleChar(CharBuilder& sb, unsigned char c);

// A backslash, u and the four lower-case hexadecimal digits of one UTF-16 code unit.
void escapeSingleCharUnicodeEscape(CharBuilder& sb, char16_t unit);

// Escapes the character at text[i] as \u escapes of its UTF-16 code units; returns the index after it.
std::size_t appendEscapedChar(CharBuilder& sb, std::string_view text, std::size_t i);

// Copies the run from text[i] up to the first ASCII code unit that needs an escape, non-ASCII characters
// included; returns the index where the run ends.
std::size_t appendSimpleStringSection(CharBuilder& sb, std::string_view text, std::size_t i);

// Copies the run from text[i] up to the first code unit that needs an escape or is not ASCII; returns the
// index where the run ends.
std::size_t appendSimpleStringSectionNoUnicode(CharBuilder& sb, std::string_view text, std::size_t i);

}  // namespace vestrel::core::CharUtils
