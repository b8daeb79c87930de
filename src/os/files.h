// Files and folders, named by UTF-8 paths with "/" (or "\" on Windows) as separator.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"

namespace platform {

// Creates `path` and its missing parents (permission bits 0777). True when
// the folder exists afterwards.
bool MakeFolders(const std::string& path);

// The modification time of an existing file, whole seconds since 1970 UTC.
// False when there is no such file or it cannot be queried.
bool FileModTime(const std::string& path, std::int64_t* seconds);

// Held around each creation and rename of a file (WriteNewFile, RenameOver,
// OwnFolder::SaveNewFile), never around its writes and flushes: the
// process's threads then take a folder's own lock in the system one at a
// time, asleep while they wait, instead of all spinning on it (ten workers
// saving into one folder of 10,000 pages spent nine tenths of their CPU
// so). `folder` is the folder part of the name; folders share a lock now
// and then (a fixed number of them, chosen by name). Any thread may call it.
work::Mutex& NamesLockOf(std::string_view folder);
// The folder part of `path`: up to its last separator ("" for none).
std::string_view FolderOfPath(std::string_view path);

// Renames `from` to `to` in one step, replacing `to` when it exists.
bool RenameOver(const std::string& from, const std::string& to, std::string* error);

// Reads a whole file (at most `most_bytes`). False with the reason when it
// cannot be read or is larger. For a file the user names (a `-f` source):
// links are followed and a named pipe is read as it comes; files of ours in
// a download folder are read with ReadOwn.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* error,
                   std::size_t most_bytes = 64 * 1024 * 1024);

// ReadWholeFile for a file of the program's own in a download folder (a
// saved page, the index, the failure list): a symbolic link at `path`
// (Windows: any reparse point) is not followed, and nothing at `path` is
// waited for (a named pipe, a device): only a regular file is read. The rest
// fail with "文件名是一个符号链接" or "不是普通文件".
bool ReadOwnFile(const std::string& path, std::string* text, std::string* error,
                 std::size_t most_bytes = 64 * 1024 * 1024);

// What ReadOwnFile found at a name. kNotFile: a link, a named pipe, a folder
// or anything else that is not a regular file stands there; the caller
// leaves it alone. kFailed: a regular file (or nothing known) that could not
// be read, the reason in `error`.
// With `start_only`, a file longer than `most_bytes` reads as its first
// `most_bytes` (enough to tell whether it is one of ours).
enum class OwnRead { kRead, kMissing, kNotFile, kFailed };
OwnRead ReadOwn(const std::string& path, std::string* text, std::string* error,
                std::size_t most_bytes = 64 * 1024 * 1024, bool start_only = false);

// The download folder the user named, resolved once to the folder it is:
// symbolic links in its path are followed here, as any program follows them
// (posix: realpath; Windows: the path as named, whose junctions the system
// follows and nothing of ours refuses). "" (the current folder) stays "";
// a path that cannot be resolved (a folder not there yet) is returned as
// named. Everything inside the folder is then opened without following links.
std::string ResolveFolder(const std::string& path);

// Removes a file; quiet when it is missing.
void RemoveFile(const std::string& path);

// One entry of a folder: its UTF-8 name and modification time (whole seconds
// since 1970 UTC, rounded toward the past).
struct FolderEntry {
  std::string name;
  std::int64_t modified = 0;
  bool is_file = false;  // a regular file; false for folders, links and others
  bool is_link = false;  // a symbolic link (Windows: any reparse point), whatever it points at
};

// Every entry of `folder` ("" for the current folder) but "." and "..", in no
// particular order. On failure returns false with the reason in `error`.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error);

// Creates `path` exclusively (permission bits 0666): it fails when anything
// is there already, a symbolic link included, whose target it never touches.
// Then writes `pieces` one after another, sets the access and modification
// times to `seconds` since 1970 UTC, flushes the file to the disk and closes
// it. On failure returns false with the reason in `error`, and removes the
// file when it was the one that created it (never one that was there before).
bool WriteNewFile(const std::string& path, std::span<const std::string_view> pieces, std::int64_t seconds,
                  std::string* error);
