/*
 * Answers every lookup with "" at once, reading no setting.
 */
#include "os/proxy.h"

namespace platform {

std::string SystemProxyFor(const std::string&) { return ""; }

}  // namespace platform
