#include <filesystem>
#include <system_error>

#include "os/paths.h"

namespace platform {

std::string AbsoluteFolder(const std::string& folder) {
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, failure);
  if (failure) return folder;
  std::string text = absolute.lexically_normal().string();
  if (text.empty() || text.back() != '/') text.push_back('/');
  return text;
}

bool InTemporaryFolder(const std::string&) { return false; }

}  // namespace platform
