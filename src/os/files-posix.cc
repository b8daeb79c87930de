#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "os/files.h"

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
    case EEXIST: return "同名文件已存在";
    case ELOOP: return "文件名是一个符号链接";
    case EIO: return "磁盘读写出错";
    default: return std::strerror(error);
  }
}

// Through the cache a page is written in pieces of this size: one write() of
// megabytes cost the kernel several times the CPU of the same bytes in 64 KB
// pieces (Linux 6.18 in a VM, measured with bench/).
constexpr std::size_t kWritePiece = 64 * 1024;

// Writes `size` bytes at `p` to `fd`; false with errno set when a write fails.
bool WriteBytes(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size < kWritePiece ? size : kWritePiece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    if (!WriteBytes(fd, piece.data(), piece.size())) return false;
  }
  return true;
}

#ifdef __linux__
// Files of some size go to the disk past the page cache (O_DIRECT) where the
// file system tells how (statx's direct-I/O alignment). Through the cache,
// every byte is copied into it, each 4 KB gets a buffer head, and the fsync
// that follows writes it all back from this thread; a direct write hands the
// bytes to the disk as they are, and the fsync is left with the file's end
// and its metadata. Write and fsync of a new file measured (Linux 6.18, ext4,
// a VM, CPU per file): 2.5 MB 1.3-2.4 ms cached, 0.5 ms direct; 0.5 MB
// 0.37-0.49 ms against 0.21-0.24 ms. Durability is the same: the file is
// still fsynced before it is renamed into place.
constexpr std::size_t kDirectFrom = 64 * 1024;  // smaller files: through the cache
// Direct writes go through a room of this size per writing thread, aligned
// for the disk, kept for the thread's next files.
constexpr std::size_t kDirectRoom = 1024 * 1024;
constexpr std::size_t kDirectRoomAlign = 4096;

struct FreeRoom {
  void operator()(char* room) const { std::free(room); }
};

char* DirectRoom() {
  thread_local std::unique_ptr<char, FreeRoom> room(static_cast<char*>(std::aligned_alloc(kDirectRoomAlign, kDirectRoom)));
  return room.get();
}

// What direct writes to `fd` need: offsets and lengths multiples of
// `block`, memory aligned to `memory`; {0, 0} when they cannot be made from
// DirectRoom().
struct DirectAlign {
  std::size_t block = 0;
  std::size_t memory = 0;
};

DirectAlign DirectAlignOf(int fd) {
  struct statx info{};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) != 0 || (info.stx_mask & STATX_DIOALIGN) == 0) return {};
  const std::size_t block = info.stx_dio_offset_align;
  const std::size_t memory = info.stx_dio_mem_align;
  const bool usable = block > 0 && (block & (block - 1)) == 0 && kDirectRoom % block == 0 && memory > 0 &&
                      kDirectRoomAlign % memory == 0;
  return usable ? DirectAlign{block, memory} : DirectAlign{};
}

bool SetDirect(int fd, bool direct) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, direct ? (flags | O_DIRECT) : (flags & ~O_DIRECT)) == 0;
}

