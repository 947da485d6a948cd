/*
 * Rethrows the captured error, which must not be null, so the catch clauses can sort it by type.
 */
#include "clavex/TokensReader.hpp"

namespace clavex {

std::string describeError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return platform::describe(e);
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace clavex
