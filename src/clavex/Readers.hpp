#pragma once
// The value readers of the library. FlagRead, BooleanRead, IntRead and StringRead are shared single instances
// (X::instance()); OptionRead, SeqRead, MapRead and LeftoverRead wrap other simple readers and are built per
// signature with optionRead(...), seqRead(...), mapRead(...) and leftoverRead(...).
//
// Readers of one value use the last token, so a later occurrence overrides an earlier one; readers of many
// values read every token alone with their element reader, and the first error ends the reading.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clavex/Either.hpp"
#include "clavex/FieldValues.hpp"
#include "clavex/TokensReader.hpp"

namespace clavex {

// A switch: the invocation stage sets its Flag when the switch was given at least once.
class FlagRead final : public TokensReader::Flag {
 public:
  static const std::shared_ptr<const FlagRead>& instance();
};

// "true" or "false" in any letter case; anything else fails with an illegal-argument error
// (std::invalid_argument) whose message is: For input string: "<text>".
class BooleanRead final : public SimpleReader<bool> {
 public:
  static const std::shared_ptr<const BooleanRead>& instance();
  std::string shortName() const override { return "bool"; }
  Either<bool> readTyped(const std::vector<std::string>& tokens) const override;
};

// A decimal signed 32-bit integer: an optional sign and at least one decimal digit, nothing else. Anything
// else fails with a number-format error (platform::NumberFormatError): For input string: "<text>".
class IntRead final : public SimpleReader<std::int32_t> {
 public:
  static const std::shared_ptr<const IntRead>& instance();
  std::string shortName() const override { return "int"; }
  Either<std::int32_t> readTyped(const std::vector<std::string>& tokens) const override;
};

// The last text, unchanged.
class StringRead final : public SimpleReader<std::string> {
 public:
  static const std::shared_ptr<const StringRead>& instance();
  std::string shortName() const override { return "str"; }
  Either<std::string> readTyped(const std::vector<std::string>& tokens) const override;
};

// Absent for no token; otherwise the last token read by the element reader.
template <typename T>
class OptionRead final : public SimpleReader<std::optional<T>> {
 public:
  explicit OptionRead(std::shared_ptr<const SimpleReader<T>> element) : element_(std::move(element)) {}
  std::string shortName() const override { return element_->shortName(); }
  bool allowEmpty() const override { return true; }
  Either<std::optional<T>> readTyped(const std::vector<std::string>& tokens) const override {
    if (tokens.empty()) return right<std::optional<T>>(std::nullopt);
    Either<T> r = element_->readTyped({tokens.back()});
    if (isLeft(r)) return left<std::optional<T>>(std::get<0>(std::move(r)));
    return right<std::optional<T>>(std::optional<T>(std::get<1>(std::move(r))));
  }

 private:
  std::shared_ptr<const SimpleReader<T>> element_;
};

// Every token read alone by the element reader and added at the end of a collection C.
template <typename T, typename C = std::vector<T>>
class SeqRead final : public SimpleReader<C> {
 public:
  explicit SeqRead(std::shared_ptr<const SimpleReader<T>> element) : element_(std::move(element)) {}
  std::string shortName() const override { return element_->shortName(); }
  bool allowEmpty() const override { return true; }
  bool alwaysRepeatable() const override { return true; }
  Either<C> readTyped(const std::vector<std::string>& tokens) const override {
    C out;
    for (const std::string& token : tokens) {
      Either<T> r = element_->readTyped({token});
      if (isLeft(r)) return left<C>(std::get<0>(std::move(r)));
      out.push_back(std::get<1>(std::move(r)));
    }
    return right<C>(std::move(out));
  }

