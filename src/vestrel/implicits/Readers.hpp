/*
 * Turns visits into C++ values: a reader overrides the visit methods for the forms it accepts and
 * leaves the rest to SimpleReader. Results travel as std::any holding exactly the reader's value
 * type, because ArrayReader unpacks its elements with any_cast. Numeric types share one path, in
 * which NumericReader receives the visit and hands the double or text to fromDouble or fromText of
 * the concrete type. Input of the right form but with an unusable value ends in core::Abort.
 */
#pragma once
// The readers of the catalogue's primitive and standard types, and readers of arrays.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/Utf16.hpp"
#include "vestrel/ReaderWriter.hpp"
#include "vestrel/core/Abort.hpp"
#include "vestrel/core/NoOpVisitor.hpp"
#include "vestrel/implicits/StandardTypes.hpp"

namespace vestrel::implicits {

// A member of an API object's catalogue.
class ApiMember {
 public:
  explicit ApiMember(const Types& api) : api_(&api) {}
  const Types& api() const { return *api_; }

 private:
  // Not owned: the Types object must outlive every member that points to it.
  const Types* api_;
};

// Reads numbers, and texts that hold numbers (as non-finite doubles and large integers are written).
template <typename T>
class NumericReader : public SimpleReader<T>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::string expectedMsg() const override { return "number"; }
  std::any visitFloat64(double d, int) override { return fromDouble(d); }
  std::any visitString(std::optional<std::string_view> text, int) override {
    // The next line dereferences text, so a null must not get past this call.
    if (!text) this->fail("null");
    return fromText(*text);
  }

 protected:
  virtual T fromDouble(double d) const = 0;
  virtual T fromText(std::string_view text) const = 0;
};

// An integer type: whole numbers within its range.
template <typename T>
class IntegralReader final : public NumericReader<T> {
 public:
  using NumericReader<T>::NumericReader;

 protected:
  // Rejects fractions and out-of-range numbers instead of rounding them. For an 8-bit T the bounds
  // are -128 and 128: 127 passes, 128 fails the range test, and 127.5 passes it but differs from
  // its truncation, 127.
  T fromDouble(double d) const override {
    static_assert(std::is_signed_v<T>);
    // The bounds as doubles: -2^(n-1) and 2^(n-1) are both exact.
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    // The upper bound is exclusive because the maximum of a 64-bit type, 2^63-1, has no exact
    // double and would round up to 2^63, letting in a value that the cast cannot represent.
    constexpr double highPlusOne = -low;
    // The range test is written as a negation so that NaN, for which every comparison is false, is
    // rejected too.
    if (!(d >= low && d < highPlusOne) || d != std::trunc(d)) {
      throw core::Abort("expected " + this->expectedMsg() + " in range got " + textOf(d));
    }
    return static_cast<T>(d);
  }
  // Parses through 64 bits whatever T is, so large integers keep the digits a double would lose;
  // the limits of T are checked afterwards.
  T fromText(std::string_view text) const override {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Comparing end with the end of the text refuses trailing characters, as in "12x". Empty text
    // and values beyond 64 bits are reported through ec.
    if (ec != std::errc() || end != text.data() + text.size() || v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
      throw core::Abort("expected " + this->expectedMsg() + " got string " + std::string(text));
    }
    return static_cast<T>(v);
  }

 private:
  static std::string textOf(double d) {
    char buf[32];
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // the returned end pointer.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
  }
};

// double and float: any number; texts "NaN", "Infinity", "-Infinity" or a decimal number.
template <typename T>
class FloatingReader final : public NumericReader<T> {
 public:
  using NumericReader<T>::NumericReader;

 protected:
  T fromDouble(double d) const override { return static_cast<T>(d); }
  // The three names are matched exactly, including case, before the text is tried as a decimal
  // number. A number too large for a double, such as "1e999", fails through ec rather than
  // becoming infinity.
  T fromText(std::string_view text) const override {
    if (text == "NaN") return std::numeric_limits<T>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<T>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<T>::infinity();
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) {
      throw core::Abort("expected number got string " + std::string(text));
    }
    return static_cast<T>(v);
  }
};

