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

// Whether the text is well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF), as a
// Java program reads its arguments and variables without replacing anything.
bool isUtf8(std::string_view text);

// The text as a message shows it: UTF-8 characters as they are, and as \xNN (upper-case hexadecimal) every
// byte of a control character (C0, DEL, C1) and every byte that is not part of a UTF-8 character; a
// backslash is shown as \\. So a name from outside cannot act on the terminal, and one that is not UTF-8
// shows the bytes it is made of: the folder $'caf\xe9' is shown as caf\xE9.
std::string escapeForDisplay(std::string_view text);

}  // namespace platform::text
