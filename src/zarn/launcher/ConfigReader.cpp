#include "zarn/launcher/ConfigReader.hpp"

#include <libfyaml.h>

#include <memory>
#include <set>
#include <string_view>

#include "platform/Console.hpp"
#include "zarn/constants/Util.hpp"
#include "zarn/launcher/ConfigReaderSchema.hpp"

// Exported by libfyaml but missing from the header of this version: makes a diagnostic object keep its
// errors (with the module that raised them) instead of printing them.
extern "C" void fy_diag_set_collect_errors(struct fy_diag* diag, bool collect_errors);

namespace zarn::launcher {

namespace {

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

struct DiagDeleter {
  void operator()(fy_diag* d) const { fy_diag_destroy(d); }
};
struct ParserDeleter {
  void operator()(fy_parser* p) const { fy_parser_destroy(p); }
};
struct DocumentDeleter {
  void operator()(fy_document* d) const { fy_document_destroy(d); }
};
using DiagPtr = std::unique_ptr<fy_diag, DiagDeleter>;
using ParserPtr = std::unique_ptr<fy_parser, ParserDeleter>;
using DocumentPtr = std::unique_ptr<fy_document, DocumentDeleter>;

std::string position(int line, int column) {
  return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The position of a token, 1-based.
std::string tokenPosition(fy_token* token) {
  if (!token) return "";
  const fy_mark* mark = fy_token_start_mark(token);
  return mark ? position(mark->line + 1, mark->column + 1) : "";
}

std::string nodePosition(fy_node* node) {
  if (fy_token* tag = fy_node_get_tag_token(node)) return tokenPosition(tag);
  if (fy_node_get_type(node) == FYNT_SCALAR) return tokenPosition(fy_node_get_scalar_token(node));
  return "";
}

std::string tagOf(fy_node* node) {
  size_t length = 0;
  const char* tag = fy_node_get_tag(node, &length);
  return tag ? std::string(tag, length) : std::string();
}

std::string scalarOf(fy_node* node) {
  size_t length = 0;
  const char* text = fy_node_get_scalar(node, &length);
  return text ? std::string(text, length) : std::string();
}

[[noreturn]] void noConstructor(fy_node* node, const std::string& tag) {
  throw YamlError("could not determine a constructor for the tag " + tag + nodePosition(node));
}

class Constructor {
 public:
  YamlValue construct(fy_node* node) {
    if (fy_node_get_style(node) == FYNS_ALIAS) return constructAlias(node);
    switch (fy_node_get_type(node)) {
      case FYNT_SEQUENCE: return constructSequence(node);
      case FYNT_MAPPING: return constructMapping(node);
      default: return constructScalar(node);
    }
  }

 private:
  YamlValue constructAlias(fy_node* node) {
    fy_node* target = fy_node_resolve_alias(node);
    if (!target) throw YamlError("found undefined alias " + scalarOf(node) + nodePosition(node));
    if (!active_.insert(target).second) {
      throw YamlError("found a recursive alias " + scalarOf(node) + nodePosition(node));
    }
    YamlValue value = construct(target);
    active_.erase(target);
    return value;
  }

  YamlValue constructSequence(fy_node* node) {
    const std::string tag = tagOf(node);
    // "!append" marks a sequence to add to an inherited one; here it reads as the plain sequence.
    if (!tag.empty() && tag != "!" && tag != "!append" && tag != std::string(kCoreTagPrefix) + "seq") {
      noConstructor(node, tag);
    }
    YamlValue value;
    value.kind = YamlValue::Kind::Seq;
    void* iter = nullptr;
    while (fy_node* item = fy_node_sequence_iterate(node, &iter)) value.items.push_back(construct(item));
    return value;
  }

  YamlValue constructMapping(fy_node* node) {
    const std::string tag = tagOf(node);
    if (!tag.empty() && tag != "!" && tag != std::string(kCoreTagPrefix) + "map") noConstructor(node, tag);
    YamlValue value;
    value.kind = YamlValue::Kind::Map;
    void* iter = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
      fy_node* keyNode = fy_node_pair_key(pair);
      YamlValue key = keyNode ? construct(keyNode) : YamlValue{};
      // The parser compares keys by their text; keys of equal value written differently (1 and 0x1,
      // a and "a") are duplicates as well.
      for (const auto& entry : value.entries) {
        if (entry.first == key) throw YamlError("found duplicate key " + key.toText() + nodePosition(keyNode));
      }
      fy_node* valueNode = fy_node_pair_value(pair);
      value.entries.emplace_back(std::move(key), valueNode ? construct(valueNode) : YamlValue{});
    }
    return value;
  }

  YamlValue constructScalar(fy_node* node) {
    const std::string tag = tagOf(node);
    const std::string text = scalarOf(node);
    if (tag.empty()) {
      if (fy_node_get_style(node) == FYNS_PLAIN) return ConfigReader::resolvePlainScalar(text);
      return str(text);
    }
    if (tag == "!" || tag == std::string(kCoreTagPrefix) + "str") return str(text);
    std::optional<YamlValue> value;
    if (tag == std::string(kCoreTagPrefix) + "null") {
      if (CoreSchema::isNull(text)) value = YamlValue{};
    } else if (tag == std::string(kCoreTagPrefix) + "bool") {
      value = CoreSchema::asBool(text);
    } else if (tag == std::string(kCoreTagPrefix) + "int") {
      value = CoreSchema::asInt(text);
    } else if (tag == std::string(kCoreTagPrefix) + "float") {
      value = CoreSchema::asFloat(text);
      if (!value) {
        if (auto integer = CoreSchema::asInt(text)) value = CoreSchema::asFloat(integer->text);
      }
    } else {
      noConstructor(node, tag);
    }
    if (!value) throw YamlError("the text '" + text + "' is not a valid " + tag + nodePosition(node));
    return *value;
  }

  static YamlValue str(const std::string& text) {
    YamlValue v;
    v.kind = YamlValue::Kind::Str;
    v.text = text;
    return v;
  }

  std::set<fy_node*> active_;  // aliases being expanded, to refuse recursive ones
};

struct LibraryError {
  fy_error_module module = FYEM_UNKNOWN;
  std::string message;
};

// The first error the parser recorded, with its position.
std::optional<LibraryError> firstError(fy_diag* diag) {
  void* iter = nullptr;
  while (fy_diag_error* e = fy_diag_errors_iterate(diag, &iter)) {
    if (e->type < FYET_ERROR) continue;
    return LibraryError{e->module, std::string(e->msg ? e->msg : "error") + position(e->line, e->column)};
  }
  return std::nullopt;
}

[[noreturn]] void failDocument(fy_diag* diag, const std::string& fileName) {
  const std::optional<LibraryError> error = firstError(diag);
  if (!error) throw YamlError("the build header could not be read as YAML");
  if (error->module == FYEM_PARSE) {
    // A header whose structure is broken cannot be reported any better by the caller.
    platform::console::printErrLine("Failed de-serializing build header in " + fileName + ": " + error->message);
    platform::console::exitProcess(1);
  }
  throw YamlError(error->message);
}

}  // namespace

YamlValue ConfigReader::readYaml(const std::filesystem::path& path, const std::string& fileName) {
  return parseYaml(constants::Util::readBuildHeader(path, fileName, false), fileName);
}

YamlValue ConfigReader::parseYaml(const std::string& header, const std::string& fileName) {
  fy_diag_cfg diagConfig;
  fy_diag_cfg_default(&diagConfig);
  diagConfig.fp = nullptr;
  diagConfig.output_fn = nullptr;
  diagConfig.colorize = false;
  DiagPtr diag(fy_diag_create(&diagConfig));
  if (!diag) throw std::bad_alloc();
  fy_diag_set_collect_errors(diag.get(), true);

  fy_parse_cfg config{};
  // Aliases are resolved while constructing, not by the library, which would also apply YAML 1.1 merge keys.
  config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
  config.diag = diag.get();
  ParserPtr parser(fy_parser_create(&config));
  if (!parser) throw std::bad_alloc();
  if (fy_parser_set_string(parser.get(), header.data(), header.size()) != 0) failDocument(diag.get(), fileName);

  DocumentPtr document(fy_parse_load_document(parser.get()));
  if (!document) {
    if (fy_diag_got_error(diag.get())) failDocument(diag.get(), fileName);
    return YamlValue{};  // an empty stream
  }
  if (fy_diag_got_error(diag.get())) failDocument(diag.get(), fileName);
  DocumentPtr next(fy_parse_load_document(parser.get()));
  if (fy_diag_got_error(diag.get())) failDocument(diag.get(), fileName);
  if (next) throw YamlError("expected a single document in the stream, but found another document");

  fy_node* root = fy_document_root(document.get());
  if (!root) return YamlValue{};
  return constructObject(root);
}

YamlValue ConfigReader::constructObject(fy_node* node) { return Constructor().construct(node); }

}  // namespace zarn::launcher
