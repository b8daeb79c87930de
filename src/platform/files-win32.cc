/*
 * Does the file work through the wide Win32 calls: paths pass through Widen, and times are
 * converted between Unix seconds and FILETIME ticks on the way in and out. Where the caller takes
 * an error text, Reason builds it from GetLastError, which has to be read before another system
 * call can replace it. The functions share no state, and a write that fails midway leaves the
 * partial file in place.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <limits>

#include "platform/files.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "没有写入权限或文件被占用";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return "文件名过长";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "磁盘空间不足";
    case ERROR_PATH_NOT_FOUND: return "保存目录不存在";
    case ERROR_WRITE_PROTECT: return "保存目录是只读的";
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return "文件名含有文件系统不接受的字符";
    default: return "系统错误 " + std::to_string(error);
  }
}

// Clamps before converting, so that neither the multiplication nor the sum overflows and the ticks
// never go below zero. Second 0 becomes 116444736000000000 ticks; the lowest second kept,
// -11644473600, becomes 0.
FILETIME ToFileTime(std::int64_t seconds) {
  const std::int64_t most = (std::numeric_limits<std::int64_t>::max() - kEpochDifference) / kTicksPerSecond;
  const std::int64_t least = -kEpochDifference / kTicksPerSecond;
  if (seconds > most) seconds = most;
  if (seconds < least) seconds = least;
  const auto ticks = static_cast<std::uint64_t>(seconds * kTicksPerSecond + kEpochDifference);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

std::int64_t FromFileTime(const FILETIME& time) {
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                time.dwLowDateTime);
  const std::int64_t since_epoch = ticks - kEpochDifference;
  // Whole seconds, rounding toward the past like a Unix file time.
  return since_epoch >= 0 ? since_epoch / kTicksPerSecond : -((-since_epoch + kTicksPerSecond - 1) / kTicksPerSecond);
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool MakeFolders(const std::string& path) {
  const std::wstring wide = Widen(path);
  // Create each missing folder from the top down; a drive or a folder that
  // exists already simply fails to be created again.
  for (std::size_t i = 1; i <= wide.size(); ++i) {
    // For "C:\a/b" the prefixes tried are "C:", "C:\a" and "C:\a/b"; starting at 1 keeps a leading
    // separator from yielding an empty one.
    if (i == wide.size() || wide[i] == L'/' || wide[i] == L'\\') {
      CreateDirectoryW(wide.substr(0, i).c_str(), nullptr);
    }
  }
  // The results of the creations are ignored, so this alone decides; a plain file of that name
  // gives false.
  return IsFolder(wide);
}

bool FileModTime(const std::string& path, std::int64_t* seconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return false;
  *seconds = FromFileTime(data.ftLastWriteTime);
  return true;
}

bool WriteStampedFile(const std::string& path, std::span<const std::string_view> pieces, std::int64_t seconds,
                      std::string* error) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = Reason(GetLastError());
    return false;
  }
  bool ok = true;
  for (const std::string_view piece : pieces) {
    const char* p = piece.data();
    std::size_t left = piece.size();
    while (ok && left > 0) {
      // WriteFile takes a 32-bit length, so a longer piece goes in steps of 1 GiB: 2.5 GiB is
      // asked for as 1, 1 and 0.5.
      const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
      DWORD written = 0;
      // A success that wrote nothing counts as a failure, since left would never shrink.
      ok = WriteFile(file, p, chunk, &written, nullptr) != 0 && written > 0;
      p += written;
      left -= written;
    }
  }
  // Times set through the handle stick: closing it does not touch them again.
  const FILETIME time = ToFileTime(seconds);
  // Skipped after a failed write, so that GetLastError below still tells of the write.
  ok = ok && SetFileTime(file, nullptr, &time, &time) != 0;
  if (!ok) *error = Reason(GetLastError());
  // The handle is closed whether or not the write succeeded; a failing close is reported only when
  // nothing failed before it, so the first reason stays.
  if (!CloseHandle(file) && ok) {
    *error = Reason(GetLastError());
    ok = false;
  }
  return ok;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *error = Reason(GetLastError());
    return false;
  }
  return true;
}

void RemoveFile(const std::string& path) { DeleteFileW(Widen(path).c_str()); }

}  // namespace platform
