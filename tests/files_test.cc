#include "os/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// Lies well in the past, so a file that merely kept its time of writing cannot pass for a stamped
// one.
constexpr std::int64_t kDate = 1700000000;

// A UTF-8 name as a path on every system (Windows reads a plain string in
// its ANSI code page).
fs::path U8(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

class FilesTest : public ::testing::Test {
 protected:
  // The random number in the name keeps test processes running at the same time out of each
  // other's folders.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tolvane-files-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  // remove_all deletes links themselves and does not follow them.
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(std::string_view name) const { return InFolder(folder_.string(), name); }

  static std::string Read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so comparing with some expected text
    // also proves that the file exists.
    std::ifstream in(U8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& path, std::string_view text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // next line of a test already finds the text on disk.
    std::ofstream(U8(path), std::ios::binary) << text;
  }

  fs::path folder_;
};

TEST_F(FilesTest, WriteNewFileCreatesStampsAndNeverReusesAName) {
  const std::array<std::string_view, 3> pieces = {"<html>", "留言", "</html>"};
  std::string error;
  const std::string path = Path(".页面.html.run1.part");
  ASSERT_TRUE(WriteNewFile(path, pieces, kDate, &error)) << error;
  EXPECT_EQ(Read(path), "<html>留言</html>");
  std::int64_t modified = 0;
  ASSERT_TRUE(FileModTime(path, &modified));
  EXPECT_EQ(modified, kDate);

  // Another run's temporary file of the same name: refused, left as it was.
  EXPECT_FALSE(WriteNewFile(path, pieces, kDate + 5, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(path), "<html>留言</html>");
  ASSERT_TRUE(FileModTime(path, &modified));
  // Still kDate, not the kDate + 5 of the refused call: a refusal must not touch the time either.
  EXPECT_EQ(modified, kDate);
}

// Large files may take another way to the disk than small ones (whole blocks
// past the cache, the rest through it): every byte must land in order
// whatever the total size and however the pieces split it.
TEST_F(FilesTest, EveryByteLandsInOrderWhateverTheSizesAndSplits) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Case {
    std::size_t size;
    std::vector<std::size_t> cuts;  // where pieces end, ascending; the last piece ends at `size`
    std::size_t skew;               // the first piece starts this far into an aligned buffer
  };
  const std::vector<Case> cases = {
      {0, {}, 0},
      {64 * 1024 - 1, {100}, 0},
      {64 * 1024, {}, 0},
      {64 * 1024 + 1, {64 * 1024}, 0},
      {200000, {511, 512, 513, 4096, 4096}, 0},  // an empty piece among them
      {kMiB - 1, {}, 16},
      {kMiB, {}, 0},
      {kMiB + 1, {kMiB - 3}, 0},
      {2 * kMiB + 4097, {7, kMiB + 5, 2 * kMiB}, 16},
      {2500123, {2499000, 2499100}, 0},  // a page, its comments, its end
      {3 * kMiB, {kMiB, 2 * kMiB}, 0},
  };
  std::mt19937 random(7);
  std::vector<char> buffer(4 * kMiB + 8192);
  char* const aligned = buffer.data() + (4096 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 4096);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", skew " + std::to_string(c.skew));
    char* const text = aligned + c.skew;
    for (std::size_t i = 0; i < c.size; ++i) text[i] = static_cast<char>(random());
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : c.cuts) {
      pieces.emplace_back(text + from, cut - from);
      from = cut;
    }
    pieces.emplace_back(text + from, c.size - from);
    const std::string_view whole(text, c.size);
    std::string error;
    const std::string name = "page" + std::to_string(n++) + ".html";
    ASSERT_TRUE(WriteNewFile(Path(name), pieces, kDate, &error)) << error;
    EXPECT_TRUE(Read(Path(name)) == whole);
    OwnFolder folder = OwnFolder::Open(folder_.parent_path().string(), folder_.filename().string(), false);
    ASSERT_TRUE(folder.SaveNewFile("in-" + name, "." + name + ".part", pieces, kDate, &error)) << error;
    EXPECT_TRUE(Read(Path("in-" + name)) == whole);
    std::int64_t modified = 0;
    ASSERT_TRUE(FileModTime(Path("in-" + name), &modified));
    EXPECT_EQ(modified, kDate);
  }
}