// Writes `pieces` to the new file `fd`, whole blocks direct when it can (the
// rest, and everything once a direct write is refused, through the cache);
// false with errno set when a write fails.
bool WriteNewFileBytes(int fd, std::span<const std::string_view> pieces) {
  std::size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  if (total < kDirectFrom) return WriteAll(fd, pieces);
  const DirectAlign align = DirectAlignOf(fd);
  char* const room = align.block > 0 ? DirectRoom() : nullptr;
  if (room == nullptr || !SetDirect(fd, true)) return WriteAll(fd, pieces);
  bool direct = true;
  // Writes `size` bytes at `from`, of which the first `whole` (whole blocks,
  // from aligned memory) may go direct.
  auto send = [&](const char* from, std::size_t whole, std::size_t size) {
    std::size_t done = 0;
    while (direct && done < whole) {
      const ssize_t n = ::write(fd, from + done, whole - done);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = ENOSPC;
      if (n == 0 || (n < 0 && errno != EINVAL)) return false;
      if (n > 0) done += static_cast<std::size_t>(n);
      // Refused, or short of a block: the rest goes through the cache.
      if (n < 0 || static_cast<std::size_t>(n) % align.block != 0) break;
    }
    if (done == size) return true;
    if (direct) {
      if (!SetDirect(fd, false)) return false;
      direct = false;
    }
    return WriteBytes(fd, from + done, size - done);
  };
  // The first piece's whole blocks go from where they are when its memory is
  // aligned for the disk (a page's text usually is: see PageText); the
  // rest is gathered in the room.
  std::size_t skip = 0;
  if (reinterpret_cast<std::uintptr_t>(pieces.front().data()) % align.memory == 0) {
    skip = pieces.front().size() - pieces.front().size() % align.block;
    if (!send(pieces.front().data(), skip, skip)) return false;
  }
  std::size_t filled = 0;
  for (std::string_view piece : pieces) {
    piece.remove_prefix(skip);
    skip = 0;
    while (!piece.empty()) {
      const std::size_t take = std::min(piece.size(), kDirectRoom - filled);
      std::memcpy(room + filled, piece.data(), take);
      filled += take;
      piece.remove_prefix(take);
      if (filled == kDirectRoom) {
        if (!send(room, kDirectRoom, kDirectRoom)) return false;
        filled = 0;
      }
    }
  }
  return send(room, filled - filled % align.block, filled);
}
#else
bool WriteNewFileBytes(int fd, std::span<const std::string_view> pieces) { return WriteAll(fd, pieces); }
#endif

const char* FolderOrHere(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

}  // namespace

bool MakeFolders(const std::string& path) {
  struct stat info;
  // Create each missing folder from the top down; "a//b" and a final "/" are fine.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileModTime(const std::string& path, std::int64_t* seconds) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  *seconds = static_cast<std::int64_t>(info.st_mtime);
  return true;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  const work::MutexLock hold(&NamesLockOf(FolderOfPath(to)));
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    *error = Reason(errno);
    return false;
  }
  return true;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

// Reads all of `fd` (at most `most_bytes`) and closes it.
// `cut`: a file longer than `most_bytes` gives its first `most_bytes`
// instead of failing.
static bool ReadAndClose(int fd, std::string* text, std::string* error, std::size_t most_bytes, bool cut = false) {
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (cut && text->size() + static_cast<std::size_t>(n) > most_bytes) {
      text->append(buffer, most_bytes - text->size());
      break;
    }
    if (text->size() + static_cast<std::size_t>(n) > most_bytes) {
      *error = "文件太大";
      ::close(fd);
      return false;
    }
    text->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

static bool ReadFile(const std::string& path, int flags, std::string* text, std::string* error,
                     std::size_t most_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) {
    *error = errno == ENOENT ? "文件不存在" : Reason(errno);
    return false;
  }
  return ReadAndClose(fd, text, error, most_bytes);
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error, std::size_t most_bytes) {
  return ReadFile(path, 0, text, error, most_bytes);
}

OwnRead ReadOwn(const std::string& path, std::string* text, std::string* error, std::size_t most_bytes,
                bool start_only) {
  // O_NONBLOCK: a named pipe at the name opens at once instead of waiting
  // for a writer that never comes; the type check below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    const int open_errno = errno;
    *error = open_errno == ENOENT ? "文件不存在" : Reason(open_errno);
    if (open_errno == ENOENT) return OwnRead::kMissing;
    // O_NOFOLLOW on a link: ELOOP; a socket: ENXIO.
    return open_errno == ELOOP || open_errno == ENXIO ? OwnRead::kNotFile : OwnRead::kFailed;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    *error = Reason(errno);
    ::close(fd);
    return OwnRead::kFailed;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "不是普通文件";
    ::close(fd);
    return OwnRead::kNotFile;
  }
  return ReadAndClose(fd, text, error, most_bytes, start_only) ? OwnRead::kRead : OwnRead::kFailed;
}

