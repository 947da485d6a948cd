#include "zarn/launcher/ConfigReader.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/Console.hpp"
#include "platform/Text.hpp"
#include "zarn/constants/Util.hpp"
#include "zarn/launcher/ConfigReaderSchema.hpp"
#include "zarn/launcher/HeaderPlaces.hpp"

// The parser delivers events; the values are built here, one event at a time, with an explicit stack of the
// open collections, so that no input can make the reader recurse deeper than the depth bound. Aliases are
// expanded by copying, which is why they are counted and every value built is charged to a size budget.

namespace zarn::launcher {

namespace {

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

bool isCoreTag(const std::string& tag, std::string_view name) {
  return tag.size() == kCoreTagPrefix.size() + name.size() &&
         tag.compare(0, kCoreTagPrefix.size(), kCoreTagPrefix) == 0 &&
         tag.compare(kCoreTagPrefix.size(), std::string::npos, name) == 0;
}

// The " at line L, column C" of messages: the place in the file, from the parser's place in the header text.
class Where {
 public:
  Where(const std::string& header, HeaderForm form) : places_(header, form) {}

  std::string at(const yaml_mark_t& mark) const { return shown(places_.ofMark(mark.line, mark.column)); }
  // The reader reports a byte offset only.
  std::string atOffset(std::size_t offset) const { return shown(places_.ofOffset(offset)); }

 private:
  static std::string shown(const HeaderPlaces::Place& place) {
    return " at line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
  }

  HeaderPlaces places_;
};

std::string text(const yaml_char_t* chars) { return chars ? std::string(reinterpret_cast<const char*>(chars)) : ""; }

// One libyaml parser over a text that outlives it, giving events and turning its errors into exceptions.
class EventReader {
 public:
  EventReader(const std::string& input, const Where& where) : where_(where) {
    if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);  // never guessed from a byte order mark
  }
  ~EventReader() {
    release();
    yaml_parser_delete(&parser_);
  }
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // The next event, valid until the next call.
  const yaml_event_t& next() {
    release();
    if (!yaml_parser_parse(&parser_, &event_)) fail();
    live_ = true;
    return event_;
  }

  void release() {
    if (live_) yaml_event_delete(&event_);
    live_ = false;
  }

 private:
  [[noreturn]] void fail() const {
    const std::string problem = parser_.problem ? parser_.problem : "unknown problem";
    switch (parser_.error) {
      case YAML_MEMORY_ERROR: throw std::bad_alloc();
      case YAML_READER_ERROR: {
        std::string message = problem;
        if (parser_.problem_value != -1) {
          char value[16];
          std::snprintf(value, sizeof value, " (#%X)", static_cast<unsigned>(parser_.problem_value));
          message += value;
        }
        throw YamlError(message + where_.atOffset(parser_.problem_offset));
      }
      default: break;
    }
    std::string message = problem + where_.at(parser_.problem_mark);
    if (parser_.context) message += ", " + std::string(parser_.context) + where_.at(parser_.context_mark);
    if (parser_.error == YAML_PARSER_ERROR) throw YamlStructureError(message);
    throw YamlError(message);
  }

