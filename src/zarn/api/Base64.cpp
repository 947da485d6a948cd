/*
 * Converts between bytes and Base64 text, taking three bytes or four characters at a time through
 * a 24-bit group. Encoding pads a short final group, and decoding drops the bytes that the padding
 * stands for.
 */
#include "zarn/api/Base64.hpp"

#include <array>

namespace zarn::api::Base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> decodingTable() {
  std::array<int, 256> table{};
  // Marks every character as invalid first, since 0 is the value of "A".
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr auto kValues = decodingTable();

}  // namespace

std::string encode(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes 4D 61 6E form 0x4D616E, whose six-bit parts 19, 22, 5 and 46 give "TWFu".
    const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The second byte is read only if it exists. A lone 4D gives parts 19 and 16, hence "TQ==".
    const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::vector<std::uint8_t> decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    throw DecodingError("Base64 text of a length that is not a multiple of 4: " + std::to_string(text.size()));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      int value = kValues[c];
      // Padding counts as zero bits to keep the group aligned. Elsewhere "=" has no table value
      // and fails, as does any character after padding, such as the "C" in "AB=C".
      if (c == '=' && last && k >= 2) {
        ++padding;
        value = 0;
      } else if (value < 0 || padding > 0) {
        throw DecodingError("Illegal base64 character at index " + std::to_string(i + k));
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // "TWE=" gives the group 0x4D6100 and one padding character, so 4D and 61 are kept and the
    // third byte is dropped.
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

}  // namespace zarn::api::Base64
