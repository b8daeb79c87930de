// The file steps that are the same on every system, made of each system's
// own (files-posix.cc, files-win32.cc).
#include "os/files.h"

#include <functional>

#include "settings.h"

namespace platform {

work::Mutex& NamesLockOf(std::string_view folder) {
  static work::Mutex locks[settings::kFolderNameLocks];
  return locks[std::hash<std::string_view>{}(folder) % settings::kFolderNameLocks];
}

std::string_view FolderOfPath(std::string_view path) {
#ifdef _WIN32
  const std::size_t last = path.find_last_of("/\\");
#else
  const std::size_t last = path.find_last_of('/');
#endif
  return last == std::string_view::npos ? std::string_view() : path.substr(0, last);
}

bool SaveNewFile(const std::string& folder, const std::string& name, const std::string& temp_name,
                 std::span<const std::string_view> pieces, std::int64_t seconds, std::string* error) {
  const std::string temp = InFolder(folder, temp_name);
  if (!WriteNewFile(temp, pieces, seconds, error)) return false;
  if (!RenameOver(temp, InFolder(folder, name), error)) {
    RemoveFile(temp);
    return false;
  }
  return SyncFolder(folder, error);
}

// Both halves in a row; POSIX writes relative to the held folder, Windows
// by the path of a folder that cannot be replaced while it is held.
bool OwnFolder::SaveNewFile(const std::string& name, const std::string& temp_name,
                            std::span<const std::string_view> pieces, std::int64_t seconds, std::string* error) {
  Unsettled file;
  return WriteUnsettled(name, temp_name, pieces, seconds, &file, error) && Settle(&file, error);
}

}  // namespace platform