  const Where& where_;
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool live_ = false;
};

// A value, where it starts, and what building it cost: its size in bytes (as charged) and its nesting depth
// (0 for a scalar).
struct Built {
  YamlValue value;
  yaml_mark_t start{};
  std::size_t size = 0;
  int depth = 0;
};

// An unambiguous text of a key, equal for equal keys; none for a key holding NaN, which equals nothing.
bool appendKeyForm(const YamlValue& v, std::string& out) {
  const auto counted = [&](char kind, std::size_t n) {
    out += kind;
    out += std::to_string(n);
    out += ':';
  };
  switch (v.kind) {
    case YamlValue::Kind::Null: out += 'n'; return true;
    case YamlValue::Kind::Bool: out += v.boolean ? 't' : 'f'; return true;
    case YamlValue::Kind::Int: counted('i', v.text.size()); out += v.text; return true;
    case YamlValue::Kind::Str: counted('s', v.text.size()); out += v.text; return true;
    case YamlValue::Kind::Float: {
      if (v.number != v.number) return false;
      const double normal = v.number == 0 ? 0.0 : v.number;  // -0.0 equals 0.0
      char bytes[sizeof normal];
      std::memcpy(bytes, &normal, sizeof normal);
      out += 'd';
      out.append(bytes, sizeof bytes);
      return true;
    }
    case YamlValue::Kind::Seq:
      counted('S', v.items.size());
      for (const YamlValue& item : v.items) {
        if (!appendKeyForm(item, out)) return false;
      }
      return true;
    case YamlValue::Kind::Map:
      counted('M', v.entries.size());
      for (const YamlEntry& e : v.entries) {
        if (!appendKeyForm(e.key, out) || !appendKeyForm(e.value, out)) return false;
      }
      return true;
  }
  return false;
}

// A text of the header as a message shows it: the start of a long one, control characters escaped (a YAML
// escape writes any character).
std::string shown(std::string text) {
  if (text.size() > 200) text = text.substr(0, 200) + "...";
  return platform::text::printable(text);
}

[[noreturn]] void noConstructor(const std::string& tag, const yaml_mark_t& mark, const Where& where) {
  throw YamlError("could not determine a constructor for the tag " + shown(tag) + where.at(mark));
}

YamlValue str(std::string text) {
  YamlValue v;
  v.kind = YamlValue::Kind::Str;
  v.text = std::move(text);
  return v;
}

// The schema's own errors (an integer too long to convert) name no position.
template <typename Fn>
auto atMark(const yaml_mark_t& mark, const Where& where, Fn&& fn) {
  try {
    return fn();
  } catch (const YamlError& e) {
    throw YamlError(e.what() + where.at(mark));
  }
}

// A scalar by its tag (none: by the core schema when plain, else a text).
YamlValue constructScalar(const std::string& tag, bool plain, std::string text, const yaml_mark_t& mark,
                          const Where& where) {
  if (tag.empty()) {
    if (!plain) return str(std::move(text));
    return atMark(mark, where, [&] { return ConfigReader::resolvePlainScalar(text); });
  }
  if (tag == "!" || isCoreTag(tag, "str")) return str(std::move(text));
  std::optional<YamlValue> value;
  if (isCoreTag(tag, "null")) {
    if (CoreSchema::isNull(text)) value = YamlValue{};
  } else if (isCoreTag(tag, "bool")) {
    value = CoreSchema::asBool(text);
  } else if (isCoreTag(tag, "int")) {
    value = atMark(mark, where, [&] { return CoreSchema::asInt(text); });
  } else if (isCoreTag(tag, "float")) {
    value = atMark(mark, where, [&] {
      std::optional<YamlValue> number = CoreSchema::asFloat(text);
      if (!number) {
        if (auto integer = CoreSchema::asInt(text)) number = CoreSchema::asFloat(integer->text);
      }
      return number;
    });
  } else {
    noConstructor(tag, mark, where);
  }
  if (!value) throw YamlError("the text '" + shown(text) + "' is not a valid " + shown(tag) + where.at(mark));
  return *std::move(value);
}

class DocumentBuilder {
 public:
  explicit DocumentBuilder(const Where& where) : where_(where) {}

  // Takes the events of one node (the document's root) and gives its value.
  Built build(EventReader& events) {
    std::optional<Built> root;
    while (!root) {
      const yaml_event_t& e = events.next();
      switch (e.type) {
        case YAML_SCALAR_EVENT: root = add(scalar(e), e.start_mark); break;
        case YAML_ALIAS_EVENT: root = add(alias(e), e.start_mark); break;
        case YAML_SEQUENCE_START_EVENT: open(e, YamlValue::Kind::Seq); break;
        case YAML_MAPPING_START_EVENT: open(e, YamlValue::Kind::Map); break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: root = close(e.start_mark); break;
        default: throw YamlError("unexpected event in a document" + where_.at(e.start_mark));
      }
    }
    return *std::move(root);
  }

 private:
  struct Frame {
    Built built;
    std::string anchor;
    std::uint64_t anchorGeneration = 0;
    std::optional<Built> key;  // a mapping's key that waits for its value
    std::unordered_set<std::string> keyForms;
  };

  struct Anchored {
    std::uint64_t generation = 0;
    bool open = true;  // a collection still being built: an alias to it would be recursive
    Built built;
  };

  void charge(std::size_t bytes, const yaml_mark_t& mark) {
    size_ += bytes;
    if (size_ > ConfigReader::kMaxSize) {
      throw YamlError("values too large (more than " + std::to_string(ConfigReader::kMaxSize >> 20) +
                      " MiB, aliases expanded)" + where_.at(mark));
    }
  }

  void checkDepth(int depth, const yaml_mark_t& mark) const {
    if (depth > ConfigReader::kMaxDepth) {
      throw YamlError("collections nested too deep (more than " + std::to_string(ConfigReader::kMaxDepth) +
                      " levels, aliases expanded)" + where_.at(mark));
    }
  }

  Built scalar(const yaml_event_t& e) {
    const auto& s = e.data.scalar;
    charge(sizeof(YamlValue) + s.length, e.start_mark);
    Built b;
    b.value = constructScalar(text(s.tag), s.style == YAML_PLAIN_SCALAR_STYLE,
                              std::string(reinterpret_cast<const char*>(s.value), s.length), e.start_mark, where_);
    b.start = e.start_mark;
    b.size = sizeof(YamlValue) + s.length;
    if (s.anchor) define(text(s.anchor), b, e.start_mark);
    return b;
  }

  Built alias(const yaml_event_t& e) {
    const std::string name = text(e.data.alias.anchor);
    const auto it = anchors_.find(name);
    if (it == anchors_.end()) throw YamlError("found undefined alias *" + shown(name) + where_.at(e.start_mark));
    if (it->second.open) throw YamlError("found a recursive alias *" + shown(name) + where_.at(e.start_mark));
    const Built& target = it->second.built;
    if (target.value.kind == YamlValue::Kind::Seq || target.value.kind == YamlValue::Kind::Map) {
      if (++collectionAliases_ > ConfigReader::kMaxCollectionAliases) {
        throw YamlError("too many aliases to sequences or mappings (more than " +
                        std::to_string(ConfigReader::kMaxCollectionAliases) + ")" + where_.at(e.start_mark));
      }
    }
    checkDepth(static_cast<int>(stack_.size()) + target.depth, e.start_mark);
    charge(target.size, e.start_mark);
    Built copy = target;
    copy.start = e.start_mark;
    return copy;
  }

