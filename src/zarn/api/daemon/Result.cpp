/*
 * Compares, lists, prints and hashes a Failure over the same six fields in declaration order.
 * Equality, text and hash recurse into chainedFailure and stop at a null pointer, so their depth
 * grows with the chain.
 */
#include "zarn/api/daemon/Result.hpp"

namespace zarn::api::daemon {

bool Failure::operator==(const Failure& o) const {
  if (error != o.error || file != o.file || position != o.position || exceptionTraces != o.exceptionTraces ||
      extraText != o.extraText) {
    return false;
  }
  // Past this line both pointers are set, so the dereferences below hold; two nulls are equal, one
  // null is not.
  if (!chainedFailure || !o.chainedFailure) return !chainedFailure && !o.chainedFailure;
  return *chainedFailure == *o.chainedFailure;
}

std::any Failure::element(std::size_t i) const {
  switch (i) {
    case 0: return error;
    // The any holds the std::optional itself, so a cast must name that type even when a file is
    // set.
    case 1: return file;
    case 2: return position;
    case 3: return exceptionTraces;
    case 4: return extraText;
    case 5: return chainedFailure;
    default: throw std::out_of_range(std::to_string(i));
  }
}

std::vector<std::any> Failure::elements() const {
  std::vector<std::any> out;
  for (std::size_t i = 0; i < arity(); ++i) out.push_back(element(i));
  return out;
}

std::ostream& operator<<(std::ostream& out, const Failure& f) { return out << f.toString(); }

// With just the error "boom" set this gives "Failure(boom,None,-1,List(),,None)".
std::string Failure::toString() const {
  std::string out = "Failure(" + error + ",";
  out += file ? "Some(" + *file + ")" : "None";
  out += "," + std::to_string(position) + ",List(";
  for (std::size_t i = 0; i < exceptionTraces.size(); ++i) out += (i ? ", " : "") + exceptionTraces[i];
  out += ")," + extraText + ",";
  out += chainedFailure ? "Some(" + chainedFailure->toString() + ")" : "None";
  return out + ")";
}

// Equal failures hash alike because == compares every field mixed here; an absent file or chain
// mixes in 0.
std::size_t hashValue(const Failure& f) {
  std::size_t h = std::hash<std::string>{}(f.error);
  auto mix = [&h](std::size_t v) { h = h * 31 + v; };
  mix(f.file ? std::hash<std::string>{}(*f.file) : 0);
  mix(std::hash<std::int32_t>{}(f.position));
  for (const auto& t : f.exceptionTraces) mix(std::hash<std::string>{}(t));
  mix(std::hash<std::string>{}(f.extraText));
  mix(f.chainedFailure ? hashValue(*f.chainedFailure) : 0);
  return h;
}

}  // namespace zarn::api::daemon
