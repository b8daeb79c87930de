#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "base/mutex.h"
#include "os/console.h"
#include "os/windows_text.h"
#include "tolvane_version.h"

namespace platform {

namespace {

work::Mutex output_lock;  // one line whole at a time

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// One UTF-16 unit typed at the console; false at end of input or on error.
bool ReadConsoleUnit(HANDLE input, wchar_t* unit) {
  DWORD read = 0;
  return ReadConsoleW(input, unit, 1, &read, nullptr) != 0 && read == 1;
}

bool ReadByte(HANDLE input, char* byte) {
  DWORD read = 0;
  return ReadFile(input, byte, 1, &read, nullptr) != 0 && read == 1;
}

// The code pages the console had before ConsoleInit; 0: nothing to restore.
// The console outlives the run, and a code page left at UTF-8 garbles what
// other programs later print in it.
UINT first_output_page = 0;
UINT first_input_page = 0;

// The console's title before ours: PowerShell and a shortcut's console keep
// whatever title a program leaves.
std::wstring first_title;

void RestoreCodePages() {
  if (first_output_page != 0) SetConsoleOutputCP(first_output_page);
  if (first_input_page != 0) SetConsoleCP(first_input_page);
  if (!first_title.empty()) SetConsoleTitleW(first_title.c_str());
}

// Ctrl+C, Ctrl+Break and closing the console end the process without its
// exit handlers: the pages are put back here, then Windows goes on as usual.
BOOL WINAPI RestoreOnInterrupt(DWORD) {
  RestoreCodePages();
  return FALSE;
}

}  // namespace

void ConsoleInit() {
  first_output_page = GetConsoleOutputCP();
  first_input_page = GetConsoleCP();
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  wchar_t title[1024];
  const DWORD length = GetConsoleTitleW(title, 1024);
  if (length > 0 && length < 1024) first_title.assign(title, length);
  SetConsoleTitleW(Widen(std::string("Tolvane ") + TOLVANE_VERSION_TEXT).c_str());
  std::atexit(RestoreCodePages);
  SetConsoleCtrlHandler(RestoreOnInterrupt, TRUE);
}

std::vector<std::string> ProgramArguments(int, char**) {
  // The narrow argv is in the ANSI code page; the wide command line is exact.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

void Print(std::string_view text) {
  const work::MutexLock hold(&output_lock);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (IsConsole(output)) {
    // A console shows UTF-16 right whatever its code page.
    const std::wstring wide = Widen(text);
    DWORD written = 0;
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(output, data, static_cast<DWORD>(left), &written, nullptr)) {
      const DWORD error = GetLastError();
      // Nobody reads any more: end as a closed console would end the run.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {
        RestoreCodePages();
        std::_Exit(0);
      }
      return;
    }
    if (written == 0) return;
    data += written;
    left -= written;
  }
}

bool ReadLine(std::string* line) {
  line->clear();
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  bool any = false;
  if (IsConsole(input)) {
    std::wstring wide;
    wchar_t unit;
    while (ReadConsoleUnit(input, &unit)) {
      any = true;
      if (unit == L'\n') break;
      wide.push_back(unit);
    }
    *line = Narrow(wide);
  } else {
    char byte;
    while (ReadByte(input, &byte)) {
      any = true;
      if (byte == '\n') break;
      line->push_back(byte);
    }
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

void WaitForKey() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsole(input)) {
    wchar_t unit;
    ReadConsoleUnit(input, &unit);
  } else {
    char byte;
    ReadByte(input, &byte);
  }
}

}  // namespace platform
