#pragma once
// The in-memory JSON document: a closed family of seven kinds (Obj, Arr, Str, Num, True, False, Null).
// A Value is a handle to an immutable node: copies share it, and a value always equals itself (so a Num
// holding NaN equals itself but no other Num). Objects keep their members in insertion order, which
// rendering follows and equality ignores.
//
//   tolvo::Value v = tolvo::Obj{{"a", tolvo::Num(1)}, {"b", tolvo::Arr{tolvo::True(), tolvo::Null()}}};
//   v.render(2);  v("a").num();

#include <any>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fenk/Writable.hpp"
#include "vestrel/core/LinkedHashMap.hpp"
#include "vestrel/core/Transformer.hpp"

namespace tolvo {

class Value;
using Members = vestrel::core::LinkedHashMap<std::string, Value>;
using Elements = std::vector<Value>;

enum class Kind { Obj, Arr, Str, Num, True, False, Null };

namespace detail {
struct Node;
}

class ValueCompanion;

class Value : public vestrel::core::Readable, public fenk::Writable {
 public:
  // The shared Null.
  Value();

  Kind kind() const;

  // Accessors of one kind each; on any other kind they fail with InvalidData ("Expected tolvo.Arr", ...).
  const Elements& arr() const;  // the element array itself, not a copy
  double num() const;
  const std::string& str() const;
  const Members& obj() const;

  // Selection by key on an object: the member under the key; a missing key fails with
  // vestrel::core::NoSuchElementError "key not found: <key>".
  Value operator()(const std::string& key) const;

  // JSON text: indent -1 for compact text, else the spaces per level; escapeUnicode writes every character
  // from 0x80 up as \u escapes.
  std::string render(int indent = -1, bool escapeUnicode = false) const;
  // render(-1, false).
  std::string toString() const;

  // Feeds the value to a visitor (index -1 throughout) and returns the visitor's result.
  std::any transform(vestrel::core::Visitor& visitor) const override;

  bool operator==(const Value& other) const;
  std::size_t hashCode() const;

  // Record view: the kind's fields (one for the containers, Str and Num; none for the literals).
  int productArity() const;
  std::any productElement(int index) const;
  std::string productPrefix() const;

  void writeBytesTo(std::ostream& out) const override;
  std::optional<std::string> httpContentType() const override { return "application/json"; }

  // The factory of the value kinds: the visitor that builds values from visits.
  static ValueCompanion& companion();

 protected:
  explicit Value(std::shared_ptr<const detail::Node> node) : node_(std::move(node)) {}
  const detail::Node& node() const { return *node_; }

 private:
  std::shared_ptr<const detail::Node> node_;
};

class Obj : public Value {
 public:
  // An empty object.
  Obj();
  // An object over the given members.
  explicit Obj(Members members);
  // The pairs put in order (a later pair with the same key replaces the value and keeps the place).
  Obj(std::initializer_list<std::pair<std::string, Value>> pairs);
  template <typename... Rest>
  static Obj apply(std::pair<std::string, Value> first, Rest&&... rest) {
    Members members;
    members.put(std::move(first.first), std::move(first.second));
    (members.put(std::forward<Rest>(rest).first, std::forward<Rest>(rest).second), ...);
    return Obj(std::move(members));
  }
  const Members& value() const { return obj(); }
};

class Arr : public Value {
 public:
  Arr();
  explicit Arr(Elements elements);
  Arr(std::initializer_list<Value> items);
  template <typename... Items>
  static Arr apply(Items&&... items) {
    Elements elements;
    elements.reserve(sizeof...(items) > 0 ? sizeof...(items) : 1);
    (elements.push_back(std::forward<Items>(items)), ...);
    return Arr(std::move(elements));
  }
  const Elements& value() const { return arr(); }
};

class Str : public Value {
 public:
  explicit Str(std::string text);
  const std::string& value() const { return str(); }
};

class Num : public Value {
 public:
  explicit Num(double number);
  double value() const { return num(); }
};

// The kind above True and False.
class Bool : public Value {
 public:
  bool value() const;

 protected:
  using Value::Value;
};

class True : public Bool {
 public:
  True();
};

class False : public Bool {
 public:
  False();
};

class Null : public Value {
 public:
  Null();
};

}  // namespace tolvo

template <>
struct std::hash<tolvo::Value> {
  std::size_t operator()(const tolvo::Value& value) const { return value.hashCode(); }
};
