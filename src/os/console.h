// The console: UTF-8 text out and in, whatever the console's code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sets the console up for UTF-8 output; call once at start, from the main
// thread, before any other thread runs. On POSIX systems a write to a closed
// pipe no longer kills the process with SIGPIPE: Print ends the run instead.
// On Windows the console's input and output code pages are put back as they
// were when the process exits (or the console is closed or interrupted).
void ConsoleInit();

// The process's arguments as UTF-8, the program's own path first.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes `text` to standard output in one piece: concurrent calls never mix
// inside one text. Flushed at once, so progress lines show as they come. Any
// thread may call it. When the reader of standard output has gone (a closed
// pipe, as with `Tolvane ... | head`), the run ends at once and quietly, with
// status 0, as when its console is closed; other write failures are ignored.
void Print(std::string_view text);

// Reads one line of standard input as UTF-8, without its line break.
// False at end of input (or on a read error) before any character.
bool ReadLine(std::string* line);

// Waits until one character can be read from standard input and reads it.
// Returns at once at end of input or on a read error.
void WaitForKey();

}  // namespace platform
