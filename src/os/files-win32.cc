#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "os/files.h"
#include "os/paths.h"
#include "settings.h"
#include "os/windows_text.h"

namespace platform {

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

// Codes that mean the same to a user share one sentence; any other code keeps its number in the
// text, so an unexpected failure can still be looked up.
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
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "同名文件已存在";
    default: return "系统错误 " + std::to_string(error);
  }
}

// The x86 build too (mingw-common.cmake): file and record times past 2038.
static_assert(sizeof(std::time_t) == 8, "time_t must be 64-bit");

FILETIME ToFileTime(std::int64_t seconds) {
  // Clamping comes before the multiplication because signed overflow is undefined. The limits work
  // out to 910692730085 and -11644473600 seconds; the lower one lands exactly on tick 0, so the
  // sum is never negative when it is cast to unsigned.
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
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                time.dwLowDateTime);
  // One tick before 1970 gives -1, and -((1 + 9999999) / 10000000) is -1; plain division would
  // truncate it to 0.
  const std::int64_t since_epoch = ticks - kEpochDifference;
  // Whole seconds, rounding toward the past like a Unix file time.
  return since_epoch >= 0 ? since_epoch / kTicksPerSecond : -((-since_epoch + kTicksPerSecond - 1) / kTicksPerSecond);
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Writes all of `pieces` to `file`; false when a write fails.
bool WriteAll(HANDLE file, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    const char* p = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      // WriteFile counts in a DWORD, so a large piece goes out in steps of at most 1 GiB: 2.5 GiB
      // takes at least three calls. An empty piece makes none.
      const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
      DWORD written = 0;
      // A write that reports success but moves nothing counts as failure; otherwise the loop would
      // never end.
      if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
      p += written;
      left -= written;
    }
  }
  return true;
}

}  // namespace

bool MakeFolders(const std::string& path) {
  const std::wstring wide = LongPath(path);
  // Create each missing folder from the top down; a drive or a folder that
  // exists already simply fails to be created again.
  for (std::size_t i = 1; i <= wide.size(); ++i) {
    if (i == wide.size() || wide[i] == L'/' || wide[i] == L'\\') {
      CreateDirectoryW(wide.substr(0, i).c_str(), nullptr);
    }
  }
  return IsFolder(wide);
}

bool FileModTime(const std::string& path, std::int64_t* seconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data)) return false;
  *seconds = FromFileTime(data.ftLastWriteTime);
  return true;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  const work::MutexLock hold(&NamesLockOf(FolderOfPath(to)));
  const std::wstring source = LongPath(from), target = LongPath(to);
  // A virus scanner, an indexer or a sync client opens a new or replaced
  // file for a moment: the rename is refused while it holds it. Tried a few
  // times, each wait twice the last (about 1.5 s in all).
  // Windows words a held target as a sharing violation or as access denied.
  DWORD failure = 0;
  bool held = false;
  DWORD wait = settings::kRenameFirstWaitMilliseconds;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    failure = GetLastError();
    held = failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION || failure == ERROR_ACCESS_DENIED;
    if (!held || attempt >= settings::kRenameTries) break;
    Sleep(wait);
    wait *= 2;
  }
  *error = held ? "文件被其他程序（杀毒软件、同步盘等）占用或没有写入权限，重试 " +
                      std::to_string(settings::kRenameTries) + " 次仍未成功"
                : Reason(failure);
  return false;
}

void RemoveFile(const std::string& path) { DeleteFileW(LongPath(path).c_str()); }

// Reads all of `file` (at most `most_bytes`) and closes it.
// `cut`: a file longer than `most_bytes` gives its first `most_bytes`
// instead of failing.
static bool ReadAndClose(HANDLE file, std::string* text, std::string* error, std::size_t most_bytes, bool cut = false) {
  text->clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      *error = Reason(GetLastError());
      ok = false;
      break;
    }
    if (got == 0) break;
    if (cut && text->size() + got > most_bytes) {
      text->append(buffer, most_bytes - text->size());
      break;
    }
    if (text->size() + got > most_bytes) {
      *error = "文件太大";
      ok = false;
      break;
    }
    text->append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

static HANDLE OpenToRead(const std::string& path, DWORD flags, std::string* error, DWORD* failure = nullptr) {
  const HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? "文件不存在" : Reason(code);
    if (failure != nullptr) *failure = code;
  }
  return file;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error, std::size_t most_bytes) {
  const HANDLE file = OpenToRead(path, 0, error);
  // When the open fails, `text` is not touched and `error` is already set.
  return file != INVALID_HANDLE_VALUE && ReadAndClose(file, text, error, most_bytes);
}

