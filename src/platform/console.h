// The console: UTF-8 text out and in, whatever the console's code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sets the console up for UTF-8 output; call once at start.
void ConsoleInit();

// The process's arguments as UTF-8, the program's own path first.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes `text` to standard output in one piece: concurrent calls never mix
// inside one text. Flushed at once, so progress lines show as they come.
void Print(std::string_view text);

// Reads one line of standard input as UTF-8, without its line break.
// False at end of input (or on a read error) before any character.
bool ReadLine(std::string* line);

// Waits until one character can be read from standard input and reads it.
// Returns at once at end of input or on a read error.
void WaitForKey();

}  // namespace platform