// As `seconds` to the calls that write a new file: it keeps the time of its
// writing, and no call is spent stamping it.
inline constexpr std::int64_t kTimeOfWriting = -1;

// Makes the renames and creations of files in `folder` durable (a sync of the
// folder on POSIX; Windows does it with the files). False with the reason
// in `error` when the folder cannot be synced.
bool SyncFolder(const std::string& folder, std::string* error);

// Saves a page under `name` in `folder` so that the name holds either nothing
// or the whole page, even if the program or the machine stops in between:
// WriteNewFile to `temp_name` in the same folder, RenameOver to `name`,
// SyncFolder. On failure returns false with the reason in `error`, leaving
// no temporary file of its own behind.
bool SaveNewFile(const std::string& folder, const std::string& name, const std::string& temp_name,
                 std::span<const std::string_view> pieces, std::int64_t seconds, std::string* error);

// A descriptor (POSIX) or handle (Windows) of the system's, closed when its
// owner ends; moved, never copied. -1 holds none.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(std::intptr_t value) : value_(value) {}
  OwnedHandle(OwnedHandle&& other) noexcept : value_(other.value_) { other.value_ = -1; }
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      value_ = other.value_;
      other.value_ = -1;
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Close(); }

  std::intptr_t get() const { return value_; }

 private:
  void Close();  // one per system

  std::intptr_t value_ = -1;
};

// A new file written a piece at a time as its pieces are made, for a text
// too large to hold whole: Create makes it as WriteNewFile does (exclusively,
// permission bits 0666, never through a link); Write appends; Finish sets
// the access and modification times to `seconds` since 1970 UTC, flushes it
// to the disk and closes it, as WriteNewFile does after its writes. A file
// that was created and not finished (a failed step, or the object dropped)
// is closed and removed, never one that was there before. Each step false
// with the reason in `error`; after a failure only the destructor is left.
// One thread at a time.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool Create(const std::string& path, std::string* error);
  bool Write(std::string_view piece, std::string* error);
  bool Finish(std::int64_t seconds, std::string* error);

 private:
  void Drop();  // closes and removes an unfinished file

  std::string path_;
  std::intptr_t handle_ = -1;  // a descriptor (POSIX) or HANDLE (Windows); -1: none open
};

// A folder of the program's own inside another (the pictures' "<name>_files"),
// opened without following a symbolic link at its name: posix opens it
// relative to the opened parent with O_NOFOLLOW and writes into it with
// openat/renameat relative to it; Windows opens it with
// FILE_FLAG_OPEN_REPARSE_POINT, refuses a reparse point and holds it open
// (without delete sharing) so it cannot be swapped while it is written.
// A link at the name is left exactly as it is, never written through.
// One thread at a time per object.
class OwnFolder {
 public:
  enum class State { kOpen, kMissing, kLink, kFailed };

  // Opens `name` in `parent` ("" for the current folder); makes it first
  // when missing and `make`. kMissing: not there (and not made); kLink: a
  // symbolic link (or another non-folder) stands at the name; kFailed: see
  // error().
  static OwnFolder Open(const std::string& parent, const std::string& name, bool make);

  OwnFolder(OwnFolder&& other) noexcept = default;
  OwnFolder& operator=(OwnFolder&& other) noexcept = default;

  State state() const { return state_; }
  bool open() const { return state_ == State::kOpen; }
  // In Simplified Chinese, for the user; empty when open.
  const std::string& error() const { return error_; }
  // The folder's path ("<parent>/<name>").
  const std::string& path() const { return path_; }

  // As platform::SaveNewFile, inside this folder (without its final folder
  // sync: Sync does that once for many files): WriteUnsettled, then Settle.
  bool SaveNewFile(const std::string& name, const std::string& temp_name, std::span<const std::string_view> pieces,
                   std::int64_t seconds, std::string* error);

