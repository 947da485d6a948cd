#include "clavex/TokenGrouping.hpp"

#include <functional>
#include <optional>
#include <unordered_map>

#include "clavex/Util.hpp"
#include "platform/Utf16.hpp"

namespace clavex {

namespace {

using Tokens = std::vector<std::string>;

// One grouping run: the lookup tables are built when first needed and live only for the run.
class Grouper {
 public:
  Grouper(const Tokens& args, const FlatArgSigs& argSigs, bool allowPositional, bool allowRepeats,
          bool allowLeftover, const NameMapper& nameMapper)
      : args_(args),
        argSigs_(argSigs),
        allowRepeats_(allowRepeats),
        allowLeftover_(allowLeftover),
        nameMapper_(nameMapper) {
    for (std::size_t i = 0; i < argSigs_.size(); ++i) {
      if (isSimple(i) && (argSigs_[i].first.positional || allowPositional)) positional_.push_back(i);
    }
  }

  // The token loop.
  Result<TokenGrouping> rec() {
    GroupingMap map;
    std::size_t i = 0;
    while (i < args_.size()) {
      const std::string& head = args_[i];
      std::optional<std::size_t> next;
      if (head.size() >= 2 && head[0] == '-' && head[1] != '-') {
        auto outcome = parseCombinedShortTokens(i, map);
        if (outcome.incomplete) return incomplete(*outcome.incomplete);
        next = outcome.next;
      } else if (!head.empty() && head[0] == '-' && head.find_first_not_of('-') != std::string::npos) {
        auto outcome = parseLongToken(i, map);
        if (outcome.incomplete) return incomplete(*outcome.incomplete);
        next = outcome.next;
      } else {
        next = placePositional(i, map);
      }
      if (!next) return complete(Tokens(args_.begin() + static_cast<std::ptrdiff_t>(i), args_.end()), map);
      i = *next;
    }
    return complete({}, map);
  }

 private:
  // Where the loop goes on (nothing: stop at the head), or the signature whose value is missing.
  struct Step {
    std::optional<std::size_t> next;
    std::optional<std::size_t> incomplete;
  };

  bool isFlag(std::size_t i) const { return argSigs_[i].second->kind() == ReaderKind::Flag; }
  bool isSimple(std::size_t i) const { return argSigs_[i].second->kind() == ReaderKind::Simple; }
  const ArgSig& sig(std::size_t i) const { return argSigs_[i].first; }

  static void add(GroupingMap& map, const ArgSig& sig, std::string text) {
    map = Util::appendMap(std::move(map), sig, std::move(text));
  }

  Result<TokenGrouping> incomplete(std::size_t sigIndex) const {
    return MismatchedArguments{{}, {}, {}, sig(sigIndex)};
  }

  // The long-name table from a function giving each signature's keys; a later signature owns a shared key.
  std::unordered_map<std::string, std::size_t> makeKeywordArgMap(
      const std::function<std::vector<std::string>(std::size_t)>& keysOf) const {
    std::unordered_map<std::string, std::size_t> table;
    for (std::size_t i = 0; i < argSigs_.size(); ++i) {
      for (const std::string& key : keysOf(i)) table.insert_or_assign(key, i);
    }
    return table;
  }

  // The signature (with its reader) that a long-option name leads to.
  std::optional<std::size_t> lookupArgMap(const std::string& name) {
    if (!longKeywordArgMap_) {
      longKeywordArgMap_ = makeKeywordArgMap([this](std::size_t i) {
        std::vector<std::string> keys;
        if (!isFlag(i) && !(isSimple(i) && !sig(i).positional)) return keys;
        if (auto mapped = sig(i).mappedName(nameMapper_)) keys.push_back("--" + *mapped);
        if (auto declared = sig(i).unMappedName()) keys.push_back("--" + *declared);
        return keys;
      });
    }
    auto it = longKeywordArgMap_->find(name);
    if (it == longKeywordArgMap_->end()) return std::nullopt;
    return it->second;
  }

  std::unordered_map<char16_t, std::size_t> makeShortMap(bool flagsOnly) const {
    std::unordered_map<char16_t, std::size_t> table;
    for (std::size_t i = 0; i < argSigs_.size(); ++i) {
      if (sig(i).positional || !sig(i).shortName || (flagsOnly && !isFlag(i))) continue;
      table.insert_or_assign(*sig(i).shortName, i);
    }
    return table;
  }

