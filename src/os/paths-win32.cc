#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "os/paths.h"
#include "os/windows_text.h"

namespace platform {

namespace {

// GetFullPathNameW of `wide`; empty when it fails. The second call is sized
// by the first: a full path may be far past MAX_PATH.
std::wstring FullPath(const std::wstring& wide) {
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return L"";
  full.resize(length);
  return full;
}

}  // namespace

std::string AbsoluteFolder(const std::string& folder) {
  const std::wstring full = FullPath(Widen(folder.empty() ? "." : folder));
  if (full.empty()) return folder;
  std::string text = Narrow(full);
  if (text.back() != '\\' && text.back() != '/') text.push_back('\\');
  return text;
}

bool InTemporaryFolder(const std::string& folder) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return false;
  // The temporary folder may be named in its 8.3 form (C:\Users\ADMINI~1\…).
  std::wstring named(temp, length);
  const DWORD size = GetLongPathNameW(named.c_str(), nullptr, 0);
  if (size > 0) {
    std::wstring whole(size, L'\0');
    const DWORD got = GetLongPathNameW(named.c_str(), whole.data(), size);
    if (got > 0 && got < size) named.assign(whole.data(), got);
  }
  return IsWithinFolder(folder, Narrow(named), true) || IsWithinFolder(folder, Narrow(std::wstring(temp, length)), true);
}

std::wstring LongPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (wide.empty()) return wide;
  const std::wstring full = FullPath(wide);
  if (full.empty()) return wide;
  return Widen(ExtendedLengthPath(Narrow(full)));
}

std::string ExtendedPathOf(const std::string& path) { return Narrow(LongPath(path)); }

}  // namespace platform
