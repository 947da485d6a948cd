// Runs its steps in order and prints one line for each:
//   root          "root=" + the workspace root, or "root-error=" + the error's description
//   set=<text>    sets ZARN_WORKSPACE_ROOT to the text
//   formatters    "formatters=" + whether the JSON formatters are set up (true or false)
//   parser        builds the option set's parser
//   parse ...     parses the remaining arguments: "home=" + the home option's value, or "failure=" + the
//                 first line of the failure text

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/Errors.hpp"
#include "zarn/api/BuildCtx.hpp"
#include "zarn/api/JsonFormatters.hpp"
#include "zarn/internal/ZarnCliConfig.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> steps(argv + 1, argv + argc);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    if (step == "root") {
      try {
        const std::string root = zarn::api::BuildCtx::workspaceRoot().toString();
        std::cout << "root=" << root << "\n";
      } catch (const std::exception& e) {
        std::cout << "root-error=" << platform::describe(e) << "\n";
      }
    } else if (step == "formatters") {
      std::cout << "formatters=" << (zarn::api::JsonFormatters::isSetUp() ? "true" : "false") << "\n";
    } else if (step == "parser") {
      zarn::internal::ZarnCliConfig::parser();
    } else if (step.rfind("set=", 0) == 0) {
      ::setenv("ZARN_WORKSPACE_ROOT", step.substr(4).c_str(), 1);
    } else if (step == "parse") {
      const std::vector<std::string> args(steps.begin() + static_cast<std::ptrdiff_t>(i) + 1, steps.end());
      auto result = zarn::internal::ZarnCliConfig::parse(args);
      if (auto* ok = std::get_if<zarn::api::daemon::Success<zarn::internal::ZarnCliConfig>>(&result)) {
        std::cout << "home=" << ok->value.home.toString() << "\n";
      } else {
        const std::string& text = std::get<zarn::api::daemon::Failure>(result).error;
        std::cout << "failure=" << text.substr(0, text.find('\n')) << "\n";
      }
      break;
    } else {
      std::cerr << "unknown step: " << step << "\n";
      return 2;
    }
  }
  return 0;
}
