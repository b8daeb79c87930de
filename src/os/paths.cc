// The parts of os/paths that are the same on every system.
#include "os/paths.h"

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char Folded(char c, bool ignore_case) {
  if (IsSeparator(c)) return '/';
  return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsWithinFolder(std::string_view path, std::string_view folder, bool ignore_case) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  if (folder.empty() || path.size() < folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (Folded(path[i], ignore_case) != Folded(folder[i], ignore_case)) return false;
  }
  return path.size() == folder.size() || IsSeparator(path[folder.size()]);
}

std::string ExtendedLengthPath(std::string_view full) {
  std::string path(full);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // "\\?\…" and the device namespace "\\.\…" are left alone.
  if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) return path;
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && path[2] == '\\';
  if (drive) return "\\\\?\\" + path;
  // A share: "\\server\share…" (a server name, then its share).
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') {
    const std::size_t share = path.find('\\', 2);
    if (share != std::string::npos && share > 2 && share + 1 < path.size()) return "\\\\?\\UNC\\" + path.substr(2);
  }
  return path;
}

}  // namespace platform