  void define(const std::string& name, const Built& built, const yaml_mark_t& mark) {
    charge(built.size, mark);  // the copy kept for the aliases
    anchors_[name] = Anchored{++generation_, false, built};
  }

  void open(const yaml_event_t& e, YamlValue::Kind kind) {
    checkDepth(static_cast<int>(stack_.size()) + 1, e.start_mark);
    const bool sequence = kind == YamlValue::Kind::Seq;
    const std::string tag = text(sequence ? e.data.sequence_start.tag : e.data.mapping_start.tag);
    // "!append" marks a sequence to add to an inherited one; here it reads as the plain sequence.
    if (!tag.empty() && tag != "!" && !(sequence && tag == "!append") && !isCoreTag(tag, sequence ? "seq" : "map")) {
      noConstructor(tag, e.start_mark, where_);
    }
    charge(sizeof(YamlValue), e.start_mark);
    Frame frame;
    frame.built.value.kind = kind;
    frame.built.start = e.start_mark;
    frame.built.size = sizeof(YamlValue);
    if (const yaml_char_t* anchor = sequence ? e.data.sequence_start.anchor : e.data.mapping_start.anchor) {
      frame.anchor = text(anchor);
      frame.anchorGeneration = ++generation_;
      anchors_[frame.anchor] = Anchored{frame.anchorGeneration, true, {}};
    }
    stack_.push_back(std::move(frame));
  }

  // Ends the innermost collection; gives it when it was the root.
  std::optional<Built> close(const yaml_mark_t& mark) {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    frame.built.depth += 1;
    if (!frame.anchor.empty()) {
      const auto it = anchors_.find(frame.anchor);
      // A later anchor of the same name inside the collection has taken the name over.
      if (it != anchors_.end() && it->second.generation == frame.anchorGeneration) {
        charge(frame.built.size, mark);
        it->second.open = false;
        it->second.built = frame.built;
      }
    }
    return add(std::move(frame.built), mark);
  }

  // Places a finished value in the innermost open collection; gives it when there is none (the root).
  std::optional<Built> add(Built built, const yaml_mark_t& mark) {
    if (stack_.empty()) return built;
    Frame& parent = stack_.back();
    parent.built.size += built.size;
    parent.built.depth = std::max(parent.built.depth, built.depth);
    if (parent.built.value.kind == YamlValue::Kind::Seq) {
      parent.built.value.items.push_back(std::move(built.value));
      return std::nullopt;
    }
    if (!parent.key) {
      // Keys of equal value written differently (1 and 0x1, a and "a") are duplicates as well.
      std::string form;
      if (appendKeyForm(built.value, form)) {
        charge(form.size(), mark);
        if (!parent.keyForms.insert(std::move(form)).second) {
          throw YamlError("found duplicate key " + shown(built.value.toText()) + where_.at(built.start));
        }
      }
      parent.key = std::move(built);
      return std::nullopt;
    }
    parent.built.value.entries.push_back(YamlEntry{std::move(parent.key->value), std::move(built.value)});
    parent.key.reset();
    return std::nullopt;
  }

  const Where& where_;
  std::vector<Frame> stack_;
  std::map<std::string, Anchored> anchors_;
  std::uint64_t generation_ = 0;
  int collectionAliases_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

YamlValue ConfigReader::readYaml(const std::filesystem::path& path, const std::string& fileName) {
  return parseYaml(constants::Util::readBuildHeader(path, fileName, false), fileName);
}

YamlValue ConfigReader::parseYaml(const std::string& header, const std::string& fileName) {
  try {
    return loadYaml(header, headerFormOf(fileName));
  } catch (const YamlStructureError& e) {
    // A header whose structure is broken cannot be reported any better by the caller.
    platform::console::printErrLine("Failed de-serializing build header in " + fileName + ": " + e.what());
    platform::console::exitProcess(1);
  } catch (const YamlError& e) {
    throw YamlError(fileName + ": " + e.what());
  }
}

YamlValue ConfigReader::loadYaml(const std::string& header, HeaderForm form) {
  const Where where(header, form);
  EventReader events(header, where);
  events.next();  // the stream's start
  const yaml_event_t* e = &events.next();
  if (e->type == YAML_STREAM_END_EVENT) return YamlValue{};  // no document at all
  // The first document's start; its root node follows.
  YamlValue root = DocumentBuilder(where).build(events).value;
  events.next();  // the document's end
  e = &events.next();
  if (e->type != YAML_STREAM_END_EVENT) {
    throw YamlError("expected a single document in the stream, but found another document" + where.at(e->start_mark));
  }
  return root;
}

}  // namespace zarn::launcher
