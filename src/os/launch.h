// Opening an address with the system's default handler; what started the
// program (the shell a command for the user is written for) and where the
// program itself is. Any thread.
#pragma once

#include <string>

namespace platform {

// Starts the system's opener for `address` ("cmd /c start" on Windows,
// xdg-open elsewhere) without waiting for it; failures are silent.
void OpenAddress(const std::string& address);

// The shell a command the program prints is to be pasted into: on Windows
// the parent process's (PowerShell or pwsh; Explorer for a double-click;
// anything else counts as cmd), elsewhere a POSIX shell.
enum class Shell { kCmd, kPowerShell, kDoubleClick, kPosix };
Shell StartingShell();

// The program's own file in full, as the system names it (so a command
// printed for the user runs this program, whatever it was renamed to and
// wherever the command is pasted); "Tolvane" when the system cannot tell.
std::string ProgramPath();

}  // namespace platform
