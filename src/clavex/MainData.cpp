/*
 * Stores an option set's description and derives two further signature lists from it once, in the
 * constructor. Naming prefers the explicit name, then the mapper's answer, then the default name.
 */
#include "clavex/MainData.hpp"

namespace clavex {

MainDataBase::MainDataBase(std::optional<std::string> mainName, std::string defaultName,
                           std::vector<ArgSig> argSigs0, std::optional<std::string> doc)
    : mainName_(std::move(mainName)),
      defaultName_(std::move(defaultName)),
      argSigs0_(std::move(argSigs0)),
      doc_(std::move(doc)) {
  for (const ArgSig& sig : argSigs0_) {
    for (auto& flat : ArgSig::flatten(sig)) flattenedArgSigs_.push_back(std::move(flat));
  }
  // Reads the flattened list, so it has to follow the loop that fills it.
  for (const auto& [sig, reader] : flattenedArgSigs_) {
    if (!sig.hidden && !reader->isConstant()) renderedArgSigs_.push_back(sig);
  }
}

std::string MainDataBase::name(const NameMapper& nameMapper) const {
  if (mainName_) return *mainName_;
  if (auto mapped = mappedName(nameMapper)) return *mapped;
  return defaultName_;
}

std::optional<std::string> MainDataBase::mappedName(const NameMapper& nameMapper) const {
  if (mainName_) return std::nullopt;
  return nameMapper(defaultName_);
}

std::size_t MainDataBase::descriptionHash() const {
  // An absent name or doc counts as 1; the derived lists are left out because they follow from
  // argSigs0_.
  std::size_t h = mainName_ ? std::hash<std::string>()(*mainName_) : 1;
  h = h * 31 + std::hash<std::string>()(defaultName_);
  for (const ArgSig& sig : argSigs0_) h = h * 31 + sig.hash();
  return h * 31 + (doc_ ? std::hash<std::string>()(*doc_) : 1);
}

}  // namespace clavex
