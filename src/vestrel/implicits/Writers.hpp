#pragma once
// The writers of the catalogue's primitive and standard types, and writers of arrays.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Utf16.hpp"
#include "vestrel/ReaderWriter.hpp"
#include "vestrel/implicits/Readers.hpp"

namespace vestrel::implicits {

// Numbers; integers beyond 2^53, which a double cannot hold exactly, as decimal text.
template <typename T>
class NumberWriter final : public Writer<T>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::any write(core::Visitor& out, const T& value) const override {
    if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
      constexpr std::int64_t exact = std::int64_t{1} << 53;
      if (value > exact || value < -exact) return out.visitString(std::to_string(value), -1);
    }
    return out.visitFloat64(static_cast<double>(value), -1);
  }
};

class BooleanWriter final : public Writer<bool>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::any write(core::Visitor& out, const bool& value) const override {
    return value ? out.visitTrue(-1) : out.visitFalse(-1);
  }
};

// The empty value as an empty object.
class UnitWriter final : public Writer<std::monostate>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::any write(core::Visitor& out, const std::monostate&) const override {
    return out.visitObject(0, true, -1)->visitEnd(-1);
  }
};

// One UTF-16 code unit as a one-character text (an unpaired surrogate becomes U+FFFD).
class CharWriter final : public Writer<char16_t>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::any write(core::Visitor& out, const char16_t& value) const override {
    return out.visitString(platform::utf16::toUtf8(std::u16string(1, value)), -1);
  }
};

// A type written as its text, which can also serve as an object key.
template <typename T>
class SimpleMapKeyWriter : public Writer<T>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::any write(core::Visitor& out, const T& value) const override {
    if constexpr (std::is_same_v<T, std::string>) {
      return out.visitString(std::string_view(value), -1);
    } else {
      return out.visitString(std::string_view(value.toString()), -1);
    }
  }
};

template <typename T>
class ArrayWriter final : public Writer<std::vector<T>> {
 public:
  explicit ArrayWriter(std::shared_ptr<Writer<T>> element) : element_(std::move(element)) {}
  std::any write(core::Visitor& out, const std::vector<T>& items) const override {
    auto ctx = out.visitArray(static_cast<int>(items.size()), -1);
    for (const auto& item : items) ctx->visitValue(element_->write(ctx->subVisitor(), item), -1);
    return ctx->visitEnd(-1);
  }

 private:
  std::shared_ptr<Writer<T>> element_;
};

}  // namespace vestrel::implicits