OwnRead ReadOwn(const std::string& path, std::string* text, std::string* error, std::size_t most_bytes,
                bool start_only) {
  // The reparse point itself is opened, never its target, and a folder
  // opens too (backup semantics): both are then refused by their attributes.
  DWORD failure = 0;
  const HANDLE file = OpenToRead(path, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, error, &failure);
  if (file == INVALID_HANDLE_VALUE) {
    return failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND ? OwnRead::kMissing : OwnRead::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    *error = Reason(GetLastError());
    CloseHandle(file);
    return OwnRead::kFailed;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    *error = "文件名是一个符号链接";
    CloseHandle(file);
    return OwnRead::kNotFile;
  }
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
      GetFileType(file) != FILE_TYPE_DISK) {
    *error = "不是普通文件";
    CloseHandle(file);
    return OwnRead::kNotFile;
  }
  return ReadAndClose(file, text, error, most_bytes, start_only) ? OwnRead::kRead : OwnRead::kFailed;
}

bool ReadOwnFile(const std::string& path, std::string* text, std::string* error, std::size_t most_bytes) {
  return ReadOwn(path, text, error, most_bytes) == OwnRead::kRead;
}

// The system follows junctions and links in the folder's path, and nothing
// of ours refuses them there (SQLite's Windows files take the path as it
// is); what is inside is opened with FILE_FLAG_OPEN_REPARSE_POINT.
std::string ResolveFolder(const std::string& path) { return path; }

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(LongPath(InFolder(folder, "*")).c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND) return true;
    *error = Reason(failure);
    return false;
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD not_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    entries->push_back({Narrow(name), FromFileTime(data.ftLastWriteTime), (data.dwFileAttributes & not_file) == 0,
                        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileW(find, &data));
  const DWORD failure = GetLastError();
  FindClose(find);
  if (failure != ERROR_NO_MORE_FILES) {
    *error = Reason(failure);
    return false;
  }
  return true;
}

// Creates `path` exclusively, one thread of the process at a time in its
// folder, as on POSIX; INVALID_HANDLE_VALUE with the reason in `failure`
// when it cannot.
static HANDLE CreateNamed(const std::string& path, const std::wstring& wide, DWORD* failure) {
  const work::MutexLock hold(&NamesLockOf(FolderOfPath(path)));
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  *failure = GetLastError();
  return file;
}

bool WriteNewFile(const std::string& path, std::span<const std::string_view> pieces, std::int64_t seconds,
                  std::string* error) {
  const std::wstring wide = LongPath(path);
  // CREATE_NEW fails on any name that exists, a symbolic link too.
  DWORD create_failure = 0;
  const HANDLE file = CreateNamed(path, wide, &create_failure);
  if (file == INVALID_HANDLE_VALUE) {
    *error = Reason(create_failure);
    return false;
  }
  const FILETIME time = ToFileTime(seconds);
  bool ok = WriteAll(file, pieces) && (seconds == kTimeOfWriting || SetFileTime(file, nullptr, &time, &time)) &&
            FlushFileBuffers(file);
  DWORD failure = ok ? 0 : GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    failure = GetLastError();
  }
  if (!ok) {
    *error = Reason(failure);
    DeleteFileW(wide.c_str());
  }
  return ok;
}

NewFile::~NewFile() { Drop(); }

void NewFile::Drop() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  DeleteFileW(LongPath(path_).c_str());
  handle_ = -1;
}

bool NewFile::Create(const std::string& path, std::string* error) {
  Drop();
  DWORD create_failure = 0;
  const HANDLE file = CreateNamed(path, LongPath(path), &create_failure);
  if (file == INVALID_HANDLE_VALUE) {
    *error = Reason(create_failure);
    return false;
  }
  path_ = path;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool NewFile::Write(std::string_view piece, std::string* error) {
  if (handle_ == -1) {
    *error = Reason(ERROR_INVALID_HANDLE);
    return false;
  }
  const std::string_view pieces[] = {piece};
  if (WriteAll(reinterpret_cast<HANDLE>(handle_), pieces)) return true;
  *error = Reason(GetLastError());
  Drop();
  return false;
}

bool NewFile::Finish(std::int64_t seconds, std::string* error) {
  if (handle_ == -1) {
    *error = Reason(ERROR_INVALID_HANDLE);
    return false;
  }
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  const FILETIME time = ToFileTime(seconds);
  bool ok = SetFileTime(file, nullptr, &time, &time) && FlushFileBuffers(file);
  DWORD failure = ok ? 0 : GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    failure = GetLastError();
  }
  if (!ok) {
    *error = Reason(failure);
    DeleteFileW(LongPath(path_).c_str());
  }
  return ok;
}

// NTFS keeps a folder's entries consistent with its journal; there is no
// folder handle to flush.
bool SyncFolder(const std::string&, std::string*) { return true; }

static std::string LinkText(const std::string& path) { return "“" + path + "”是一个符号链接或不是文件夹，已保留原样，不写入其中"; }

