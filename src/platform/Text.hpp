#pragma once
// Small text helpers shared by the packages.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Every piece between separators, empty ones included: "a::b" gives "a", "", "b"; "" gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);

// A text of random lower-case hexadecimal digits, for unique temporary names.
std::string randomHex(std::size_t digits);

// A text from outside (a server's answer, an index, a POM, a file name) as it may be printed or logged: every
// byte of a control character (C0, DEL, C1) and of an invalid UTF-8 sequence written \xNN, so that it can
// neither move the cursor nor retitle the terminal. Other characters stay; escaping twice changes nothing.
// With keepLineFeeds, line feeds stay too: for a message whose own lines hold such texts.
std::string printable(std::string_view text, bool keepLineFeeds = false);

// Whether the text is well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF), as a
// Java program reads its arguments and variables without replacing anything.
bool isUtf8(std::string_view text);

// The length of the longest start of the text that is well-formed UTF-8, as isUtf8 has it.
std::size_t validUtf8Prefix(std::string_view text);

}  // namespace platform::text
