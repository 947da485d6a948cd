#pragma once
// One-time values: built on first use, at most once even when several threads ask at the same moment
// (the others wait for the one build). A build that fails leaves the value unbuilt, so that the next use
// builds it again.

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/Errors.hpp"

namespace platform {

template <typename T>
class Lazy {
 public:
  explicit Lazy(std::function<T()> build) : build_(std::move(build)) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  // The value; a failure of the build propagates unchanged.
  const T& get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!value_) value_.emplace(build_());
    return *value_;
  }

 private:
  std::function<T()> build_;
  mutable std::mutex mutex_;
  mutable std::optional<T> value_;
};

// Like Lazy, but for the initialisation of a component: a failed build is a fatal error that wraps the
// recoverable failure behind it.
template <typename T>
class ComponentInit {
 public:
  ComponentInit(std::string component, std::function<T()> build)
      : component_(std::move(component)), build_(std::move(build)) {}
  ComponentInit(const ComponentInit&) = delete;
  ComponentInit& operator=(const ComponentInit&) = delete;

  const T& get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!value_) {
      try {
        value_.emplace(build_());
      } catch (const std::exception& e) {
        if (isFatal(e)) throw;
        std::throw_with_nested(FatalError("Initialisation of " + component_ + " failed"));
      }
    }
    return *value_;
  }

 private:
  std::string component_;
  std::function<T()> build_;
  mutable std::mutex mutex_;
  mutable std::optional<T> value_;
};

}  // namespace platform
