// A file of the download folder made afresh from its text as the text is
// made, a piece at a time, with no copy of the whole (the index page and the
// CSV of a folder of many thousands of articles).
//
// While the pieces equal what the file there holds, nothing is written. At
// the first piece that differs, a temporary file is started with the bytes
// that were equal (read back from the file there) and the rest goes into it
// as it comes. Finish then leaves a file that held exactly the pieces as it
// is (not rewritten, its time kept, nothing synced); otherwise the temporary
// file is stamped, flushed, renamed over the name and the folder synced, as
// platform::SaveNewFile does, so the name holds the old text or the whole
// new one. A failure at any step leaves the file there as it was and no
// temporary file behind.
//
// What stands at the name is the caller's to check first (a link, a file the
// user made): this reads whatever the name opens. One thread at a time.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "os/files.h"

namespace work {

class FileRewrite {
 public:
  // The file `name` in `folder` ("" for the current one), written through
  // `temp_name` beside it when it must be.
  FileRewrite(std::string folder, std::string name, std::string temp_name);
  ~FileRewrite();
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // The next piece of the text.
  void Add(std::string_view piece);
  // The text is whole: true when the name holds it (written now, or held
  // already: see rewritten()); false with the reason, in Simplified Chinese,
  // in `error`. `seconds`: the new file's time, since 1970 UTC.
  bool Finish(std::int64_t seconds, std::string* error);
  // After Finish: whether the file was written (false: it held the text).
  bool rewritten() const { return rewritten_; }

 private:
  // Starts the temporary file with the first `same_bytes_` bytes of the old one.
  void Start();
  // A step failed: the temporary file, if any, is removed.
  void Fail();

  const std::string folder_;
  const std::string name_;
  const std::string temp_name_;
  std::ifstream old_;             // the file there, read while the text equals it
  bool same_ = false;             // all pieces so far equal the file's start
  std::uint64_t same_bytes_ = 0;  // how many bytes that is
  std::string block_;             // room for reading the old file
  std::unique_ptr<platform::NewFile> temp_;  // the temporary file while it is written
  bool started_ = false;          // the temporary file was created
  bool failed_ = false;           // a step failed: `reason_` says which
  std::string reason_;
  bool rewritten_ = false;
};

}  // namespace work