#ifndef _WIN32
TEST_F(FilesTest, WriteNewFileNeverWritesThroughAPlantedLink) {
  const fs::path outside = folder_ / "outside";
  fs::create_directories(outside);
  const std::string target = (outside / "target.txt").string();
  Write(target, "keep");
  const std::array<std::string_view, 1> pieces = {"page"};
  std::string error;

  fs::create_symlink(target, folder_ / ".a.html.run1.part");
  EXPECT_FALSE(WriteNewFile(Path(".a.html.run1.part"), pieces, kDate, &error));
  EXPECT_EQ(Read(target), "keep");

  // A link to a file that does not exist yet: the file is not created.
  const std::string missing = (outside / "new.txt").string();
  fs::create_symlink(missing, folder_ / ".b.html.run1.part");
  EXPECT_FALSE(WriteNewFile(Path(".b.html.run1.part"), pieces, kDate, &error));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(fs::is_symlink(folder_ / ".b.html.run1.part"));  // not ours to remove
}
#endif

// Files written in a batch stand at their temporary names until each is
// settled, then at their names with their bytes; one that cannot be renamed
// into place (a folder stands there) fails alone and leaves nothing behind.
// A file written with kTimeOfWriting keeps the time it was written at.
TEST_F(FilesTest, UnsettledFilesReachTheirNamesOnlyWhenSettled) {
  OwnFolder own = OwnFolder::Open(folder_.string(), "图_files", true);
  ASSERT_TRUE(own.open()) << own.error();
  fs::create_directories(folder_ / U8("图_files") / "3.gif" / "inside");
  const auto before = std::chrono::system_clock::now() - std::chrono::minutes(5);
  std::vector<OwnFolder::Unsettled> files(3);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = std::to_string(i + 1) + ".gif";
    const std::array<std::string_view, 1> pieces = {name};
    std::string error;
    ASSERT_TRUE(own.WriteUnsettled(name, "." + name + ".run1.part", pieces, kTimeOfWriting, &files[i], &error))
        << error;
  }
  EXPECT_FALSE(fs::exists(folder_ / U8("图_files") / "1.gif"));
  EXPECT_EQ(Read(Path("图_files/.1.gif.run1.part")), "1.gif");
  std::string error;
  EXPECT_TRUE(own.Settle(&files[0], &error)) << error;
  EXPECT_TRUE(own.Settle(&files[1], &error)) << error;
  EXPECT_FALSE(own.Settle(&files[2], &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(own.Sync(&error)) << error;
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(own.List(&entries, &error)) << error;
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.gif", "2.gif", "3.gif"}));
  EXPECT_EQ(Read(Path("图_files/2.gif")), "2.gif");
  EXPECT_TRUE(fs::is_directory(folder_ / U8("图_files") / "3.gif" / "inside"));
  std::int64_t modified = 0;
  ASSERT_TRUE(FileModTime(Path("图_files/1.gif"), &modified));
  EXPECT_GT(modified, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
}

// The pictures' folder: a link at its name (to a folder elsewhere, or to
// nothing) is told as a link and left as it is; nothing is written through it.
#ifndef _WIN32
TEST_F(FilesTest, AnOwnFolderIsNeverOpenedThroughALink) {
  const fs::path outside = folder_ / "outside";
  fs::create_directories(outside);
  Write((outside / "1.png").string(), "keep");
  fs::create_symlink(outside, folder_ / U8("甲_files"));
  fs::create_symlink(folder_ / "nowhere", folder_ / U8("乙_files"));
  Write(Path("丙_files"), "a file");
  const std::array<std::string_view, 1> pieces = {"picture"};
  const struct {
    const char* name;
    OwnFolder::State state;
  } cases[] = {{"甲_files", OwnFolder::State::kLink},
               {"乙_files", OwnFolder::State::kLink},
               {"丙_files", OwnFolder::State::kLink},
               {"丁_files", OwnFolder::State::kOpen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnFolder own = OwnFolder::Open(folder_.string(), c.name, true);
    EXPECT_EQ(own.state(), c.state);
    std::string error;
    EXPECT_EQ(own.SaveNewFile("1.png", ".1.png.run1.part", pieces, kDate, &error), c.state == OwnFolder::State::kOpen)
        << error;
    if (c.state != OwnFolder::State::kOpen) {
      EXPECT_NE(own.error().find(c.name), std::string::npos) << own.error();
      EXPECT_NE(own.error().find("符号链接"), std::string::npos) << own.error();
    }
  }
  EXPECT_EQ(Read((outside / "1.png").string()), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
  EXPECT_TRUE(fs::is_symlink(folder_ / U8("甲_files")));
  EXPECT_EQ(Read(Path("丁_files/1.png")), "picture");
  std::int64_t modified = 0;
  ASSERT_TRUE(FileModTime(Path("丁_files/1.png"), &modified));
  EXPECT_EQ(modified, kDate);
  EXPECT_EQ(OwnFolder::Open(folder_.string(), "戊_files", false).state(), OwnFolder::State::kMissing);
  EXPECT_FALSE(fs::exists(folder_ / U8("戊_files")));
  std::vector<FolderEntry> entries;
  std::string error;
  ASSERT_TRUE(OwnFolder::Open(folder_.string(), "丁_files", false).List(&entries, &error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "1.png");
}

TEST_F(FilesTest, ReadOwnFileNeverFollowsALink) {
  const std::string target = Path("target.html");
  Write(target, "elsewhere");
  fs::create_symlink(target, folder_ / U8("页面.html"));
  std::string text, error;
  EXPECT_TRUE(ReadWholeFile(Path("页面.html"), &text, &error)) << error;
  EXPECT_EQ(text, "elsewhere");
  EXPECT_FALSE(ReadOwnFile(Path("页面.html"), &text, &error));
  EXPECT_EQ(error, "文件名是一个符号链接");
  ASSERT_TRUE(ReadOwnFile(target, &text, &error)) << error;
  EXPECT_EQ(text, "elsewhere");
}

// Runs `read` on another thread and gives its result, or fails when it has
// not returned within a deadline a loaded machine keeps (then opening the
// pipe `pipe` for writing releases it).
OwnRead WithinDeadline(const std::string& pipe, std::function<OwnRead()> read) {
  std::future<OwnRead> result = std::async(std::launch::async, std::move(read));
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << "still waiting on " << pipe;
    result.wait();
    if (writer >= 0) ::close(writer);
  }
  return result.get();
}

// Only a regular file is read; a link, a named pipe or a folder at the name
// is told apart from a missing file, and nothing is waited for.
TEST_F(FilesTest, ReadOwnReadsOnlyARegularFileAndNeverWaits) {
  Write(Path("target.txt"), "elsewhere");
  Write(Path("ours.txt"), "ours");
  fs::create_symlink(folder_ / "target.txt", folder_ / "link.txt");
  fs::create_symlink(folder_ / "nowhere.txt", folder_ / "dangling.txt");
  ASSERT_EQ(::mkfifo(Path("pipe.txt").c_str(), 0666), 0);
  fs::create_directories(folder_ / "folder.txt");
  const struct {
    const char* name;
    OwnRead read;
    const char* error;
  } cases[] = {
      {"ours.txt", OwnRead::kRead, ""},
      {"missing.txt", OwnRead::kMissing, "文件不存在"},
      {"link.txt", OwnRead::kNotFile, "文件名是一个符号链接"},
      {"dangling.txt", OwnRead::kNotFile, "文件名是一个符号链接"},
      {"pipe.txt", OwnRead::kNotFile, "不是普通文件"},
      {"folder.txt", OwnRead::kNotFile, "不是普通文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text, error;
    EXPECT_EQ(WithinDeadline(Path("pipe.txt"), [&] { return ReadOwn(Path(c.name), &text, &error); }), c.read);
    if (c.read == OwnRead::kRead) {
      EXPECT_EQ(text, "ours");
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(ReadOwnFile(Path(c.name), &text, &error), c.read == OwnRead::kRead);
  }
  EXPECT_TRUE(fs::is_fifo(folder_ / "pipe.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "nowhere.txt"));
  EXPECT_EQ(Read(Path("target.txt")), "elsewhere");
}

// Whatever stands at the lock file's name and is not a regular file is left
// exactly as it is (a dangling link's target is never made), and the folder
// is still held against every other lock.
TEST_F(FilesTest, ALockFileNameTakenByALinkOrAPipeStillHoldsTheFolder) {
  Write(Path("outside"), "keep");
  const std::string lock(kFolderLockName);
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"dangling link", [&](const fs::path& at) { fs::create_symlink(folder_ / "made-through", at / lock); }},
      {"link to a file", [&](const fs::path& at) { fs::create_symlink(folder_ / "outside", at / lock); }},
      {"named pipe", [&](const fs::path& at) { ASSERT_EQ(::mkfifo((at / lock).c_str(), 0666), 0); }},
      {"folder", [&](const fs::path& at) { fs::create_directories(at / lock); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = folder_ / c.what;
    fs::create_directories(at);
    c.plant(at);
    const fs::file_type planted = fs::symlink_status(at / lock).type();
    {
      const FolderLock first = FolderLock::Take(at.string());
      ASSERT_TRUE(first.held()) << first.reason();
      EXPECT_TRUE(first.name_taken());
      EXPECT_EQ(FolderLock::Take(at.string()).state(), FolderLock::State::kBusy);
    }
    EXPECT_TRUE(FolderLock::Take(at.string()).held()) << "free again once the first is gone";
    EXPECT_EQ(fs::symlink_status(at / lock).type(), planted);
  }
  EXPECT_FALSE(fs::exists(folder_ / "made-through"));
  EXPECT_EQ(Read(Path("outside")), "keep");
  EXPECT_FALSE(FolderLock::Take(folder_.string()).name_taken()) << "a lock file of ours is no taken name";
}

// A link put in the lock file's place while a run holds the folder lets no
// second run in.
TEST_F(FilesTest, ALinkPlantedOverAHeldLockFileLetsNoSecondLockIn) {
  const FolderLock first = FolderLock::Take(folder_.string());
  ASSERT_TRUE(first.held()) << first.reason();
  fs::create_symlink(folder_ / "elsewhere", folder_ / "planted");
  fs::rename(folder_ / "planted", folder_ / std::string(kFolderLockName));
  const FolderLock second = FolderLock::Take(folder_.string());
  EXPECT_EQ(second.state(), FolderLock::State::kBusy);
  EXPECT_FALSE(fs::exists(folder_ / "elsewhere"));
}

// The folder the user names is resolved through the links in its path; ""
// stays the current folder and a path not there is kept as named.
TEST_F(FilesTest, ResolveFolderFollowsTheLinksOfTheNamedPath) {
  fs::create_directories(folder_ / "disk" / U8("存档"));
  fs::create_symlink(folder_ / "disk", folder_ / "mount");
  const std::string real = fs::canonical(folder_ / "disk" / U8("存档")).string();
  EXPECT_EQ(ResolveFolder(Path("mount/存档")), real);
  EXPECT_EQ(ResolveFolder(Path("mount/存档/")), real);
  EXPECT_EQ(ResolveFolder(""), "");
  EXPECT_EQ(ResolveFolder(Path("没有/这个")), Path("没有/这个"));
}

// A file removed from an own folder is its own entry: a link there goes,
// never what it points at.
TEST_F(FilesTest, RemovingFromAnOwnFolderTakesTheLinkNotItsTarget) {
  Write(Path("outside.jpg"), "keep");
  fs::create_directories(folder_ / U8("甲_files"));
  Write(Path("甲_files/.1.jpg.r1.part"), "left over");
  fs::create_symlink(folder_ / "outside.jpg", folder_ / U8("甲_files") / ".2.jpg.r1.part");
  const OwnFolder own = OwnFolder::Open(folder_.string(), "甲_files", false);
  ASSERT_TRUE(own.open()) << own.error();
  own.Remove(".1.jpg.r1.part");
  own.Remove(".2.jpg.r1.part");
  own.Remove("missing");
  EXPECT_TRUE(fs::is_empty(folder_ / U8("甲_files")));
  EXPECT_EQ(Read(Path("outside.jpg")), "keep");
}
#endif

// Without links (which Windows lets only some users make): made when
// missing, refused where a file stands, written and listed by name.
TEST_F(FilesTest, AnOwnFolderIsMadeWrittenAndListed) {
  Write(Path("丙_files"), "a file");
  std::string error;
  const std::array<std::string_view, 1> pieces = {"picture"};
  OwnFolder file_in_the_way = OwnFolder::Open(folder_.string(), "丙_files", true);
  // The state for a file in the way is kLink, the same as for a symbolic link.
  EXPECT_EQ(file_in_the_way.state(), OwnFolder::State::kLink);
  EXPECT_FALSE(file_in_the_way.SaveNewFile("1.png", ".1.png.run1.part", pieces, kDate, &error));
  EXPECT_EQ(Read(Path("丙_files")), "a file");

  // Without leave to make it, a missing folder is a state of its own, and asking must not create
  // it.
  EXPECT_EQ(OwnFolder::Open(folder_.string(), "戊_files", false).state(), OwnFolder::State::kMissing);
  EXPECT_FALSE(fs::exists(folder_ / U8("戊_files")));
  OwnFolder own = OwnFolder::Open(folder_.string(), "丁_files", true);
  ASSERT_TRUE(own.open()) << own.error();
  ASSERT_TRUE(own.SaveNewFile("1.png", ".1.png.run1.part", pieces, kDate, &error)) << error;
  ASSERT_TRUE(own.Sync(&error)) << error;
  EXPECT_EQ(Read(Path("丁_files/1.png")), "picture");
  std::int64_t modified = 0;
  ASSERT_TRUE(FileModTime(Path("丁_files/1.png"), &modified));
  EXPECT_EQ(modified, kDate);
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(own.List(&entries, &error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "1.png");
  EXPECT_TRUE(entries[0].is_file);
}

TEST_F(FilesTest, SaveNewFileLeavesOnlyTheFinishedPage) {
  const std::array<std::string_view, 2> pieces = {"第一部分", "第二部分"};
  std::string error;
  // The folder is given with a trailing "/" here and without one in the second save; both must
  // work.
  ASSERT_TRUE(SaveNewFile(folder_.string() + "/", "标题.html", ".标题.html.run1.part", pieces, kDate, &error))
      << error;
  EXPECT_EQ(Read(Path("标题.html")), "第一部分第二部分");
  EXPECT_FALSE(fs::exists(folder_ / U8(".标题.html.run1.part")));
  std::int64_t modified = 0;
  ASSERT_TRUE(FileModTime(Path("标题.html"), &modified));
  EXPECT_EQ(modified, kDate);

  // A temporary name already there (another run's): nothing is saved or removed.
  Write(Path(".乙.html.run1.part"), "another run");
  // The name of the page is free and only the temporary one is taken. That alone stops the save,
  // since the file there may belong to a run still writing it.
  EXPECT_FALSE(SaveNewFile(folder_.string(), "乙.html", ".乙.html.run1.part", pieces, kDate, &error));
  EXPECT_FALSE(fs::exists(folder_ / U8("乙.html")));
  EXPECT_EQ(Read(Path(".乙.html.run1.part")), "another run");
}

// Creations and renames in one folder take turns (NamesLockOf): many threads
// saving into one folder at once, by path and into an own folder, each file
// whole under its name, no temporary one left, and a failed creation (a name
// taken) lets the lock go for the next.
TEST_F(FilesTest, ThreadsSavingIntoOneFolderAtOnceEachSaveTheirFiles) {
  constexpr int kThreads = 8, kFiles = 40;
  OwnFolder own = OwnFolder::Open(folder_.string(), "图_files", true);
  ASSERT_TRUE(own.open()) << own.error();
  Write(Path(".taken.part"), "another run");
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        const std::string filler(1000 * (i % 3), 'x');
        const std::array<std::string_view, 2> pieces = {name, filler};
        std::string error;
        if (!SaveNewFile(folder_.string(), name + ".html", "." + name + ".part", pieces, kDate, &error)) ++failures[t];
        if (!own.SaveNewFile(name + ".png", "." + name + ".part", pieces, kDate, &error)) ++failures[t];
        if (SaveNewFile(folder_.string(), "taken.html", ".taken.part", pieces, kDate, &error)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = std::to_string(t) + "-" + std::to_string(i);
      const std::string bytes = name + std::string(1000 * (i % 3), 'x');
      EXPECT_EQ(Read(Path(name + ".html")), bytes);
      EXPECT_EQ(Read(Path("图_files/" + name + ".png")), bytes);
    }
  }
  std::vector<FolderEntry> entries;
  std::string error;
  ASSERT_TRUE(ListFolder(folder_.string(), &entries, &error)) << error;
  EXPECT_EQ(entries.size(), std::size_t{kThreads * kFiles + 2});  // the pages, the folder, the taken name
  ASSERT_TRUE(own.List(&entries, &error)) << error;
  EXPECT_EQ(entries.size(), std::size_t{kThreads * kFiles});
}

// The start of a file of ours: all of a shorter one, exactly the bytes
// asked of a longer one, and a missing file told as such.
TEST_F(FilesTest, ReadOwnOfTheStartReadsNoMoreThanAsked) {
  const std::string long_text = std::string(70000, 'a') + "end";
  Write(Path("long.htm"), long_text);
  Write(Path("short.htm"), "短");
  Write(Path("empty.htm"), "");
  const struct {
    const char* name;
    std::size_t bytes;
    std::string expected;
  } cases[] = {{"long.htm", 4096, long_text.substr(0, 4096)},
               {"long.htm", 70003, long_text},
               {"long.htm", 1 << 20, long_text},
               {"short.htm", 4096, "短"},
               {"empty.htm", 4096, ""}};
  for (const auto& c : cases) {
    std::string text = "stale", error;
    ASSERT_EQ(ReadOwn(Path(c.name), &text, &error, c.bytes, true), OwnRead::kRead) << c.name << " " << error;
    EXPECT_EQ(text, c.expected) << c.name << " " << c.bytes;
  }
  std::string text, error;
  EXPECT_EQ(ReadOwn(Path("missing.htm"), &text, &error, 4096, true), OwnRead::kMissing);
  EXPECT_EQ(error, "文件不存在");
}

// The folder part a file's lock is chosen by.
TEST(FolderOfPathTest, UpToTheLastSeparator) {
  const struct {
    std::string_view path, folder;
  } cases[] = {{"a/b/c.html", "a/b"}, {"/c.html", ""}, {"c.html", ""}, {"a//c.html", "a/"}, {"a/b/", "a/b"}};
  for (const auto& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
  EXPECT_EQ(&NamesLockOf(FolderOfPath("x/one.html")), &NamesLockOf(FolderOfPath("x/two.html")));
}

TEST_F(FilesTest, ListFolderGivesNamesTimesAndKinds) {
  const std::array<std::string_view, 1> pieces = {"x"};
  std::string error;
  ASSERT_TRUE(WriteNewFile(Path("甲.html"), pieces, kDate, &error)) << error;
  ASSERT_TRUE(WriteNewFile(Path("Hello_1700000000000.html"), pieces, kDate + 7, &error)) << error;
  // A folder whose name ends like a page: only is_file tells the two apart.
  fs::create_directories(folder_ / U8("子目录.html"));

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(folder_.string(), &entries, &error)) << error;
  // A folder is listed in no particular order. Sorted by bytes, "H" (48) comes first, then "子"
  // (E5) and "甲" (E7), which the indexes below rely on.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Hello_1700000000000.html");
  EXPECT_EQ(entries[0].modified, kDate + 7);
  EXPECT_TRUE(entries[0].is_file);
  EXPECT_EQ(entries[1].name, "子目录.html");
  EXPECT_FALSE(entries[1].is_file);
  EXPECT_EQ(entries[2].name, "甲.html");
  EXPECT_EQ(entries[2].modified, kDate);
  EXPECT_TRUE(entries[2].is_file);

  EXPECT_FALSE(ListFolder(Path("没有"), &entries, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FilesTest, ASecondLockOnAFolderIsBusyAtOnce) {
  FolderLock first = FolderLock::Take(folder_.string());
  ASSERT_TRUE(first.held()) << first.reason();
  // The trailing "/" must not make it another folder, and a second lock is refused even within one
  // process.
  const FolderLock second = FolderLock::Take(folder_.string() + "/");
  EXPECT_EQ(second.state(), FolderLock::State::kBusy);
  EXPECT_TRUE(second.reason().empty());  // the reporter words a busy folder

  FolderLock moved = std::move(first);  // the hold moves with the object
  EXPECT_EQ(FolderLock::Take(folder_.string()).state(), FolderLock::State::kBusy);
  // The right side is evaluated first and fails on the missing folder; the assignment then drops
  // the hold that `moved` had. The last line proves the release, because a hold still alive would
  // make that Take busy.
  moved = FolderLock::Take(Path("没有这个目录"));
  EXPECT_EQ(moved.state(), FolderLock::State::kFailed);
  EXPECT_TRUE(FolderLock::Take(folder_.string()).held());  // released by the assignment
}

TEST_F(FilesTest, AnOrdinaryFolderKeepsExactTimes) { EXPECT_FALSE(CoarseTimes(folder_.string())); }

}  // namespace
}  // namespace platform
