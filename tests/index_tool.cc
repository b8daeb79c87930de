// Writes a folder's index page and CSV, for the browser check of the page.
//
//   index_tool FOLDER [ENTRIES.json]
//
// The entries are the folder's record when there is one, or those of
// ENTRIES.json when given: an array of objects with the RecordEntry fields
// (title, file_name, publish_time, address, account_name, digest,
// cover_address, original, album). The tool never creates a record.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "os/files.h"
#include "folder/archive_index.h"
#include "folder/folder_record.h"

namespace {

bool EntriesFromJson(const char* path, std::vector<work::RecordEntry>* entries) {
  std::ifstream in(path, std::ios::binary);
  const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
  if (!list.is_array()) return false;
  for (const nlohmann::json& item : list) {
    work::RecordEntry entry;
    entry.title = item.value("title", "");
    entry.file_name = item.value("file_name", "");
    entry.publish_time = item.value("publish_time", std::int64_t{0});
    entry.address = item.value("address", "");
    entry.id = work::IdOfAddress(entry.address);
    entry.account_name = item.value("account_name", "");
    entry.digest = item.value("digest", "");
    entry.cover_address = item.value("cover_address", "");
    entry.original = item.value("original", false);
    entry.album = item.value("album", "");
    entries->push_back(std::move(entry));
  }
  return true;
}

bool EntriesFromRecord(const std::string& folder, std::vector<work::RecordEntry>* entries) {
  std::int64_t modified = 0;
  if (!platform::FileModTime(platform::InFolder(folder, work::kRecordFileName), &modified)) return true;
  work::OpenedRecord opened = work::FolderRecord::Open(folder);
  if (!opened.result.ok()) {
    std::fprintf(stderr, "%s\n", opened.result.reason.c_str());
    return false;
  }
  const work::Status read = opened.record->Entries(entries);
  if (!read.ok()) std::fprintf(stderr, "%s\n", read.reason.c_str());
  return read.ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "用法：index_tool 文件夹 [条目.json]\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<work::RecordEntry> entries;
  const bool read = argc == 3 ? EntriesFromJson(argv[2], &entries) : EntriesFromRecord(folder, &entries);
  if (!read) {
    std::fprintf(stderr, "无法读取条目\n");
    return 1;
  }
  std::string error;
  if (!work::WriteArchiveIndex(folder, entries, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
