#include "zarn/api/PathTokensReader.hpp"

#include <stdexcept>

#include "zarn/api/BuildCtx.hpp"

namespace zarn::api {

const std::shared_ptr<const PathTokensReader>& PathTokensReader::instance() {
  static const std::shared_ptr<const PathTokensReader> reader = std::make_shared<const PathTokensReader>();
  return reader;
}

clavex::Either<os::Path> PathTokensReader::readTyped(const std::vector<std::string>& tokens) const {
  // The parser never asks without a token, since this reader does not accept an empty list.
  if (tokens.empty()) throw std::invalid_argument("a path option needs a value");
  return clavex::right<os::Path>(os::Path::apply(tokens.back(), BuildCtx::workspaceRoot()));
}

}  // namespace zarn::api
