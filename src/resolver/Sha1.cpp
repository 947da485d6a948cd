/*
 * Hashes bytes that arrive in pieces of whatever size and reads the digest out of a checksum file.
 * Whole 64-byte blocks are folded into five state words as they come, and an incomplete tail waits
 * in a buffer for the next call. Finishing pads through the same update path, so it changes the
 * state and can be done once per object.
 */
#include "resolver/Sha1.hpp"

#include <cctype>
#include <cstring>

namespace resolver {

namespace {
// n must lie between 1 and 31, since a shift by 32 is undefined.
std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
}  // namespace

Sha1::Sha1() : h_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

// Reads exactly 64 bytes at p as big-endian words, whatever the byte order of the machine.
void Sha1::block(const std::uint8_t* p) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i)
    w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) | (std::uint32_t(p[4 * i + 2]) << 8) |
           std::uint32_t(p[4 * i + 3]);
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
    else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
    else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
    else f = b ^ c ^ d, k = 0xCA62C1D6u;
    std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d, d = c, c = rotl(b, 30), b = a, a = t;
  }
  h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e;
}

void Sha1::update(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  length_ += size;
  if (buffered_ > 0) {
    std::size_t take = std::min(size, 64 - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take, p += take, size -= take;
    if (buffered_ == 64) block(buffer_.data()), buffered_ = 0;
  }
  while (size >= 64) block(p), p += 64, size -= 64;
  // Bytes left here always find the buffer empty: a top-up that did not fill it used up the input.
  // With 10 bytes buffered, 100 more give 54 to complete a block and leave 46 for the buffer.
  if (size > 0) std::memcpy(buffer_.data(), p, size), buffered_ = size;
}

std::string Sha1::hexDigest() {
  // Taken before the padding, because update also counts the padding bytes in length_.
  std::uint64_t bits = length_ * 8;
  std::uint8_t pad = 0x80;
  update(&pad, 1);
  std::uint8_t zero = 0;
  while (buffered_ != 56) update(&zero, 1);
  std::uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = std::uint8_t(bits >> (56 - 8 * i));
  // These 8 bytes bring the buffer from 56 to 64, which hashes the last block.
  update(len, 8);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::uint32_t v : h_)
    for (int s = 28; s >= 0; s -= 4) out += hex[(v >> s) & 15];
  return out;
}

std::optional<std::string> parseSha1File(std::string_view content) {
  std::size_t i = 0;
  while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i]))) ++i;
  std::string word;
  while (i < content.size() && !std::isspace(static_cast<unsigned char>(content[i]))) word += content[i++];
  if (word.size() != 40) return std::nullopt;
  for (char& c : word) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

}  // namespace resolver
