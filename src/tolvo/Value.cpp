/*
 * Implements the JSON value as a shared, const node whose kind tag tells which node type lies
 * behind it. The constructors build the node once; later operations read the tag and reach the
 * content through the checked accessors. Rendering and text conversion both go through transform,
 * which feeds the value to a visitor. The literals carry no content, so one node of each serves
 * the whole process, and equality relies on that.
 */
#include "tolvo/Value.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "tolvo/AstTransformer.hpp"
#include "tolvo/InvalidData.hpp"
#include "tolvo/StringRenderer.hpp"

namespace tolvo {

namespace detail {

// The literals use this base directly; the other kinds derive from it and set the tag themselves,
// so tag and node type agree.
struct Node {
  explicit Node(Kind k) : kind(k) {}
  virtual ~Node() = default;
  Kind kind;
};

struct ObjNode final : Node {
  explicit ObjNode(Members m) : Node(Kind::Obj), members(std::move(m)) {}
  Members members;
};

struct ArrNode final : Node {
  explicit ArrNode(Elements e) : Node(Kind::Arr), elements(std::move(e)) {}
  Elements elements;
};

struct StrNode final : Node {
  explicit StrNode(std::string t) : Node(Kind::Str), text(std::move(t)) {}
  std::string text;
};

struct NumNode final : Node {
  explicit NumNode(double n) : Node(Kind::Num), number(n) {}
  double number;
};

}  // namespace detail

namespace {

// The single instances of the literals. Never destroyed: values may be used until the process ends.
std::shared_ptr<const detail::Node> literal(Kind kind) {
  static const auto* nodes = new std::shared_ptr<const detail::Node>[3]{
      std::make_shared<const detail::Node>(Kind::True),
      std::make_shared<const detail::Node>(Kind::False),
      std::make_shared<const detail::Node>(Kind::Null),
  };
  // Any kind other than True or False yields the Null node.
  return nodes[kind == Kind::True ? 0 : kind == Kind::False ? 1 : 2];
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Obj: return "Obj";
    case Kind::Arr: return "Arr";
    case Kind::Str: return "Str";
    case Kind::Num: return "Num";
    case Kind::True: return "True";
    case Kind::False: return "False";
    case Kind::Null: return "Null";
  }
  return "?";
}

}  // namespace

// Leaves node_ non-null, which kind() needs because it dereferences without a check.
Value::Value() : node_(literal(Kind::Null)) {}

Kind Value::kind() const { return node_->kind; }

const Elements& Value::arr() const {
  // The tag check is what makes the downcast below valid. The exception renders the whole value
  // into its message, so a failure on a large document is costly.
  if (kind() != Kind::Arr) throw InvalidData(*this, "Expected tolvo.Arr");
  return static_cast<const detail::ArrNode&>(*node_).elements;
}

double Value::num() const {
  if (kind() != Kind::Num) throw InvalidData(*this, "Expected tolvo.Num");
  return static_cast<const detail::NumNode&>(*node_).number;
}

const std::string& Value::str() const {
  if (kind() != Kind::Str) throw InvalidData(*this, "Expected tolvo.Str");
  return static_cast<const detail::StrNode&>(*node_).text;
}

const Members& Value::obj() const {
  if (kind() != Kind::Obj) throw InvalidData(*this, "Expected tolvo.Obj");
  return static_cast<const detail::ObjNode&>(*node_).members;
}

// On a value that is not an object, obj() throws InvalidData before any lookup.
Value Value::operator()(const std::string& key) const { return obj().apply(key); }

std::string Value::render(int indent, bool escapeUnicode) const {
  StringRenderer renderer(indent, escapeUnicode);
  transform(renderer);
  // The text is copied out because the renderer, which owns it, ends with this call.
  return renderer.output();
}

std::string Value::toString() const { return render(-1, false); }