bool ReadOwnFile(const std::string& path, std::string* text, std::string* error, std::size_t most_bytes) {
  return ReadOwn(path, text, error, most_bytes) == OwnRead::kRead;
}

std::string ResolveFolder(const std::string& path) {
  if (path.empty()) return path;
  char* const resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string folder(resolved);
  std::free(resolved);
  return folder;
}

// Reads the entries of an opened folder, links not followed, and closes it.
static bool ReadEntries(DIR* dir, std::vector<FolderEntry>* entries, std::string* error) {
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    struct stat info;
    // An entry removed since it was listed is simply not there.
    if (name == "." || name == ".." || ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      errno = 0;
      continue;
    }
    entries->push_back(
        {std::string(name), static_cast<std::int64_t>(info.st_mtime), S_ISREG(info.st_mode), S_ISLNK(info.st_mode)});
  }
  const int read_errno = errno;
  ::closedir(dir);
  if (read_errno != 0) {
    *error = Reason(read_errno);
    return false;
  }
  return true;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  DIR* dir = ::opendir(FolderOrHere(folder));
  if (dir == nullptr) {
    *error = Reason(errno);
    return false;
  }
  return ReadEntries(dir, entries, error);
}

// Writes `pieces` to the new file `fd`, stamps it with `seconds`, flushes it
// to the disk and closes it, whatever happens. Returns 0, or the errno of the
// first step that failed, so that the caller can add steps of its own.
static int FinishNewFile(int fd, std::span<const std::string_view> pieces, std::int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  int failure = 0;
  if (!WriteNewFileBytes(fd, pieces) || (seconds != kTimeOfWriting && ::futimens(fd, times) != 0) || ::fsync(fd) != 0) {
    failure = errno != 0 ? errno : EIO;
  }
  if (::close(fd) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  return failure;
}

// Creates `path` exclusively, one thread of the process at a time in its
// folder; -1 with the reason in `failure` when it cannot.
static int CreateNamed(const std::string& path, int* failure) {
  const work::MutexLock hold(&NamesLockOf(FolderOfPath(path)));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  *failure = errno;
  return fd;
}

bool WriteNewFile(const std::string& path, std::span<const std::string_view> pieces, std::int64_t seconds,
                  std::string* error) {
  // O_EXCL fails on any name that exists, a symbolic link too (dangling or not).
  int open_errno = 0;
  const int fd = CreateNamed(path, &open_errno);
  if (fd < 0) {
    *error = Reason(open_errno);
    return false;
  }
  const int failure = FinishNewFile(fd, pieces, seconds);
  if (failure != 0) {
    *error = Reason(failure);
    ::unlink(path.c_str());
  }
  return failure == 0;
}

NewFile::~NewFile() { Drop(); }

void NewFile::Drop() {
  if (handle_ == -1) return;
  ::close(static_cast<int>(handle_));
  ::unlink(path_.c_str());
  handle_ = -1;
}

bool NewFile::Create(const std::string& path, std::string* error) {
  Drop();
  int open_errno = 0;
  const int fd = CreateNamed(path, &open_errno);
  if (fd < 0) {
    *error = Reason(open_errno);
    return false;
  }
  path_ = path;
  handle_ = fd;
  return true;
}

bool NewFile::Write(std::string_view piece, std::string* error) {
  if (handle_ == -1) {
    *error = Reason(EBADF);
    return false;
  }
  if (WriteBytes(static_cast<int>(handle_), piece.data(), piece.size())) return true;
  *error = Reason(errno != 0 ? errno : EIO);
  Drop();
  return false;
}

bool NewFile::Finish(std::int64_t seconds, std::string* error) {
  if (handle_ == -1) {
    *error = Reason(EBADF);
    return false;
  }
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  const int failure = FinishNewFile(fd, {}, seconds);
  if (failure != 0) {
    *error = Reason(failure);
    ::unlink(path_.c_str());
  }
  return failure == 0;
}

bool SyncFolder(const std::string& folder, std::string* error) {
  const int fd = ::open(FolderOrHere(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason(errno);
    return false;
  }
  // Some file systems cannot sync a folder (EINVAL): they have nothing to sync.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int sync_errno = errno;
  ::close(fd);
  if (!ok) *error = Reason(sync_errno);
  return ok;
}

static std::string LinkText(const std::string& path) { return "“" + path + "”是一个符号链接或不是文件夹，已保留原样，不写入其中"; }

void OwnedHandle::Close() {
  if (value_ >= 0) ::close(static_cast<int>(value_));
  value_ = -1;
}

OwnFolder::OwnFolder(State state, std::intptr_t handle, std::string path, std::string error)
    : state_(state), handle_(handle), path_(std::move(path)), error_(std::move(error)) {}


OwnFolder OwnFolder::Open(const std::string& parent, const std::string& name, bool make) {
  std::string path = InFolder(parent, name);
  const int parent_fd = ::open(FolderOrHere(parent), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return OwnFolder(State::kFailed, -1, path, Reason(errno));
  // mkdirat never follows a link at the name: it fails with EEXIST.
  if (make && ::mkdirat(parent_fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
    const int make_errno = errno;
    ::close(parent_fd);
    return OwnFolder(State::kFailed, -1, path, Reason(make_errno));
  }
  const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int open_errno = errno;
  ::close(parent_fd);
  if (fd >= 0) return OwnFolder(State::kOpen, fd, std::move(path), "");
  if (open_errno == ENOENT) return OwnFolder(State::kMissing, -1, std::move(path), Reason(open_errno));
  // O_NOFOLLOW on a link: ELOOP; O_DIRECTORY on a file: ENOTDIR.
  if (open_errno == ELOOP || open_errno == ENOTDIR) {
    std::string text = LinkText(path);
    return OwnFolder(State::kLink, -1, std::move(path), std::move(text));
  }
  return OwnFolder(State::kFailed, -1, std::move(path), Reason(open_errno));
}

bool OwnFolder::WriteUnsettled(const std::string& name, const std::string& temp_name,
                               std::span<const std::string_view> pieces, std::int64_t seconds, Unsettled* file,
                               std::string* error) {
  if (handle_.get() < 0) {
    *error = error_;
    return false;
  }
  const int dir = static_cast<int>(handle_.get());
  work::Mutex& names_lock = NamesLockOf(path_);
  names_lock.Lock();
  const int fd = ::openat(dir, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int open_errno = errno;
  names_lock.Unlock();
  if (fd < 0) {
    *error = Reason(open_errno);
    return false;
  }
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (!WriteNewFileBytes(fd, pieces) || (seconds != kTimeOfWriting && ::futimens(fd, times) != 0)) {
    *error = Reason(errno != 0 ? errno : EIO);
    ::close(fd);
    ::unlinkat(dir, temp_name.c_str(), 0);
    return false;
  }
#ifdef __linux__
  // Only a start: Settle's fsync waits for it. Failing here costs nothing.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  file->handle = OwnedHandle(fd);
  file->temp_name = temp_name;
  file->name = name;
  return true;
}

bool OwnFolder::Settle(Unsettled* file, std::string* error) {
  const int fd = static_cast<int>(file->handle.get());
  if (handle_.get() < 0 || fd < 0) {
    *error = handle_.get() < 0 ? error_ : Reason(EBADF);
    return false;
  }
  const int dir = static_cast<int>(handle_.get());
  int failure = ::fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
  file->handle = OwnedHandle();  // closes it
  // renameat replaces whatever stands at `name`, a link too, never its target.
  if (failure == 0) {
    const work::MutexLock hold(&NamesLockOf(path_));
    if (::renameat(dir, file->temp_name.c_str(), dir, file->name.c_str()) != 0) failure = errno;
  }
  if (failure != 0) {
    *error = Reason(failure);
    ::unlinkat(dir, file->temp_name.c_str(), 0);
  }
  return failure == 0;
}

bool OwnFolder::List(std::vector<FolderEntry>* entries, std::string* error) const {
  entries->clear();
  if (handle_.get() < 0) {
    *error = error_;
    return false;
  }
  const int fd = ::openat(static_cast<int>(handle_.get()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    *error = Reason(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  return ReadEntries(dir, entries, error);
}

bool OwnFolder::Sync(std::string* error) const {
  if (handle_.get() < 0) {
    *error = error_;
    return false;
  }
  if (::fsync(static_cast<int>(handle_.get())) == 0 || errno == EINVAL) return true;
  *error = Reason(errno);
  return false;
}

void OwnFolder::Remove(const std::string& name) const {
  if (handle_.get() >= 0) ::unlinkat(static_cast<int>(handle_.get()), name.c_str(), 0);
}

bool CoarseTimes(const std::string& folder) {
#ifdef __linux__
  constexpr long kFat = 0x4d44;
  constexpr long kExFat = 0x2011BAB0;
  struct statfs info;
  if (::statfs(FolderOrHere(folder), &info) != 0) return false;
  return static_cast<long>(info.f_type) == kFat || static_cast<long>(info.f_type) == kExFat;
#else
  (void)folder;
  return false;
#endif
}

FolderLock::FolderLock(State state, std::intptr_t handle, std::string reason)
    : state_(state), handle_(handle), reason_(std::move(reason)) {}


FolderLock FolderLock::Take(const std::string& folder) {
  const int dir = ::open(FolderOrHere(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return FolderLock(State::kFailed, -1, "无法在保存目录中创建锁文件：" + Reason(errno));
  // Never through a link at the name, never waiting on a pipe there.
  int fd = ::openat(dir, std::string(kFolderLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0666);
  bool taken = false;
  if (fd < 0) {
    const int open_errno = errno;
    // A link: ELOOP; a folder: EISDIR; a socket: ENXIO.
    if (open_errno != ELOOP && open_errno != EISDIR && open_errno != ENXIO) {
      ::close(dir);
      return FolderLock(State::kFailed, -1, "无法在保存目录中创建锁文件：" + Reason(open_errno));
    }
    taken = true;
  } else if (struct stat info; ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fd = -1;
    taken = true;
  }
  // flock, not fcntl: its lock belongs to this open file, so a second
  // FolderLock in the same process is refused as well, and it never waits.
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lock_errno = errno;
    ::close(fd);
    ::close(dir);
    if (lock_errno == EWOULDBLOCK) return FolderLock(State::kBusy, -1, "");
    return FolderLock(State::kFailed, -1, "无法锁定保存目录：" + Reason(lock_errno));
  }
  // The folder itself is locked as well, by every run: a run that finds a
  // link at the lock file's name is still kept out by one that holds the
  // file. Where folders cannot be locked (NFS emulates flock with byte-range
  // locks, which a folder opened to read refuses), the file's lock holds.
  if (::flock(dir, LOCK_EX | LOCK_NB) != 0) {
    const int lock_errno = errno;
    if (lock_errno == EWOULDBLOCK || fd < 0) {
      if (fd >= 0) ::close(fd);
      ::close(dir);
      if (lock_errno == EWOULDBLOCK) return FolderLock(State::kBusy, -1, "");
      FolderLock failed(State::kFailed, -1, "无法锁定保存目录：" + Reason(lock_errno));
      failed.name_taken_ = true;
      return failed;
    }
    ::close(dir);
    return FolderLock(State::kHeld, fd, "");
  }
  FolderLock held(State::kHeld, fd, "");
  held.folder_handle_ = OwnedHandle(dir);
  held.name_taken_ = taken;
  return held;
}

}  // namespace platform
