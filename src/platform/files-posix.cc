/*
 * Does the file work through POSIX calls; the functions share no state. Failed writes and renames
 * turn errno into a Chinese sentence for the user through Reason, while folder creation and time
 * queries answer only true or false. A stamped write opens, writes, stamps and closes in that
 * order, and a failure after the open leaves at the path whatever was written so far.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace platform {

namespace {

std::string Reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return "没有写入权限";
    case ENAMETOOLONG: return "文件名过长";
    case ENOSPC: return "磁盘空间不足";
    case ENOENT:
    case ENOTDIR: return "保存目录不存在";
    case EROFS: return "保存目录是只读的";
    case EILSEQ:
    case EINVAL: return "文件名含有文件系统不接受的字符";
    default: return std::strerror(error);
  }
}

// A page is written in pieces of this size: one write() of megabytes cost the
// kernel several times the CPU of the same bytes in 64 KB pieces (Linux 6.18
// in a VM, measured with bench/).
constexpr std::size_t kWritePiece = 64 * 1024;

}  // namespace

bool MakeFolders(const std::string& path) {
  struct stat info;
  // Create each missing folder from the top down; "a//b" and a final "/" are fine.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // mkdir also gives EEXIST for a plain file of that name, so this check decides whether the path
  // really ends in a folder.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileModTime(const std::string& path, std::int64_t* seconds) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  *seconds = static_cast<std::int64_t>(info.st_mtime);
  return true;
}

bool WriteStampedFile(const std::string& path, std::span<const std::string_view> pieces, std::int64_t seconds,
                      std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = Reason(errno);
    return false;
  }
  for (const std::string_view piece : pieces) {
    const char* p = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left < kWritePiece ? left : kWritePiece);
      // A signal came before any byte was written: the same piece is tried again with p and left
      // unchanged.
      if (n < 0 && errno == EINTR) continue;
      // A return of 0 sets no errno, so it is reported as a full disk; retrying it could loop
      // forever.
      if (n <= 0) {
        *error = n < 0 ? Reason(errno) : Reason(ENOSPC);
        ::close(fd);
        return false;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  // Access time, then modification time. Stamped after the last write, which would otherwise move
  // the modification time again.
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  const bool stamped = ::futimens(fd, times) == 0;
  // close may overwrite errno, so the stamp's is kept first; when both fail, the stamp's reason is
  // reported.
  const int stamp_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!stamped || !closed) {
    *error = Reason(stamped ? errno : stamp_errno);
    return false;
  }
  return true;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    *error = Reason(errno);
    return false;
  }
  return true;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace platform
