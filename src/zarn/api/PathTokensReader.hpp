#pragma once
// The value reader of path-valued command-line options: the last token given, resolved against the
// workspace root.

#include <memory>
#include <string>
#include <vector>

#include "clavex/TokensReader.hpp"
#include "os/Path.hpp"

namespace zarn::api {

class PathTokensReader final : public clavex::SimpleReader<os::Path> {
 public:
  // The one reader, shared by every signature and every parse.
  static const std::shared_ptr<const PathTokensReader>& instance();

  std::string shortName() const override { return "path"; }
  // A text that the path model refuses (".." steps above the root, or an unusable workspace root) raises
  // its error, which the parser reports as an invalid value of the option. Never gives an error text.
  clavex::Either<os::Path> readTyped(const std::vector<std::string>& tokens) const override;
};

}  // namespace zarn::api
