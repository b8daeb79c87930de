// A made-up download folder's index, for bench/index_search.py: ARTICLES
// empty article files and as many record entries (titles, digests and covers
// of the usual sizes, ACCOUNTS accounts, about five years of dates, every
// fourth article in one of a few albums).
//
//   index_page FOLDER ARTICLES ACCOUNTS           the files, and the index page and CSV
//                                                 written from the entries (WriteArchiveIndex)
//   index_page --record FOLDER ARTICLES ACCOUNTS  the files and the folder's record, no index
//   index_page --refresh FOLDER                   the index as a run's end makes it (RefreshIndex
//                                                 on the folder, its record read as it goes)
//
// Prints one JSON object: the articles, the milliseconds the index took
// (wall) and the index page's bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder/archive_index.h"
#include "folder/folder_record.h"
#include "folder/save_folder.h"
#include "ui/console_status.h"

namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

unsigned long long PageBytes(const std::string& folder) {
  return std::filesystem::file_size(std::filesystem::path(folder) / std::string(work::kIndexPageName));
}

int Refresh(const std::string& folder) {
  std::unique_ptr<work::SaveFolder> opened;
  work::Status notice;
  if (!work::OpenSaveFolder(folder, &opened, &notice).ok() || opened->record == nullptr) {
    std::fprintf(stderr, "cannot open the folder's record: %s\n", notice.reason.c_str());
    return 1;
  }
  work::ConsoleStatus status(false);
  const auto start = std::chrono::steady_clock::now();
  work::RefreshIndex(*opened, status);
  const double ms = MillisecondsSince(start);
  std::printf("{\"refresh_ms\": %.1f, \"page_bytes\": %llu}\n", ms, PageBytes(folder));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--refresh") return Refresh(argv[2]);
  const bool record = argc == 5 && std::string(argv[1]) == "--record";
  if (argc != 4 && !record) {
    std::fprintf(stderr, "usage: index_page [--record] FOLDER ARTICLES ACCOUNTS | --refresh FOLDER\n");
    return 2;
  }
  const int at = record ? 2 : 1;
  const std::string folder = argv[at];
  const long articles = std::atol(argv[at + 1]);
  const long accounts = std::atol(argv[at + 2]);
  if (articles < 0 || accounts < 1) return 2;
  std::filesystem::create_directories(folder);
  const char* words[] = {"山间", "小记", "读书", "秋天", "海边", "城市", "早晨", "旧事", "来信", "手记"};
  std::vector<work::RecordEntry> entries;
  entries.reserve(static_cast<std::size_t>(articles));
  for (long i = 0; i < articles; ++i) {
    work::RecordEntry entry;
    const long account = i % accounts;
    entry.id = {"MzA" + std::to_string(account), std::to_string(1000000 + i), "1", ""};
    entry.title = std::string(words[i % 10]) + words[(i / 10) % 10] + "｜第 " + std::to_string(i) + " 篇" +
                  Repeat("的故事", static_cast<std::size_t>(i % 5));
    entry.file_name = "article-" + std::to_string(i) + ".html";
    entry.publish_time = 1762135200 - i * 15000;  // about five years over 10,000 articles
    entry.address = "https://mp.weixin.qq.com/s?__biz=" + entry.id.biz + "&mid=" + entry.id.mid + "&idx=1&sn=abc";
    entry.account_name = std::string(words[account % 10]) + "号" + std::to_string(account);
    entry.digest = Repeat(std::string(words[(i / 3) % 10]) + "的一段摘要，", 6);
    entry.cover_address = "https://mmbiz.qpic.cn/mmbiz_jpg/cover" + std::to_string(i) + "/0?wx_fmt=jpeg";
    entry.original = i % 3 == 0;
    entry.saved_at = 1770000000;
    entry.local_cover = "";
    if (i % 4 == 0) entry.album = std::string("合集") + words[(i / 4) % 5];
    std::ofstream(std::filesystem::path(folder) / entry.file_name) << "<html></html>";
    entries.push_back(std::move(entry));
  }
  if (record) {
    work::OpenedRecord opened = work::FolderRecord::Open(folder);
    if (!opened.result.ok()) {
      std::fprintf(stderr, "%s\n", opened.result.reason.c_str());
      return 1;
    }
    for (const work::RecordEntry& entry : entries) {
      if (!opened.record->Put(entry).ok()) return 1;
    }
    std::printf("{\"articles\": %ld}\n", articles);
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  if (!work::WriteArchiveIndex(folder, entries, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double ms = MillisecondsSince(start);
  std::printf("{\"articles\": %ld, \"write_ms\": %.1f, \"page_bytes\": %llu}\n", articles, ms, PageBytes(folder));
  return 0;
}
