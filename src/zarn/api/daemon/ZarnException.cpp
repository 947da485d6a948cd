/*
 * Compares dynamic types; ZarnException is final, so no subclass is missed.
 */
#include "zarn/api/daemon/ZarnException.hpp"

#include <typeinfo>

namespace zarn::api::daemon {

bool isZarnException(const std::exception& e) { return typeid(e) == typeid(ZarnException); }

}  // namespace zarn::api::daemon
