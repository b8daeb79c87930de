#include "folder/save_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "folder/archive_index.h"
#include "recording_status.h"

namespace work {
namespace {

TEST(IndexOwnershipTest, OnlyWhatThisProgramWritesIsReplaced) {
  RecordEntry entry;
  entry.id.short_url = "https://mp.weixin.qq.com/s/X";
  entry.file_name = "标题.html";
  entry.title = "标题";
  const std::vector<RecordEntry> entries = {entry};
  RecordEntry named = entry;
  named.account_name = "溪边茶馆";
  const std::vector<RecordEntry> named_entries = {named};
  const std::vector<platform::FolderEntry> files = {{"标题.html", 1700000000, true}};
  struct Row {
    std::string_view name;
    std::string text;
    bool ours;
  };
  const Row rows[] = {
      {kIndexPageName, IndexPage(entries, files), true},
      {kIndexPageName, IndexPage({}, {}), true},
      // The index of one named account is titled by it.
      {kIndexPageName, IndexPage(named_entries, files), true},
      {kIndexPageName, "<html><title>我的文章目录</title></html>", false},
      {kIndexPageName, "<title>我的</title><p>书 · 文章目录</title>", false},
      {kIndexPageName, "<html><title>我的目录</title></html>", false},
      {kIndexPageName, "", false},
      {kArticlesCsvName, ArticlesCsv(entries, files), true},
      {kArticlesCsvName, "标题,作者\r\n书,我\r\n", false},
      {kArticlesCsvName, "\xEF\xBB\xBF名字,发布时间\r\n", false},
      // The index page's marker does not make a CSV ours, nor the other way round.
      {kArticlesCsvName, IndexPage(entries, files), false},
      {kIndexPageName, ArticlesCsv(entries, files), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + row.text.substr(0, 40));
    EXPECT_EQ(IsOurIndexFile(row.name, row.text), row.ours);
  }
}

// Opening tells what it found by kind and leaves the words to the reporter:
// a folder another run holds is refused; a damaged record is a notice, and
// the run goes on without it.
TEST(OpenSaveFolderTest, TellsABusyFolderAndAnUnusableRecordByKind) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tolvane-folder-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::ofstream(dir / std::string(kRecordFileName), std::ios::binary) << std::string(4096, '\x5a');
  const std::string path = dir.string() + "/";
  {
    std::unique_ptr<SaveFolder> folder;
    Status notice;
    ASSERT_TRUE(OpenSaveFolder(path, &folder, &notice).ok());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->record, nullptr);
    EXPECT_EQ(notice, Status(Status::Kind::kRecord, "下载记录文件 .tolvane-record.sqlite 已损坏，已原样保留"));

    std::unique_ptr<SaveFolder> second;
    Status second_notice;
    EXPECT_EQ(OpenSaveFolder(path, &second, &second_notice).kind, Status::Kind::kFolderBusy);
    EXPECT_EQ(second, nullptr);
  }
  fs::remove(dir / std::string(kRecordFileName));
  std::unique_ptr<SaveFolder> folder;
  Status notice;
  ASSERT_TRUE(OpenSaveFolder(path, &folder, &notice).ok()) << "free again once the first is closed";
  EXPECT_TRUE(notice.ok()) << notice.reason;
  EXPECT_NE(folder->record, nullptr);
  folder.reset();
  fs::remove_all(dir);
}

// The index page and the CSV are each written on their own: one that cannot
// be replaced (here a folder, not empty, stands at its name) is told, the
// other written.
TEST(RefreshIndexTest, EachFileIsReplacedOnItsOwn) {
  namespace fs = std::filesystem;
  // The names as UTF-8 on every system (a narrow path is the ANSI code page on Windows).
  const auto named = [](std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); };
  for (const std::string_view blocked : {kIndexPageName, kArticlesCsvName}) {
    const fs::path dir = fs::temp_directory_path() / ("tolvane-index-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / named(blocked));
    std::ofstream(dir / named(blocked) / "kept.txt") << "mine";
    std::unique_ptr<SaveFolder> folder;
    Status notice;
    ASSERT_TRUE(OpenSaveFolder(dir.string() + "/", &folder, &notice).ok());
    EventRecorder status;
    RefreshIndex(*folder, status);
    const std::vector<std::string> events = status.Events();
    const std::string_view other = blocked == kIndexPageName ? kArticlesCsvName : kIndexPageName;
    EXPECT_TRUE(fs::is_regular_file(dir / named(other))) << blocked;
    ASSERT_EQ(events.size(), 1u) << blocked;
    EXPECT_EQ(events[0].rfind("index write failed " + std::string(blocked), 0), 0u) << events[0];
    folder.reset();
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace work