  std::optional<std::size_t> lookupShortFlag(char16_t c) {
    if (!shortFlagArgMap_) shortFlagArgMap_ = makeShortMap(true);
    auto it = shortFlagArgMap_->find(c);
    if (it == shortFlagArgMap_->end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::size_t> lookupShortArg(char16_t c) {
    if (!shortArgMap_) shortArgMap_ = makeShortMap(false);
    auto it = shortArgMap_->find(c);
    if (it == shortArgMap_->end()) return std::nullopt;
    return it->second;
  }

  // A head that starts with "--" (or more dashes) and is more than dashes.
  Step parseLongToken(std::size_t i, GroupingMap& map) {
    const std::string& head = args_[i];
    const std::size_t eq = head.find('=');
    if (eq != std::string::npos) {
      auto found = lookupArgMap(head.substr(0, eq));
      if (!found || !isSimple(*found)) return {};
      add(map, sig(*found), head.substr(eq + 1));
      return {i + 1, std::nullopt};
    }
    auto found = lookupArgMap(head);
    if (!found) return {};
    if (isFlag(*found)) {
      add(map, sig(*found), "");
      return {i + 1, std::nullopt};
    }
    // A value option takes the next token, whatever it looks like.
    if (i + 1 >= args_.size()) return {std::nullopt, found};
    add(map, sig(*found), args_[i + 1]);
    return {i + 2, std::nullopt};
  }

  // A cluster of short options such as -i, -ij4, -j=4 or -Dk=v. The flags of the cluster are applied only
  // once the whole cluster is accepted: a cluster with an unknown letter is left over as a whole.
  Step parseCombinedShortTokens(std::size_t i, GroupingMap& map) {
    const std::string& head = args_[i];
    std::vector<std::size_t> flags;
    std::size_t pos = 1;  // byte offset of the next code point after the dash
    while (pos < head.size()) {
      const char32_t cp = platform::utf16::decodeAt(head, pos);
      char16_t units[2];
      int unitCount = 1;
      if (cp >= 0x10000) {
        units[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        unitCount = 2;
      } else {
        units[0] = static_cast<char16_t>(cp);
      }
      for (int u = 0; u < unitCount; ++u) {
        if (auto flag = lookupShortFlag(units[u])) {
          flags.push_back(*flag);
          continue;
        }
        auto option = lookupShortArg(units[u]);
        if (!option) return {};
        for (std::size_t f : flags) add(map, sig(f), "");
        // The rest of the head after this code unit is the value; the second half of a split pair cannot be
        // written on its own and reads as U+FFFD.
        std::string rest = u + 1 < unitCount ? platform::utf16::toUtf8(std::u16string(1, units[1])) : std::string();
        rest += head.substr(pos);
        if (!rest.empty()) {
          if (rest[0] == '=') rest.erase(0, 1);
          add(map, sig(*option), std::move(rest));
          return {i + 1, std::nullopt};
        }
        if (i + 1 >= args_.size()) return {std::nullopt, option};
        add(map, sig(*option), args_[i + 1]);
        return {i + 2, std::nullopt};
      }
    }
    for (std::size_t f : flags) add(map, sig(f), "");
    return {i + 1, std::nullopt};
  }

  // A plain token goes to the first positional signature that has no token yet.
  std::optional<std::size_t> placePositional(std::size_t i, GroupingMap& map) {
    for (std::size_t p : positional_) {
      if (!map.contains(sig(p))) {
        add(map, sig(p), args_[i]);
        return i + 1;
      }
    }
    return std::nullopt;
  }

  // The final checks.
  Result<TokenGrouping> complete(Tokens remaining, const GroupingMap& map) const {
    MismatchedArguments failure;
    for (const auto& [entrySig, tokens] : map.entries()) {
      if (tokens.size() < 2 || allowRepeats_) continue;
      const ReaderKind kind = entrySig.reader->kind();
      const bool mayRepeat = kind == ReaderKind::Leftover ||
                             (kind == ReaderKind::Simple && entrySig.simpleReader()->alwaysRepeatable());
      if (!mayRepeat) failure.duplicate.emplace_back(entrySig, tokens);
    }
    for (std::size_t i = 0; i < argSigs_.size(); ++i) {
      if (!isSimple(i)) continue;
      const auto* reader = static_cast<const TokensReader::Simple*>(argSigs_[i].second.get());
      if (!reader->allowEmpty() && !sig(i).default_ && !map.contains(sig(i))) failure.missing.push_back(sig(i));
    }
    if (!allowLeftover_) failure.unknown = remaining;
    if (!failure.duplicate.empty() || !failure.missing.empty() || !failure.unknown.empty()) return failure;
    return Success<TokenGrouping>{{std::move(remaining), map}};
  }

  const Tokens& args_;
  const FlatArgSigs& argSigs_;
  const bool allowRepeats_;
  const bool allowLeftover_;
  const NameMapper& nameMapper_;
  std::vector<std::size_t> positional_;
  std::optional<std::unordered_map<std::string, std::size_t>> longKeywordArgMap_;
  std::optional<std::unordered_map<char16_t, std::size_t>> shortFlagArgMap_;
  std::optional<std::unordered_map<char16_t, std::size_t>> shortArgMap_;
};

}  // namespace

std::size_t TokenGrouping::hash() const {
  std::size_t h = 0x546f6b;
  for (const std::string& t : remaining) h = h * 31 + std::hash<std::string>()(t);
  return h * 31 + grouped.hash();
}

Result<TokenGrouping> TokenGrouping::groupArgs(const std::vector<std::string>& flatArgs0, const FlatArgSigs& argSigs,
                                               bool allowPositional, bool allowRepeats, bool allowLeftover,
                                               const NameMapper& nameMapper) {
  return Grouper(flatArgs0, argSigs, allowPositional, allowRepeats, allowLeftover, nameMapper).rec();
}

}  // namespace clavex
