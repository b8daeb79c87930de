#include "folder/save_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#endif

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

// A large file at the index's name is judged by its start: the user's is
// kept byte for byte and told, this program's own is written anew.
TEST(IndexOwnershipTest, ALargeIndexFileIsJudgedByItsStart) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tolvane-index-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string theirs = "<html><title>我的目录</title>" + std::string(200000, 'x') + "</html>";
  const std::string_view index_name = kIndexPageName;
  const fs::path index = dir / fs::path(std::u8string(index_name.begin(), index_name.end()));
  std::ofstream(index, std::ios::binary) << theirs;
  // Ours, padded past what is read of it, with the other name's marker far down.
  std::ofstream(dir / std::string(kArticlesCsvName), std::ios::binary)
      << ArticlesCsv({}, {}) + std::string(200000, 'y') + "目录";
  const auto read = [&](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    std::unique_ptr<SaveFolder> folder;
    Status notice;
    ASSERT_TRUE(OpenSaveFolder(dir.string() + "/", &folder, &notice).ok());
    EventRecorder status;
    RefreshIndex(*folder, status);
    EXPECT_EQ(status.Events(), std::vector<std::string>{"index not ours 目录.htm"});
  }
  EXPECT_EQ(read(index), theirs);
  EXPECT_EQ(read(dir / std::string(kArticlesCsvName)), ArticlesCsv({}, {}));
  fs::remove_all(dir);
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

#ifndef _WIN32
namespace fs = std::filesystem;

// A fresh folder, removed at the end.
class SaveFolderFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tolvane-own-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static fs::path U8(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }
  void Write(const fs::path& path, std::string_view text = "留着") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path dir_;
};

// Runs `step`, failing the test when it has not returned within a deadline
// a loaded machine keeps: it waits on `pipe`. Writing to the pipe then
// releases a reader; a step that still waits ends the test program.
void WithinDeadline(const fs::path& pipe, const std::function<void()>& step) {
  std::future<void> done = std::async(std::launch::async, step);
  if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return done.get();
  ADD_FAILURE() << "still waiting on " << pipe;
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) {
    (void)::write(writer, "x", 1);
    ::close(writer);
  }
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
  std::fprintf(stderr, "still waiting on %s: ended\n", pipe.c_str());
  std::_Exit(1);
}

// The user's folder reached through a link (a second disk, a mount) is the
// folder: its record opens there, and so does a second run's.
TEST_F(SaveFolderFilesTest, AFolderReachedThroughALinkKeepsItsRecord) {
  fs::create_directories(dir_ / "disk" / U8("存档"));
  fs::create_symlink(dir_ / "disk", dir_ / "mount");
  const std::string named = (dir_ / "mount" / U8("存档")).string();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::unique_ptr<SaveFolder> folder;
    Status notice;
    ASSERT_TRUE(OpenSaveFolder(named, &folder, &notice).ok());
    EXPECT_TRUE(notice.ok()) << notice.reason;
    EXPECT_NE(folder->record, nullptr);
    EXPECT_EQ(folder->path, fs::canonical(dir_ / "disk" / U8("存档")).string());
  }
  EXPECT_TRUE(fs::is_regular_file(dir_ / "disk" / U8("存档") / std::string(kRecordFileName)));
}

// What cut-off saves leave is removed when a run takes the folder: the
// temporary files of articles, index, CSV and failure list in the folder,
// of pictures in a "<name>_files" folder. Look-alikes of another pattern or
// in another place, and anything not a regular file, stay.
TEST_F(SaveFolderFilesTest, TheCleanUpRemovesOurTemporaryFilesAndOnlyThose) {
  const struct {
    const char* name;
    bool ours;
  } rows[] = {
      {".标题.html.k3x9a0b1c2d4.part", true},
      {".标题.html.part", true},  // an earlier version's article
      {".目录.htm.k3x9a0b1c2d4.part", true},
      {".articles.csv.z.part", true},
      {".失败的文章.txt.0123456789abcdef.part", true},
      {"标题_files/.7.jpg.k3x9a0b1c2d4.part", true},
      {"标题_files/.123456789.webp.a1.part", true},
      // Not our pattern.
      {".目录.htm.part", false},
      {".目录.htm.K3X9.part", false},
      {".目录.htm.0123456789abcdefg.part", false},  // a run id is at most 16 characters
      {"目录.htm.k3x9.part", false},
      {".笔记.txt.k3x9.part", false},
      {".目录.htm.k3x9.part.bak", false},
      {"标题_files/.7.jpg.k3x9.part.bak", false},
      {"标题_files/.jpg.k3x9.part", false},
      {"标题_files/.x7.jpg.k3x9.part", false},
      {"标题_files/.7.JPG.k3x9.part", false},
      {"标题_files/7.jpg", false},
      // Not our place.
      {".7.jpg.k3x9.part", false},
      {"标题_files/.目录.htm.k3x9.part", false},
      {"笔记/.目录.htm.k3x9.part", false},
      {"笔记/.7.jpg.k3x9.part", false},
      {"标题_files/更深/.7.jpg.k3x9.part", false},
  };
  for (const auto& row : rows) Write(dir_ / U8(row.name));
  // Through a link named like a pictures folder nothing is removed, nor is
  // a link, a folder or a pipe of our names.
  Write(dir_ / "outside" / ".7.jpg.k3x9.part");
  fs::create_symlink(dir_ / "outside", dir_ / U8("链接_files"));
  fs::create_symlink(dir_ / "outside" / ".7.jpg.k3x9.part", dir_ / U8("标题_files") / ".8.jpg.k3x9.part");
  fs::create_directories(dir_ / U8(".目录.htm.abc.part"));
  ASSERT_EQ(::mkfifo((dir_ / U8(".articles.csv.abc.part")).c_str(), 0666), 0);

  std::unique_ptr<SaveFolder> folder;
  Status notice;
  ASSERT_TRUE(OpenSaveFolder(dir_.string(), &folder, &notice).ok());
  for (const auto& row : rows) EXPECT_EQ(fs::exists(dir_ / U8(row.name)), !row.ours) << row.name;
  EXPECT_TRUE(fs::exists(dir_ / "outside" / ".7.jpg.k3x9.part"));
  EXPECT_TRUE(fs::is_symlink(dir_ / U8("标题_files") / ".8.jpg.k3x9.part"));
  EXPECT_TRUE(fs::is_directory(dir_ / U8(".目录.htm.abc.part")));
  EXPECT_TRUE(fs::is_fifo(dir_ / U8(".articles.csv.abc.part")));

  // A second run, refused while the first holds the folder, removes nothing
  // (what is there may be the first run's saves in progress).
  Write(dir_ / U8(".目录.htm.inprogress.part"));
  std::unique_ptr<SaveFolder> second;
  EXPECT_EQ(OpenSaveFolder(dir_.string(), &second, &notice).kind, Status::Kind::kFolderBusy);
  EXPECT_TRUE(fs::exists(dir_ / U8(".目录.htm.inprogress.part")));
}

