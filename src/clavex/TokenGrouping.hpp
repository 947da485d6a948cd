#pragma once
// The first stage of a parse: one walk over the tokens that assigns each token to a signature without converting
// anything. Options are taken only from the front: the first token that cannot be placed (a plain word with no
// free positional signature, "-", "--", an unknown option, a switch given with "=" and a value, a cluster with an
// unknown letter) and every token after it, options included, are left over unchanged.

#include <string>
#include <vector>

#include "clavex/ArgSig.hpp"
#include "clavex/GroupingMap.hpp"
#include "clavex/Result.hpp"

namespace clavex {

struct TokenGrouping {
  std::vector<std::string> remaining;  // the token where grouping stopped and all after it
  GroupingMap grouped;                 // the tokens per signature (the empty text for each use of a switch)

  bool operator==(const TokenGrouping&) const = default;
  std::size_t hash() const;
  std::string toString() const { return recordText("TokenGrouping", remaining, grouped); }

  // Success with the grouping, or MismatchedArguments: an option that needs a value and has none ends the walk
  // at once (incomplete); otherwise the final checks report duplicates (when repeats are not allowed), missing
  // signatures (no token, no default, reader not accepting none) and, without a leftover signature, the
  // left-over tokens as unknown.
  static Result<TokenGrouping> groupArgs(const std::vector<std::string>& flatArgs0, const FlatArgSigs& argSigs,
                                         bool allowPositional, bool allowRepeats, bool allowLeftover,
                                         const NameMapper& nameMapper);
};

}  // namespace clavex

template <>
struct std::hash<clavex::TokenGrouping> {
  std::size_t operator()(const clavex::TokenGrouping& g) const { return g.hash(); }
};
