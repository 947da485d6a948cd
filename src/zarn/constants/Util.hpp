#pragma once
// Shared helpers of the client side: facts about the host (each computed once per process), and the
// build-header reader with its error format and the variable interpolation of settings.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace zarn::constants {

struct Util {
  // --- host facts (Util.cpp)
  // True when standard input and standard output are both terminals.
  static bool hasConsole();
  // The operating-system name (the process property os.name), lower-cased.
  static const std::string& lowerCaseOsName();
  static bool isWindows();
  static bool isLinux();

  // --- build header (BuildHeader.cpp)
  // The header text of a build file: a ".yaml" file whole, else its leading "//| " lines. The file is read
  // as UTF-8: each invalid byte sequence becomes U+FFFD, so the header is always valid UTF-8.
  static std::string readBuildHeader(const std::filesystem::path& path, const std::string& fileName,
                                     bool allowAnyFileName);
  // The same for the content of a file whose own name (the last part of its path) is given.
  static std::string buildHeaderOf(const std::string& content, const std::string& ownName,
                                   const std::string& fileName, bool allowAnyFileName);
  // Raises a ZarnException pointing at line index + 1, column 1.
  [[noreturn]] static void throwBuildHeaderError(const std::string& fileName, int lineIndex, const std::string& line,
                                                 const std::string& message);
  // "[error] file:line:col", the line, the pointer and the message, each ended by a line feed.
  static std::string formatError(const std::string& fileName, int line, int column, const std::string& lineText,
                                 const std::string& message, const std::function<std::string(const std::string&)>& highlight);
  // The same without the first line's "[error] " prefix, with a pointer of the given length.
  static std::string formatError(const std::string& fileName, int line, int column, const std::string& lineText,
                                 const std::string& message, int pointerLength,
                                 const std::function<std::string(const std::string&)>& highlight);
  // Replaces ${NAME} and $NAME references with the variables' values; $$ and ${$} give "$".
  static std::string interpolateEnvVars(const std::string& text, const std::map<std::string, std::string>& variables);
};

}  // namespace zarn::constants
