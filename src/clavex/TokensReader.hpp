#pragma once
// The reader family that every argument signature carries. Grouping, invocation and rendering ask a reader only
// these questions; the concrete readers are in Readers.hpp.
//
//   TokensReader                  isConstant, isLeftover, kind
//   ├─ Terminal                   stands for one signature's tokens
//   │  ├─ Flag                    a switch; converts nothing
//   │  └─ ShortNamed              shortName: the value-kind name shown in signatures ("int", "str", ...)
//   │     ├─ Simple               allowEmpty, alwaysRepeatable, read(tokens grouped for the signature)
//   │     └─ Leftover             read(the tokens that grouping did not place)
//   └─ Class                      a whole option set (ParserForClass); never held by a signature
//
// `read` gives an error text or the value as std::any. SimpleReader<T> is the typed base that readers of this
// library (and an option set's own readers, such as one for paths) derive from: they implement readTyped.

#include <any>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "clavex/Either.hpp"
#include "platform/Errors.hpp"

namespace clavex {

// The value of a read as the library passes it on: an error text, or the converted value.
using ReadResult = Either<std::any>;

enum class ReaderKind { Flag, Simple, Leftover, Class };

// The description of a raised error: its kind name, then ": " and its message when it has one.
std::string describeError(const std::exception_ptr& error);

class TokensReader {
 public:
  class Terminal;
  class Flag;
  class ShortNamed;
  class Simple;
  class Leftover;
  class Class;

  virtual ~TokensReader() = default;

  // The reader produces its value without tokens (no reader of this library does).
  virtual bool isConstant() const { return false; }
  // The reader takes the tokens that grouping left over.
  virtual bool isLeftover() const { return false; }

  ReaderKind kind() const { return kind_; }

  // Runs a conversion; a failure of any type raised while it runs becomes the error text, which is the
  // failure's description.
  template <typename F>
  static auto tryEither(F&& conversion) -> Either<decltype(conversion())> {
    using T = decltype(conversion());
    try {
      return right<T>(conversion());
    } catch (...) {
      return left<T>(describeError(std::current_exception()));
    }
  }

 protected:
  explicit TokensReader(ReaderKind kind) : kind_(kind) {}
  TokensReader(const TokensReader&) = default;
  TokensReader& operator=(const TokensReader&) = default;

 private:
  ReaderKind kind_;
};

class TokensReader::Terminal : public TokensReader {
 protected:
  using TokensReader::TokensReader;
};

class TokensReader::Flag : public TokensReader::Terminal {
 protected:
  Flag() : Terminal(ReaderKind::Flag) {}
};

class TokensReader::ShortNamed : public TokensReader::Terminal {
 public:
  virtual std::string shortName() const = 0;

 protected:
  using Terminal::Terminal;
};

class TokensReader::Simple : public TokensReader::ShortNamed {
 public:
  // The signature may be given no token at all: it is never missing, and without tokens it is read from the
  // empty list instead of taking its default.
  virtual bool allowEmpty() const { return false; }
  // The signature may repeat even when repeats are not allowed.
  virtual bool alwaysRepeatable() const { return false; }
  // Converts every text grouped for the signature, in token order.
  virtual ReadResult read(const std::vector<std::string>& tokens) const = 0;

 protected:
  Simple() : ShortNamed(ReaderKind::Simple) {}
};

class TokensReader::Leftover : public TokensReader::ShortNamed {
 public:
  bool isLeftover() const final { return true; }
  // Converts the tokens that grouping did not place.
  virtual ReadResult read(const std::vector<std::string>& tokens) const = 0;

 protected:
  Leftover() : ShortNamed(ReaderKind::Leftover) {}
};

class TokensReader::Class : public TokensReader {
 protected:
  Class() : TokensReader(ReaderKind::Class) {}
};

// The typed base of simple readers: the value of readTyped travels through the library as std::any holding a T.
template <typename T>
class SimpleReader : public TokensReader::Simple {
 public:
  using Value = T;

  virtual Either<T> readTyped(const std::vector<std::string>& tokens) const = 0;

  ReadResult read(const std::vector<std::string>& tokens) const final {
    Either<T> r = readTyped(tokens);
    if (isLeft(r)) return left<std::any>(std::get<0>(std::move(r)));
    return right<std::any>(std::any(std::get<1>(std::move(r))));
  }
};

}  // namespace clavex
