// The file steps that are the same on every system, made of each system's
// own (files-posix.cc, files-win32.cc).
#include "os/files.h"

namespace platform {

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

}  // namespace platform