  // A file WriteUnsettled wrote: at its temporary name, and not surely on
  // the disk, until Settle. POSIX holds it open until then.
  struct Unsettled {
    OwnedHandle handle;
    std::string temp_name;
    std::string name;
  };
  // SaveNewFile in two halves, so that many files are written first and then
  // settled one after another: their flushes then share the file system's
  // journal commits, where a flush right after each write waits for a commit
  // of its own. The first half creates `temp_name` exclusively, writes
  // `pieces`, stamps it with `seconds` and (Linux) starts writing it to the
  // disk without waiting. On failure nothing of it is left, with the reason
  // in `error`. Hold few at once: each holds a descriptor.
  bool WriteUnsettled(const std::string& name, const std::string& temp_name, std::span<const std::string_view> pieces,
                      std::int64_t seconds, Unsettled* file, std::string* error);
  // The second half: flushes the file to the disk, closes it and renames it
  // to its name (still without the folder's sync). On failure removes it,
  // with the reason in `error`. Each Unsettled is settled once.
  bool Settle(Unsettled* file, std::string* error);
  // As platform::ListFolder, of this folder.
  bool List(std::vector<FolderEntry>* entries, std::string* error) const;
  // As platform::SyncFolder, of this folder.
  bool Sync(std::string* error) const;
  // Removes the file `name` in this folder (a link there itself, never its
  // target); quiet when it is missing.
  void Remove(const std::string& name) const;

 private:
  OwnFolder(State state, std::intptr_t handle, std::string path, std::string error);

  State state_;
  OwnedHandle handle_;  // the folder's descriptor or handle
  std::string path_;
  std::string error_;
};

// True when the file system of `folder` keeps modification times coarsely
// (FAT keeps them in steps of 2 s; exFAT is treated the same): a saved file's
// time may differ from the one set by up to 2 s there.
bool CoarseTimes(const std::string& folder);

// `name` in `folder`: "" is the current folder; a trailing "/" or "\" is
// kept, else "/" is put between.
inline std::string InFolder(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  const bool ends_in_separator = folder.back() == '/' || folder.back() == '\\';
  return folder + (ends_in_separator ? "" : "/") + std::string(name);
}

// The name of the lock file FolderLock keeps in a download folder.
inline constexpr std::string_view kFolderLockName = ".tolvane-lock";

// A run's hold on a download folder, so that two runs never write into one
// folder at once: an OS lock on the file ".tolvane-lock" in it, which the
// system releases when the holder ends, however it ends. Taking it never
// waits. Any thread may take it; the object is released by its destructor.
// The lock file is opened without following a link and without waiting (a
// named pipe there): something other than a regular file at its name is
// left exactly as it is and told (name_taken()), and the lock still holds
// against every other run: posix locks the folder itself as well (always, so
// that a link planted during a run changes nothing), Windows holds the
// reparse point itself open without sharing.
class FolderLock {
 public:
  enum class State { kHeld, kBusy, kFailed };

  // kBusy: another run (or another FolderLock in this run) holds the folder
  // (the reporter words it). kFailed: the lock file could not be made or
  // locked; `reason` says why.
  static FolderLock Take(const std::string& folder);

  // True when something not ours (a link, a pipe, a folder) stands at the
  // lock file's name: left alone, the folder held without it.
  bool name_taken() const { return name_taken_; }

  FolderLock(FolderLock&& other) noexcept = default;
  FolderLock& operator=(FolderLock&& other) noexcept = default;

  State state() const { return state_; }
  bool held() const { return state_ == State::kHeld; }
  // In Simplified Chinese, for the user; empty when held or busy.
  const std::string& reason() const { return reason_; }

 private:
  FolderLock(State state, std::intptr_t handle, std::string reason);

  State state_;
  OwnedHandle handle_;  // the lock file's descriptor or handle
  OwnedHandle folder_handle_;  // posix: the folder's descriptor, locked too
  bool name_taken_ = false;
  std::string reason_;
};

}  // namespace platform
