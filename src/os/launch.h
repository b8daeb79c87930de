// Opening an address with the system's default handler.
#pragma once

#include <string>

namespace platform {

// Starts the system's opener for `address` ("cmd /c start" on Windows,
// xdg-open elsewhere) without waiting for it; failures are silent.
void OpenAddress(const std::string& address);

}  // namespace platform
