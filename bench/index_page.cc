// Writes the index page and CSV of a made-up download folder, for
// bench/index_search.py: ARTICLES empty article files and as many record
// entries (titles, digests and covers of the usual sizes, ACCOUNTS accounts,
// about five years of dates, every fourth article in one of a few albums).
//
//   index_page FOLDER ARTICLES ACCOUNTS
//
// Prints one JSON object: the articles, the milliseconds WriteArchiveIndex
// took (wall) and the index page's bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder/archive_index.h"
#include "folder/folder_record.h"

namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: index_page FOLDER ARTICLES ACCOUNTS\n");
    return 2;
  }
  const std::string folder = argv[1];
  const long articles = std::atol(argv[2]);
  const long accounts = std::atol(argv[3]);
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
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  if (!work::WriteArchiveIndex(folder, entries, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const auto bytes = std::filesystem::file_size(std::filesystem::path(folder) / std::string(work::kIndexPageName));
  std::printf("{\"articles\": %ld, \"write_ms\": %.1f, \"page_bytes\": %llu}\n", articles, ms,
              static_cast<unsigned long long>(bytes));
  return 0;
}