// Something not a regular file at the record's name, or at its journal's,
// is not ours: never opened (a named pipe would hold the run), told, left as
// it is. The record beside a pipe at its journal's name is kept as it was.
TEST_F(SaveFolderFilesTest, ARecordNameTakenByAPipeOrALinkIsToldAndLeftAlone) {
  const std::string record(kRecordFileName);
  const struct {
    const char* what;
    std::string name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"pipe", record, [&](const fs::path& at) { ASSERT_EQ(::mkfifo((at / record).c_str(), 0666), 0); }},
      {"link", record, [&](const fs::path& at) { fs::create_symlink(at / "elsewhere.sqlite", at / record); }},
      {"journal pipe", record + "-journal",
       [&](const fs::path& at) {
         {
           std::unique_ptr<SaveFolder> first;
           Status notice;
           ASSERT_TRUE(OpenSaveFolder(at.string(), &first, &notice).ok());
           ASSERT_NE(first->record, nullptr) << notice.reason;
         }
         ASSERT_EQ(::mkfifo((at / (record + "-journal")).c_str(), 0666), 0);
       }},
      {"wal link", record + "-wal",
       [&](const fs::path& at) { fs::create_symlink(at / "elsewhere.sqlite", at / (record + "-wal")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = dir_ / c.what;
    fs::create_directories(at);
    c.plant(at);
    const fs::file_type planted = fs::symlink_status(at / c.name).type();
    const bool had_record = fs::is_regular_file(fs::symlink_status(at / record));
    const auto record_size = had_record ? fs::file_size(at / record) : 0;
    std::unique_ptr<SaveFolder> folder;
    Status notice;
    WithinDeadline(at / c.name, [&] { ASSERT_TRUE(OpenSaveFolder(at.string(), &folder, &notice).ok()); });
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->record, nullptr);
    EXPECT_EQ(notice, Status(Status::Kind::kRecord, "文件 " + c.name + " 不是本程序的下载记录，已原样保留"));
    EXPECT_EQ(fs::symlink_status(at / c.name).type(), planted);
    EXPECT_FALSE(fs::exists(at / "elsewhere.sqlite"));
    if (had_record) {
      EXPECT_EQ(fs::file_size(at / record), record_size);
    }
  }
}

// The index and the CSV are rewritten only over files of ours: a pipe or a
// link at their names is told once each and left, neither read nor waited
// for; the other is written.
TEST_F(SaveFolderFilesTest, AnIndexNameTakenByAPipeOrALinkIsToldOnceAndLeftAlone) {
  Write(dir_ / "outside.csv", "theirs");
  ASSERT_EQ(::mkfifo((dir_ / U8(std::string(kIndexPageName))).c_str(), 0666), 0);
  std::unique_ptr<SaveFolder> folder;
  Status notice;
  ASSERT_TRUE(OpenSaveFolder(dir_.string(), &folder, &notice).ok());
  {
    EventRecorder status;
    WithinDeadline(dir_ / U8(std::string(kIndexPageName)), [&] { RefreshIndex(*folder, status); });
    EXPECT_EQ(status.Events(), std::vector<std::string>{"index not ours 目录.htm"});
    EXPECT_TRUE(fs::is_fifo(dir_ / U8(std::string(kIndexPageName))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / std::string(kArticlesCsvName))));
  }
  fs::remove(dir_ / std::string(kArticlesCsvName));
  fs::create_symlink(dir_ / "outside.csv", dir_ / std::string(kArticlesCsvName));
  EventRecorder status;
  RefreshIndex(*folder, status);
  EXPECT_EQ(status.Events(), (std::vector<std::string>{"index not ours 目录.htm", "index not ours articles.csv"}));
  EXPECT_TRUE(fs::is_symlink(dir_ / std::string(kArticlesCsvName)));
  std::ifstream in(dir_ / "outside.csv");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
}
#endif
// The index page and the CSV are each written on their own: one that cannot
// be replaced (here a folder, not empty, stands at its name, which is not
// ours) is told, the other written.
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
    EXPECT_EQ(events[0], "index not ours " + std::string(blocked));
    EXPECT_TRUE(fs::is_regular_file(dir / named(blocked) / "kept.txt")) << blocked;
    folder.reset();
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace work