std::any Value::transform(vestrel::core::Visitor& visitor) const {
  switch (kind()) {
    case Kind::Null: return visitor.visitNull(-1);
    case Kind::True: return visitor.visitTrue(-1);
    case Kind::False: return visitor.visitFalse(-1);
    // The view points into the node's text, so a visitor that keeps it must not outlive the node.
    case Kind::Str: return visitor.visitString(std::string_view(str()), -1);
    case Kind::Num: return visitor.visitFloat64(num(), -1);
    case Kind::Arr: return AstTransformer::transformArray(visitor, arr());
    case Kind::Obj: return AstTransformer::transformObject(visitor, obj());
  }
  throw std::logic_error("unknown value kind");
}

bool Value::operator==(const Value& other) const {
  // More than a shortcut: it makes a NaN value equal to itself and is the only way two equal
  // literals compare as true.
  if (node_ == other.node_) return true;
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::Obj: return obj() == other.obj();
    case Kind::Arr: return arr() == other.arr();
    case Kind::Str: return str() == other.str();
    // Compares as doubles, so 0.0 equals -0.0, while NaN in two separate nodes is unequal.
    case Kind::Num: return num() == other.num();
    default: return false;  // each literal is its single instance
  }
}

std::size_t Value::hashCode() const {
  switch (kind()) {
    case Kind::Obj: return obj().hashCode();
    case Kind::Arr: {
      // Elements are folded in order from this seed, so an empty array hashes to the seed itself.
      std::size_t h = 0x417272;  // "Arr"
      for (const auto& element : arr()) h = vestrel::core::mixHash(h, element.hashCode());
      return h;
    }
    case Kind::Str: return std::hash<std::string>{}(str());
    case Kind::Num: {
      // A whole number hashes like the integer, so that 0.0 and -0.0 hash alike.
      const double d = num();
      // The bound keeps the cast inside the 64-bit integer range, which ends near 9.22e18. So 3.0
      // hashes as the integer 3, while 0.5, NaN and the infinities fall through to their bit
      // pattern.
      if (d == std::trunc(d) && std::fabs(d) < 9.2e18) return std::hash<std::int64_t>{}(static_cast<std::int64_t>(d));
      return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(d));
    }
    case Kind::True: return 1231;
    case Kind::False: return 1237;
    case Kind::Null: return 0x4E756C6C;  // "Null"
  }
  return 0;
}

int Value::productArity() const {
  switch (kind()) {
    case Kind::True:
    case Kind::False:
    case Kind::Null: return 0;
    default: return 1;
  }
}

std::any Value::productElement(int index) const {
  // Rejects the literals as well as bad indexes, so the default branch below is reached only by
  // Num.
  if (index != 0 || productArity() == 0) throw std::out_of_range(std::to_string(index));
  switch (kind()) {
    // The std::any holds its own copy of the container, unlike the reference that obj() returns.
    case Kind::Obj: return obj();
    case Kind::Arr: return arr();
    case Kind::Str: return str();
    default: return num();
  }
}

std::string Value::productPrefix() const { return kindName(kind()); }

void Value::writeBytesTo(std::ostream& out) const { out << toString(); }

ValueCompanion& Value::companion() {
  // Created on the first call and never deleted, so the reference stays valid during static
  // destruction.
  static ValueCompanion* instance = new ValueCompanion();
  return *instance;
}

Obj::Obj() : Obj(Members()) {}
Obj::Obj(Members members) : Value(std::make_shared<const detail::ObjNode>(std::move(members))) {}
// The map is filled in a lambda run before delegation, because the members are const once the node
// holds them.
Obj::Obj(std::initializer_list<std::pair<std::string, Value>> pairs) : Obj([&] {
  Members members;
  for (const auto& [key, value] : pairs) members.put(key, value);
  return members;
}()) {}

Arr::Arr() : Arr(Elements()) {}
Arr::Arr(Elements elements) : Value(std::make_shared<const detail::ArrNode>(std::move(elements))) {}
Arr::Arr(std::initializer_list<Value> items) : Arr(Elements(items)) {}

Str::Str(std::string text) : Value(std::make_shared<const detail::StrNode>(std::move(text))) {}
Num::Num(double number) : Value(std::make_shared<const detail::NumNode>(number)) {}

bool Bool::value() const { return kind() == Kind::True; }
True::True() : Bool(literal(Kind::True)) {}
False::False() : Bool(literal(Kind::False)) {}
Null::Null() : Value(literal(Kind::Null)) {}

}  // namespace tolvo
