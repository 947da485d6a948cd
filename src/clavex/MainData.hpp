#pragma once
// The description of one option set: its name, its signatures in declaration order, its doc, and the build
// function that makes the final value from the parsed field values.
//
// Field values. invokeRaw receives one std::any per signature, in declaration order, holding:
//   FlagRead                    clavex::Flag
//   BooleanRead                 bool
//   IntRead                     std::int32_t
//   StringRead                  std::string
//   OptionRead<T>               std::optional<T>
//   SeqRead<T, C>               C (std::vector<T> unless chosen otherwise)
//   MapRead<K, V>               std::map<K, V>
//   LeftoverRead<T>             clavex::Leftover<T>
//   SimpleReader<T> of your own T
// A field that was not given and whose reader does not accept an empty token list holds what its default
// function returned, which must therefore be of the same type. fieldValue<T>(values, i) reads one.

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "clavex/ArgSig.hpp"

namespace clavex {

// The declaration record of an option set.
struct main {
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> doc = std::nullopt;

  bool operator==(const main&) const = default;
};

// Field value i, as the type its reader yields; std::out_of_range or std::bad_any_cast when it is not there.
template <typename T>
const T& fieldValue(const std::vector<std::any>& values, std::size_t i) {
  if (i >= values.size()) throw std::out_of_range(std::to_string(i));
  return std::any_cast<const T&>(values[i]);
}

// The part of an option set's description that does not depend on the type it builds.
class MainDataBase {
 public:
  const std::optional<std::string>& mainName() const { return mainName_; }
  const std::string& defaultName() const { return defaultName_; }
  const std::vector<ArgSig>& argSigs0() const { return argSigs0_; }
  const std::optional<std::string>& doc() const { return doc_; }
  // Every signature with its terminal reader, in declaration order.
  const FlatArgSigs& flattenedArgSigs() const { return flattenedArgSigs_; }
  // The signatures that the signature block lists: not hidden, reader not constant; in declaration order.
  const std::vector<ArgSig>& renderedArgSigs() const { return renderedArgSigs_; }

  // mainName, else the mapped construction-function name, else that name.
  std::string name(const NameMapper& nameMapper) const;
  // Absent when mainName is present, else the mapper applied to defaultName.
  std::optional<std::string> mappedName(const NameMapper& nameMapper) const;

  // Over the stored fields of the description (the build function is added by MainData).
  std::size_t descriptionHash() const;

 protected:
  MainDataBase(std::optional<std::string> mainName, std::string defaultName, std::vector<ArgSig> argSigs0,
               std::optional<std::string> doc);
  bool sameDescription(const MainDataBase& o) const {
    return mainName_ == o.mainName_ && defaultName_ == o.defaultName_ && argSigs0_ == o.argSigs0_ && doc_ == o.doc_;
  }

 private:
  std::optional<std::string> mainName_;
  std::string defaultName_;
  std::vector<ArgSig> argSigs0_;
  std::optional<std::string> doc_;
  FlatArgSigs flattenedArgSigs_;
  std::vector<ArgSig> renderedArgSigs_;
};

template <typename T>
class MainData : public MainDataBase {
 public:
  // The companion object and the field values in signature order in, the built value out.
  using InvokeRaw = std::function<T(const std::any& companion, const std::vector<std::any>& values)>;

  MainData(std::optional<std::string> mainName, std::string defaultName, std::vector<ArgSig> argSigs0,
           std::optional<std::string> doc, std::shared_ptr<const InvokeRaw> invokeRaw)
      : MainDataBase(std::move(mainName), std::move(defaultName), std::move(argSigs0), std::move(doc)),
        invokeRaw_(std::move(invokeRaw)) {}

  // From the construction function's name, the option set's declaration record, its signatures and its
  // build function; the build function is not called here.
  static MainData create(std::string defaultName, const main& decl, std::vector<ArgSig> argSigs,
                         InvokeRaw invokeRaw) {
    return MainData(decl.name, std::move(defaultName), std::move(argSigs), decl.doc,
                    std::make_shared<const InvokeRaw>(std::move(invokeRaw)));
  }

  const InvokeRaw& invokeRaw() const { return *invokeRaw_; }

  // The five stored fields; the build function by identity.
  bool operator==(const MainData& o) const { return sameDescription(o) && invokeRaw_ == o.invokeRaw_; }
  std::size_t hash() const { return descriptionHash() * 31 + std::hash<const void*>()(invokeRaw_.get()); }

 private:
  std::shared_ptr<const InvokeRaw> invokeRaw_;
};

}  // namespace clavex
