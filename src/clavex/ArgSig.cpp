/*
 * Builds the signature of one option-set field and derives its names, reader views and identity.
 * The short and default names are settled once, at creation, from the declaration and the field
 * name's length; later lookups only choose among the stored names and apply the mapper on request.
 * Equality, hash and text form rest on the same parts, with the default and the reader taken by
 * address.
 */
#include "clavex/ArgSig.hpp"

#include <cstdio>

#include "platform/Utf16.hpp"

namespace clavex {

namespace {

// A single UTF-16 code unit, for the one-character field names that become short options.
std::optional<char16_t> singleUnit(std::string_view name) {
  // "é" is two UTF-8 bytes but one unit, so it counts as single; an emoji outside the basic plane
  // takes two units and does not.
  std::u16string units = platform::utf16::fromUtf8(name);
  if (units.size() != 1) return std::nullopt;
  return units[0];
}

void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

}  // namespace

ArgSig ArgSig::create(std::string_view fieldName, const arg& decl, DefaultPtr defaultFn, ReaderPtr reader) {
  const std::optional<char16_t> single = singleUnit(fieldName);
  ArgSig sig;
  if (decl.short_ != 0) {
    sig.shortName = decl.short_;
  } else if (single && !decl.noDefaultName) {
    sig.shortName = *single;
  }
  sig.doc = decl.doc;
  // A one-character name never becomes a long name: field "q" declared with short_ 'x' answers to
  // 'x' alone.
  if (!decl.noDefaultName && !single) sig.defaultName = std::string(fieldName);
  sig.argName = decl.name;
  sig.default_ = std::move(defaultFn);
  sig.reader = std::move(reader);
  sig.positional = decl.positional;
  sig.hidden = decl.hidden;
  return sig;
}

FlatArgSigs ArgSig::flatten(const ArgSig& sig) { return {{sig, sig.reader}}; }

ArgSig::Parts ArgSig::unapply(const ArgSig& s) {
  // The two raw pointers are borrowed, so the tuple must not outlive the owners of the default and
  // the reader.
  return {s.unMappedName(), s.shortName, s.doc, s.default_.get(), s.reader.get(), s.positional, s.hidden};
}

std::optional<std::string> ArgSig::unMappedName() const { return argName ? argName : defaultName; }

std::optional<std::string> ArgSig::mappedName(const NameMapper& nameMapper) const {
  if (argName || !defaultName) return std::nullopt;
  return nameMapper(*defaultName);
}

std::optional<std::string> ArgSig::longName(const NameMapper& nameMapper) const {
  if (argName) return argName;
  // A mapper that yields nothing falls through to the unmapped default name.
  if (auto mapped = mappedName(nameMapper)) return mapped;
  return defaultName;
}

const TokensReader::Flag* ArgSig::flagReader() const {
  // The cast is unchecked and relies on kind() telling the reader's real type; a null reader gives
  // null.
  return reader && reader->kind() == ReaderKind::Flag ? static_cast<const TokensReader::Flag*>(reader.get())
                                                      : nullptr;
}

const TokensReader::Simple* ArgSig::simpleReader() const {
  return reader && reader->kind() == ReaderKind::Simple ? static_cast<const TokensReader::Simple*>(reader.get())
                                                        : nullptr;
}

const TokensReader::Leftover* ArgSig::leftoverReader() const {
  return reader && reader->kind() == ReaderKind::Leftover
             ? static_cast<const TokensReader::Leftover*>(reader.get())
             : nullptr;
}

bool ArgSig::operator==(const ArgSig& o) const {
  // The cheap parts first; the outcome is that of comparing the unapply tuples.
  return reader == o.reader && default_ == o.default_ && positional == o.positional && hidden == o.hidden &&
         shortName == o.shortName && unMappedName() == o.unMappedName() && doc == o.doc;
}

// Must use no part that operator== ignores, or equal signatures could hash differently. An
// explicit name and an equal default name therefore hash alike.
std::size_t ArgSig::hash() const {
  std::size_t h = 0;
  const std::optional<std::string> name = unMappedName();
  mix(h, name ? std::hash<std::string>()(*name) : 0x1);
  // Adding 2 keeps a present unit, even 0, apart from the 1 that stands for absence.
  mix(h, shortName ? static_cast<std::size_t>(*shortName) + 2 : 0x1);
  mix(h, doc ? std::hash<std::string>()(*doc) : 0x1);
  mix(h, std::hash<const void*>()(default_.get()));
  mix(h, std::hash<const void*>()(reader.get()));
  mix(h, positional ? 3 : 5);
  mix(h, hidden ? 7 : 11);
  return h;
}

std::string ArgSig::toString() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zx", hash());
  return std::string("clavex.ArgSig@") + buf;
}

}  // namespace clavex
