// The argument lines of a dot file such as .zarn-opts.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/Descriptor.hpp"
#include "platform/Errors.hpp"
#include "platform/Text.hpp"
#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/client/ClientUtil.hpp"
#include "zarn/constants/Util.hpp"

namespace zarn::client {

namespace {

// A file of a few options; a longer one is no such file (a link to /dev/zero, say) and fails.
constexpr std::size_t kOptsFileLimit = 1 << 20;

// The readable UTF-8 prefix of a file: nothing when there is no such file, and only the bytes before the
// first read error or invalid byte sequence otherwise, as if the file ended there. A file that is there but
// cannot be opened fails with an IOError that names it, so that its settings are never replaced by the
// defaults without a word. A named pipe is not waited for. A file longer than kOptsFileLimit fails with an
// IOError that names it.
std::string readValidPrefix(const std::filesystem::path& path) {
  std::string content;
  const platform::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return content;
    platform::throwErrno(path.string());
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > kOptsFileLimit) {
      throw platform::IOError(path.string() + ": the file is larger than the limit of " +
                              std::to_string(kOptsFileLimit) + " bytes");
    }
  }
  content.resize(platform::text::validUtf8Prefix(content));
  return content;
}

// Line terminators: "\r\n", "\n", "\r", U+2028, U+2029 and U+0085. Gives the length of the terminator at i,
// or 0.
std::size_t terminatorAt(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
  if (c == '\n') return 1;
  const std::string_view rest = text.substr(i);
  if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") return 3;
  if (rest.substr(0, 2) == "\xC2\x85") return 2;
  return 0;
}

// Blank or a comment once whitespace and control characters (everything up to U+0020) are trimmed.
bool isSkipped(std::string_view line) {
  std::size_t start = 0;
  std::size_t end = line.size();
  while (start < end && static_cast<unsigned char>(line[start]) <= ' ') ++start;
  while (end > start && static_cast<unsigned char>(line[end - 1]) <= ' ') --end;
  return start == end || line[start] == '#';
}

}  // namespace

std::vector<std::string> ClientUtil::readOptsFileLines(const std::filesystem::path& path,
                                                       const std::map<std::string, std::string>& variables) {
  const std::string content = readValidPrefix(path);
  const std::string_view text = content;
  std::vector<std::string> words;
  std::size_t lineNumber = 0;
  const auto take = [&](std::string_view line) {
    ++lineNumber;
    if (isSkipped(line)) return;
    // An argument ends at its first NUL on its way to a process: the word would be cut without a word said.
    if (line.find('\0') != std::string_view::npos) {
      throw api::daemon::ZarnException("Invalid line " + std::to_string(lineNumber) + " of " +
                                       path.filename().string() +
                                       ": it holds a NUL character, which no argument can carry");
    }
    words.push_back(constants::Util::interpolateEnvVars(std::string(line), variables));
  };
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t n = terminatorAt(text, i)) {
      take(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) take(text.substr(start));
  return words;
}

}  // namespace zarn::client
