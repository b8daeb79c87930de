#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "os/launch.h"
#include "os/windows_text.h"

namespace platform {

void OpenAddress(const std::string& address) {
  // "cmd /c start ADDRESS" opens it with the default handler; not waited for.
  std::wstring command = L"cmd /c start " + Widen(address);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace platform
