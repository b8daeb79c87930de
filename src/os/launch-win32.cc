#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

#include <cwctype>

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

Shell StartingShell() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return Shell::kCmd;
  // The exe name of process `id`; empty when it is gone.
  const auto name_of = [snapshot](DWORD id, DWORD* parent) {
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ProcessID != id) continue;
      if (parent != nullptr) *parent = entry.th32ParentProcessID;
      std::wstring name = entry.szExeFile;
      for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
      return name;
    }
    return std::wstring();
  };
  DWORD parent = 0;
  const bool found = !name_of(GetCurrentProcessId(), &parent).empty();
  const std::wstring shell = found ? name_of(parent, nullptr) : std::wstring();
  CloseHandle(snapshot);
  if (shell == L"powershell.exe" || shell == L"pwsh.exe") return Shell::kPowerShell;
  if (shell == L"explorer.exe") return Shell::kDoubleClick;
  return Shell::kCmd;
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "Tolvane";
    if (length < path.size()) {
      path.resize(length);
      // A path past MAX_PATH comes as \\?\…: shown as the user knows it.
      if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + Narrow(path.substr(8));
      if (path.rfind(L"\\\\?\\", 0) == 0) return Narrow(path.substr(4));
      return Narrow(path);
    }
    if (path.size() >= 32768) return "Tolvane";
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
