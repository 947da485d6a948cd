/*
 * Changes environment variables and properties while remembering what each held before, and the
 * destructor writes the remembered values back through the same helpers. A name that was absent is
 * remembered as nullopt and removed again. The state is process-wide, so an instance must live as
 * long as the code that relies on it, and no other thread should read the environment meanwhile.
 */
#pragma once
// Sets or unsets environment variables and process properties for one test and puts them back afterwards.

#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/Properties.hpp"

namespace jvmtest {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::optional<std::string>& value) {
    // Just the first change saves: going from "0" to "1" to "2" must restore "0".
    if (!savedEnv_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The value is copied because a later setenv may invalidate getenv's pointer.
      savedEnv_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    apply(name, value);
  }

  void setProperty(const std::string& key, const std::optional<std::string>& value) {
    if (!savedProperties_.count(key)) savedProperties_[key] = platform::properties::get(key);
    applyProperty(key, value);
  }

  ~ScopedEnv() {
    for (const auto& [name, value] : savedEnv_) apply(name, value);
    for (const auto& [key, value] : savedProperties_) applyProperty(key, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  static void applyProperty(const std::string& key, const std::optional<std::string>& value) {
    if (value) {
      platform::properties::set(key, *value);
    } else {
      platform::properties::remove(key);
    }
  }

  std::map<std::string, std::optional<std::string>> savedEnv_;
  std::map<std::string, std::optional<std::string>> savedProperties_;
};

}  // namespace jvmtest
