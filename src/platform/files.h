// Files and folders, named by UTF-8 paths with "/" (or "\" on Windows) as separator.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Creates `path` and its missing parents (permission bits 0777). True when
// the folder exists afterwards.
bool MakeFolders(const std::string& path);

// The modification time of an existing file, whole seconds since 1970 UTC.
// False when there is no such file or it cannot be queried.
bool FileModTime(const std::string& path, std::int64_t* seconds);

// Creates or empties `path` (permission bits 0666), writes `pieces` one
// after another, sets its access and modification times to `seconds` since
// 1970 UTC, and closes it. On failure returns false with the system's reason
// in `error`.
bool WriteStampedFile(const std::string& path, std::span<const std::string_view> pieces, std::int64_t seconds,
                      std::string* error);

// Renames `from` to `to` in one step, replacing `to` when it exists.
bool RenameOver(const std::string& from, const std::string& to, std::string* error);

// Removes a file; quiet when it is missing.
void RemoveFile(const std::string& path);

}  // namespace platform
