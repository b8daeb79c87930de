// Paths as the system takes them: the absolute form of a folder for the
// user to see, whether it lies in the system's temporary folder, and, on
// Windows, the one path maker every file call goes through, so that folders
// and names past MAX_PATH (260) still work. Plain functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The absolute form of `folder` ("" is the current folder) as the system
// writes it ("C:\dl\文章\", "/home/a/dl/"), ending in its separator. The
// folder need not exist. `folder` itself when the system cannot tell.
std::string AbsoluteFolder(const std::string& folder);

// Whether the absolute `folder` lies in the user's temporary folder, which
// Windows cleans (an exe started from inside a zip runs in it). Never on
// other systems: no launcher there runs a program from a folder it cleans.
bool InTemporaryFolder(const std::string& folder);

// Whether `path` is `folder` or lies under it; both absolute, with "\" or
// "/" as separators (the same), letters compared without case when
// `ignore_case` (Windows' rule, ASCII letters).
bool IsWithinFolder(std::string_view path, std::string_view folder, bool ignore_case);

// The extended-length form of a full Windows path, which no MAX_PATH limit
// applies to: "C:\a" -> "\\?\C:\a", "\\server\share\a" -> "\\?\UNC\server\share\a",
// "/" turned into "\" (the form takes no "/"). A path in that form already,
// or one that is not a full drive or share path, is returned as it is.
std::string ExtendedLengthPath(std::string_view full);

#ifdef _WIN32
// What every Windows file call is given for `path` (UTF-8, relative or
// absolute, "/" or "\"): its full path (GetFullPathNameW, which resolves "."
// and ".." as the extended form does not) in the extended-length form.
std::wstring LongPath(const std::string& path);

// LongPath as UTF-8, for a library that makes its own file calls (SQLite).
std::string ExtendedPathOf(const std::string& path);
#endif

}  // namespace platform
