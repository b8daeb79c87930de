#include "folder/file_rewrite.h"

#include <algorithm>
#include <filesystem>

namespace work {

namespace {

std::filesystem::path PathOf(const std::string& path) { return std::filesystem::path(std::u8string(path.begin(), path.end())); }

// Bytes of the old file read back at once, when copying its equal start.
constexpr std::size_t kCopyBytes = 64 * 1024;

}  // namespace

FileRewrite::FileRewrite(std::string folder, std::string name, std::string temp_name)
    : folder_(std::move(folder)), name_(std::move(name)), temp_name_(std::move(temp_name)) {
  old_.open(PathOf(platform::InFolder(folder_, name_)), std::ios::binary);
  same_ = static_cast<bool>(old_);
}

FileRewrite::~FileRewrite() = default;  // an unfinished temporary file goes with temp_ (NewFile)

void FileRewrite::Add(std::string_view piece) {
  if (failed_ || piece.empty()) return;
  if (same_) {
    block_.resize(piece.size());
    old_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
    if (static_cast<std::size_t>(old_.gcount()) == piece.size() && std::string_view(block_) == piece) {
      same_bytes_ += piece.size();
      return;
    }
    same_ = false;
    Start();
  } else if (!started_) {
    Start();
  }
  if (!failed_ && !temp_->Write(piece, &reason_)) Fail();
}

void FileRewrite::Fail() {
  failed_ = true;
  temp_.reset();  // removes what it created
}

void FileRewrite::Start() {
  started_ = true;
  temp_ = std::make_unique<platform::NewFile>();
  if (!temp_->Create(platform::InFolder(folder_, temp_name_), &reason_)) {
    Fail();
    return;
  }
  // The start that was equal: read back from the file there, not kept.
  old_.clear();
  old_.seekg(0);
  std::string copy;
  for (std::uint64_t left = same_bytes_; left > 0;) {
    copy.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyBytes)));
    old_.read(copy.data(), static_cast<std::streamsize>(copy.size()));
    if (static_cast<std::size_t>(old_.gcount()) != copy.size()) {
      reason_ = "原文件在读取中途被改动";
      Fail();
      return;
    }
    if (!temp_->Write(copy, &reason_)) {
      Fail();
      return;
    }
    left -= copy.size();
  }
  old_.close();
  std::string().swap(block_);
}

bool FileRewrite::Finish(std::int64_t seconds, std::string* error) {
  rewritten_ = false;
  // Equal to the end, and nothing after it: the file stays as it is.
  if (same_ && !failed_ && old_.peek() == std::char_traits<char>::eof()) return true;
  if (!started_) Start();
  std::string reason = reason_;
  const std::string temp = platform::InFolder(folder_, temp_name_);
  bool ok = !failed_ && temp_->Finish(seconds, &reason);
  if (ok && !platform::RenameOver(temp, platform::InFolder(folder_, name_), &reason)) {
    platform::RemoveFile(temp);
    ok = false;
  }
  if (ok) ok = platform::SyncFolder(folder_, &reason);
  if (!ok) {
    *error = reason;
    Fail();
    return false;
  }
  rewritten_ = true;
  return true;
}

}  // namespace work
