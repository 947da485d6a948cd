#pragma once
// The process environment.

#include <map>
#include <optional>
#include <string>

namespace platform::env {

// The value of a variable, or none when it is unset (an empty value is a value).
std::optional<std::string> get(const std::string& name);

// Every variable of the process, by name.
std::map<std::string, std::string> all();

}  // namespace platform::env