void OwnedHandle::Close() {
  // -1 is INVALID_HANDLE_VALUE as an integer; resetting to it makes a repeated Close harmless.
  if (value_ != -1) CloseHandle(reinterpret_cast<HANDLE>(value_));
  value_ = -1;
}

OwnFolder::OwnFolder(State state, std::intptr_t handle, std::string path, std::string error)
    : state_(state), handle_(handle), path_(std::move(path)), error_(std::move(error)) {}


OwnFolder OwnFolder::Open(const std::string& parent, const std::string& name, bool make) {
  std::string path = InFolder(parent, name);
  const std::wstring wide = LongPath(path);
  // CreateDirectoryW makes no folder where a link stands (ERROR_ALREADY_EXISTS).
  if (make && !CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return OwnFolder(State::kFailed, -1, path, Reason(GetLastError()));
  }
  // The reparse point itself is opened, never what it points at; without
  // delete sharing, nobody can rename or remove the folder while it is held.
  const HANDLE folder = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
      return OwnFolder(State::kMissing, -1, std::move(path), Reason(failure));
    }
    return OwnFolder(State::kFailed, -1, std::move(path), Reason(failure));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) {
    const DWORD failure = GetLastError();
    CloseHandle(folder);
    return OwnFolder(State::kFailed, -1, std::move(path), Reason(failure));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(folder);
    std::string text = LinkText(path);
    return OwnFolder(State::kLink, -1, std::move(path), std::move(text));
  }
  return OwnFolder(State::kOpen, reinterpret_cast<std::intptr_t>(folder), std::move(path), "");
}

// Windows flushes each file as it is written (FlushFileBuffers needs the
// file's own handle, and NTFS commits no batch of files for us): the halves
// are the write with its flush, and the rename.
bool OwnFolder::WriteUnsettled(const std::string& name, const std::string& temp_name,
                               std::span<const std::string_view> pieces, std::int64_t seconds, Unsettled* file,
                               std::string* error) {
  if (handle_.get() == -1) {
    *error = error_;
    return false;
  }
  if (!WriteNewFile(InFolder(path_, temp_name), pieces, seconds, error)) return false;
  file->temp_name = temp_name;
  file->name = name;
  return true;
}

bool OwnFolder::Settle(Unsettled* file, std::string* error) {
  if (handle_.get() == -1) {
    *error = error_;
    return false;
  }
  const std::string temp = InFolder(path_, file->temp_name);
  if (RenameOver(temp, InFolder(path_, file->name), error)) return true;
  DeleteFileW(LongPath(temp).c_str());
  return false;
}

bool OwnFolder::List(std::vector<FolderEntry>* entries, std::string* error) const {
  entries->clear();
  if (handle_.get() == -1) {
    *error = error_;
    return false;
  }
  return ListFolder(path_, entries, error);
}

bool OwnFolder::Sync(std::string* error) const {
  if (handle_.get() == -1) {
    *error = error_;
    return false;
  }
  return SyncFolder(path_, error);
}

void OwnFolder::Remove(const std::string& name) const {
  // DeleteFileW removes a link itself, never its target.
  if (handle_.get() != -1) DeleteFileW(LongPath(InFolder(path_, name)).c_str());
}

bool CoarseTimes(const std::string& folder) {
  const std::wstring wide = Widen(folder.empty() ? "." : folder);
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
  // When the buffer is too small, the call returns the size needed instead of 0, so both cases are
  // refused. Any failure in this function answers false, meaning not known to be coarse.
  if (length == 0 || length >= MAX_PATH * 4) return false;
  wchar_t root[MAX_PATH * 4];
  if (!GetVolumePathNameW(full, root, MAX_PATH * 4)) return false;
  wchar_t system[MAX_PATH + 1];
  if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH + 1)) return false;
  const std::wstring_view name = system;
  return name == L"FAT" || name == L"FAT32" || name == L"exFAT";
}

FolderLock::FolderLock(State state, std::intptr_t handle, std::string reason)
    : state_(state), handle_(handle), reason_(std::move(reason)) {}


FolderLock FolderLock::Take(const std::string& folder) {
  // Opened with no sharing: while this handle is open, every other open of
  // the file fails at once with a sharing violation. A reparse point (or a
  // folder) at the name is opened itself, never its target, and held the
  // same way: it is left as it is, and still keeps every other run out.
  const HANDLE file = CreateFileW(LongPath(InFolder(folder, kFolderLockName)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION) {
      return FolderLock(State::kBusy, -1, "");
    }
    return FolderLock(State::kFailed, -1, "无法在保存目录中创建锁文件：" + Reason(failure));
  }
  FolderLock held(State::kHeld, reinterpret_cast<std::intptr_t>(file), "");
  BY_HANDLE_FILE_INFORMATION info;
  held.name_taken_ = !GetFileInformationByHandle(file, &info) ||
                     (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
  return held;
}

}  // namespace platform