 private:
  std::shared_ptr<const SimpleReader<T>> element_;
};

// A k=v token split at its first "=" (either part may be empty; the value may hold more "=").
Either<std::pair<std::string, std::string>> splitKeyValue(const std::string& token);

// Each token split at its first "=", the parts read by the key and the value reader; a later pair replaces an
// earlier one with the same key.
template <typename K, typename V>
class MapRead final : public SimpleReader<std::map<K, V>> {
 public:
  MapRead(std::shared_ptr<const SimpleReader<K>> key, std::shared_ptr<const SimpleReader<V>> value)
      : key_(std::move(key)), value_(std::move(value)) {}
  std::string shortName() const override { return "k=v"; }
  bool allowEmpty() const override { return true; }
  bool alwaysRepeatable() const override { return true; }
  Either<std::map<K, V>> readTyped(const std::vector<std::string>& tokens) const override {
    using M = std::map<K, V>;
    M out;
    for (const std::string& token : tokens) {
      auto parts = splitKeyValue(token);
      if (isLeft(parts)) return left<M>(leftOf(parts));
      Either<K> k = key_->readTyped({rightOf(parts).first});
      if (isLeft(k)) return left<M>(leftOf(k));
      Either<V> v = value_->readTyped({rightOf(parts).second});
      if (isLeft(v)) return left<M>(leftOf(v));
      out.insert_or_assign(std::get<1>(std::move(k)), std::get<1>(std::move(v)));
    }
    return right<M>(std::move(out));
  }

 private:
  std::shared_ptr<const SimpleReader<K>> key_;
  std::shared_ptr<const SimpleReader<V>> value_;
};

// The tokens that grouping left over, each read alone by the element reader; the first failing token's error.
template <typename T>
class LeftoverRead final : public TokensReader::Leftover {
 public:
  using Value = clavex::Leftover<T>;

  explicit LeftoverRead(std::shared_ptr<const SimpleReader<T>> element) : element_(std::move(element)) {}
  std::string shortName() const override { return element_->shortName(); }

  Either<Value> readTyped(const std::vector<std::string>& tokens) const {
    Value out;
    for (const std::string& token : tokens) {
      Either<T> r = element_->readTyped({token});
      if (isLeft(r)) return left<Value>(std::get<0>(std::move(r)));
      out.value.push_back(std::get<1>(std::move(r)));
    }
    return right<Value>(std::move(out));
  }

  ReadResult read(const std::vector<std::string>& tokens) const override {
    Either<Value> r = readTyped(tokens);
    if (isLeft(r)) return left<std::any>(std::get<0>(std::move(r)));
    return right<std::any>(std::any(std::get<1>(std::move(r))));
  }

 private:
  std::shared_ptr<const SimpleReader<T>> element_;
};

// Factories that take the element type from the element reader (R::Value).
template <typename R>
auto optionRead(std::shared_ptr<const R> element) {
  using T = typename R::Value;
  return std::shared_ptr<const OptionRead<T>>(
      std::make_shared<const OptionRead<T>>(std::shared_ptr<const SimpleReader<T>>(std::move(element))));
}

template <typename R, typename C = std::vector<typename R::Value>>
auto seqRead(std::shared_ptr<const R> element) {
  using T = typename R::Value;
  return std::shared_ptr<const SeqRead<T, C>>(
      std::make_shared<const SeqRead<T, C>>(std::shared_ptr<const SimpleReader<T>>(std::move(element))));
}

template <typename RK, typename RV>
auto mapRead(std::shared_ptr<const RK> key, std::shared_ptr<const RV> value) {
  using K = typename RK::Value;
  using V = typename RV::Value;
  return std::shared_ptr<const MapRead<K, V>>(std::make_shared<const MapRead<K, V>>(
      std::shared_ptr<const SimpleReader<K>>(std::move(key)), std::shared_ptr<const SimpleReader<V>>(std::move(value))));
}

template <typename R>
auto leftoverRead(std::shared_ptr<const R> element) {
  using T = typename R::Value;
  return std::shared_ptr<const LeftoverRead<T>>(
      std::make_shared<const LeftoverRead<T>>(std::shared_ptr<const SimpleReader<T>>(std::move(element))));
}

}  // namespace clavex