// One UTF-16 code unit: a number from 0 to 65535, or a text of exactly one code unit.
class CharReader final : public NumericReader<char16_t> {
 public:
  using NumericReader::NumericReader;
  std::string expectedMsg() const override { return "char"; }

 protected:
  // Any whole number in the range is taken, including the surrogate values from 55296 to 57343.
  char16_t fromDouble(double d) const override {
    if (!(d >= 0 && d <= 65535) || d != std::trunc(d)) throw core::Abort("expected char got number");
    return static_cast<char16_t>(d);
  }
  // Text is taken as the character itself, not as a number: "7" gives code unit 55. The length is
  // counted after conversion to UTF-16, so "é" passes although it has two UTF-8 bytes, while a
  // character outside the basic plane has two units and fails.
  char16_t fromText(std::string_view text) const override {
    const std::u16string units = platform::utf16::fromUtf8(text);
    if (units.size() != 1) throw core::Abort("expected char got string " + std::string(text));
    return units[0];
  }
};

class BooleanReader final : public SimpleReader<bool>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::string expectedMsg() const override { return "boolean"; }
  std::any visitTrue(int) override { return true; }
  std::any visitFalse(int) override { return false; }
};

class StringReader final : public SimpleReader<std::string>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::string expectedMsg() const override { return "string"; }
  std::any visitString(std::optional<std::string_view> text, int) override {
    if (!text) fail("null");
    // Copies the characters, so the result does not depend on the buffer behind the view.
    return std::string(*text);
  }
};

// The empty value: an empty object (null is taken too).
class UnitReader final : public SimpleReader<std::monostate>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::string expectedMsg() const override { return "unit"; }
  std::any visitNull(int) override { return std::monostate{}; }
  std::unique_ptr<core::ObjVisitor> visitObject(int, bool, int) override;
};

// A type read from its text form with a parse function.
template <typename T>
class SimpleStringReader final : public SimpleReader<T>, public ApiMember {
 public:
  SimpleStringReader(const Types& api, std::string expected, T (*parse)(std::string_view))
      : ApiMember(api), expected_(std::move(expected)), parse_(parse) {}
  std::string expectedMsg() const override { return expected_; }
  std::any visitString(std::optional<std::string_view> text, int) override {
    if (!text) this->fail("null");
    try {
      // The parse function signals bad text with std::invalid_argument, which becomes an Abort
      // with the same message. Exceptions of other types pass through unchanged.
      return parse_(*text);
    } catch (const std::invalid_argument& e) {
      throw core::Abort(e.what());
    }
  }

 private:
  std::string expected_;
  T (*parse_)(std::string_view);
};

// An array read element by element with the element reader.
template <typename T>
class ArrayReader final : public SimpleReader<std::vector<T>> {
 public:
  explicit ArrayReader(std::shared_ptr<Reader<T>> element) : element_(std::move(element)) {}
  std::string expectedMsg() const override { return "sequence"; }
  std::unique_ptr<core::ArrVisitor> visitArray(int length, int) override {
    // A new Collect for each array keeps the elements out of the reader itself, so nested arrays
    // do not mix. It borrows the element reader, so this ArrayReader must stay alive until
    // visitEnd.
    return std::make_unique<Collect>(*element_, length);
  }

 private:
  class Collect final : public core::ArrVisitor {
   public:
    Collect(Reader<T>& element, int length) : element_(element) {
      // The length is only a hint for reserving space. The guard matters because a negative length
      // would turn into a huge size; the vector grows as needed either way.
      if (length > 0) items_.reserve(static_cast<std::size_t>(length));
    }
    core::Visitor& subVisitor() override { return element_; }
    // The cast needs exactly T, and std::bad_any_cast is thrown if the element reader returned
    // another type.
    void visitValue(std::any v, int) override { items_.push_back(std::any_cast<T>(std::move(v))); }
    // Moves the elements out, so a Collect serves for one array only.
    std::any visitEnd(int) override { return std::move(items_); }

   private:
    Reader<T>& element_;
    std::vector<T> items_;
  };

  std::shared_ptr<Reader<T>> element_;
};

}  // namespace vestrel::implicits
