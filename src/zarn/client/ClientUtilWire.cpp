// The byte-exact writers of the initialisation message and the selection of the forwarded properties.

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/Console.hpp"
#include "platform/Properties.hpp"
#include "platform/Utf16.hpp"
#include "zarn/client/ClientUtil.hpp"

namespace zarn::client {

void BufferedFdSink::flush() {
  platform::console::writeAll(fd_, buffer_);
  buffer_.clear();
}

namespace {

// Host facts and runtime settings of the launcher itself; the engine has its own.
constexpr std::array<std::string_view, 9> kNotForwardedFirstParts = {"path", "line",  "native", "sun", "os",
                                                                      "java", "file", "jdk",    "user"};

bool isForwarded(std::string_view key) {
  std::string_view firstPart = key.substr(0, key.find('.'));
  return std::find(kNotForwardedFirstParts.begin(), kNotForwardedFirstParts.end(), firstPart) ==
         kNotForwardedFirstParts.end();
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void writeBytes(OutputSink& out, std::string_view bytes) {
  ClientUtil::writeInt(out, static_cast<std::int32_t>(bytes.size()));
  out.write(bytes.data(), bytes.size());
}

}  // namespace

void ClientUtil::writeInt(OutputSink& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                         static_cast<char>(bits)};
  out.write(bytes, sizeof bytes);
}

// The daemon decodes texts as UTF-8, so a text from the operating system that is not valid UTF-8 goes out
// with U+FFFD in place of its invalid bytes (the count is of the bytes actually sent).
void ClientUtil::writeString(OutputSink& out, const std::optional<std::string>& text) {
  if (!text) {
    writeInt(out, -1);
  } else if (isAscii(*text)) {
    writeBytes(out, *text);
  } else {
    writeBytes(out, platform::utf16::sanitize(*text));
  }
}

void ClientUtil::writeArgs(const std::vector<std::string>& args, OutputSink& out) {
  writeInt(out, static_cast<std::int32_t>(args.size()));
  for (const auto& arg : args) writeString(out, arg);
}

void ClientUtil::writeMap(const std::map<std::string, std::string>& map, OutputSink& out) {
  writeInt(out, static_cast<std::int32_t>(map.size()));
  for (const auto& [key, value] : map) {
    writeString(out, key);
    writeString(out, value);
  }
}

std::map<std::string, std::string> ClientUtil::getUserSetProperties() {
  std::map<std::string, std::string> forwarded;
  // Filtered by key before the values are taken: the host facts that are not forwarded are not computed.
  for (auto& [key, value] : platform::properties::snapshot([](const std::string& key) { return isForwarded(key); })) {
    forwarded.emplace(std::move(key), std::move(value));
  }
  return forwarded;
}

}  // namespace zarn::client
