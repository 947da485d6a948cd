#include "resolver/jvm/SystemJava.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Environment.hpp"
#include "platform/Errors.hpp"
#include "platform/Process.hpp"
#include "platform/Text.hpp"

namespace resolver::jvm {

std::optional<std::string> javaHomeFromSettings(std::string_view output) {
  static constexpr std::string_view key = "java.home = ";
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line.substr(first, key.size()) == key) {
      std::string_view value = line.substr(first + key.size());
      if (!value.empty()) return std::string(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> javaOnSearchPath() {
  // As the C library's spawn looks a program up.
  const std::string path = platform::env::get("PATH").value_or("/bin:/usr/bin");
  for (std::string_view folder : platform::text::split(path, ':')) {
    std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : std::string(folder)) / "java";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> systemJavaHome() {
  if (auto home = platform::env::get("JAVA_HOME"); home && !home->empty()) return home;
  platform::ProcessSpec spec;
  spec.argv = {"java", "-XshowSettings:properties", "-version"};
  spec.in = platform::Redirect::discard();
  spec.out = platform::Redirect::discard();
  spec.err = platform::Redirect::pipe();
  try {
    platform::Process java = platform::Process::start(spec);
    std::string settings = platform::readAllFd(java.stderrFd());
    java.waitFor();
    return javaHomeFromSettings(settings);
  } catch (const platform::IOError&) {
    return std::nullopt;  // no java program to ask
  }
}

}  // namespace resolver::jvm
