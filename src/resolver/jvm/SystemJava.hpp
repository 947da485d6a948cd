#pragma once
// The Java runtime already installed on the machine (the JVM id "system").

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace resolver::jvm {

// JAVA_HOME when it is set and not empty; else the java.home that the "java" program on the executable
// search path reports; none when there is neither.
std::optional<std::string> systemJavaHome();

// The "java" program that starting "java" runs: the first executable regular file of that name in the
// folders of PATH (an empty entry is the working directory; without PATH, /bin and /usr/bin), as given.
std::optional<std::filesystem::path> javaOnSearchPath();

// The value of the "java.home = " line that "java -XshowSettings:properties -version" prints, or none.
std::optional<std::string> javaHomeFromSettings(std::string_view output);

}  // namespace resolver::jvm
