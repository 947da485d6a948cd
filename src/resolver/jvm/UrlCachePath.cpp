#include "resolver/jvm/UrlCachePath.hpp"

#include <string>

namespace resolver::jvm {

// Interim: the download cache's own naming replaces this once it is in the tree.
std::filesystem::path urlCachePath(std::string_view url) {
  static const std::string_view escaped = " %$&+,:;=?@<>#";
  std::size_t scheme = url.find("://");
  std::string out;
  if (scheme != std::string_view::npos) {
    out = std::string(url.substr(0, scheme)) + "/";
    url = url.substr(scheme + 3);
  }
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : url) {
    if (c > 127 || escaped.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace resolver::jvm
