/*
 * Checks FileRewrite, which takes a file's new content in pieces and replaces the file on disk
 * only if the bytes differ. Each test builds an object for a folder, a name and a temporary name,
 * calls Add for the pieces in order, then Finish with the time to stamp. One test walks through
 * equal and differing contents, the other makes the write fail; both then look at the bytes and
 * names left in the folder.
 */
#include "folder/file_rewrite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace work {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own under a random name and removes it with everything inside,
// including the folder the failure test plants.
class FileRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tolvane-rewrite-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Put(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so no late flush can undo
    // the back-dating below.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    // Back-dated, so a rewrite within the same second still shows.
    fs::last_write_time(folder_ / name, fs::file_time_type::clock::now() - std::chrono::hours(48));
  }
  // A missing file also reads as "", so only Names() tells it from an empty one.
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

std::string Block(char c, std::size_t size) { return std::string(size, c); }

TEST_F(FileRewriteTest, WritesOnlyWhatDiffersFromTheFileThere) {
  const std::string a = Block('a', 70000), b = Block('b', 5000), c = Block('c', 100);
  struct Case {
    const char* what;
    const char* old;  // nullptr: no file there
    std::vector<std::string> pieces;
    bool rewritten;
  };
  const std::string old_text = a + b + c;
  // The old file has 75100 bytes. The "cut otherwise" case adds 10, 74990, 0 and 100 bytes, the
  // same text, so where pieces end must not matter.
  const Case cases[] = {
      {"no file there", nullptr, {a, b, c}, true},
      {"the same pieces", old_text.c_str(), {a, b, c}, false},
      {"the same bytes cut otherwise", old_text.c_str(), {a.substr(0, 10), a.substr(10) + b, "", c}, false},
      {"differs in the last piece", old_text.c_str(), {a, b, Block('d', 100)}, true},
      {"differs in the first piece", old_text.c_str(), {Block('d', 70000), b, c}, true},
      {"shorter than the file there", old_text.c_str(), {a, b}, true},
      {"longer than the file there", old_text.c_str(), {a, b, c, c}, true},
      {"empty, over a file", old_text.c_str(), {}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clears the file of the case before, so that "old" alone decides what is there.
    fs::remove(folder_ / "index.htm");
    if (k.old != nullptr) Put("index.htm", k.old);
    // Read back from the disk, not computed, since the file system may round the time that was
    // set.
    const auto before = k.old != nullptr ? fs::last_write_time(folder_ / "index.htm") : fs::file_time_type();
    std::string expected;
    {
      // The inner scope destroys the object before the folder is checked, so anything its
      // destructor does is already done.
      FileRewrite file(folder_.string(), "index.htm", ".index.htm.part");
      for (const std::string& piece : k.pieces) {
        file.Add(piece);
        expected += piece;
      }
      std::string error;
      ASSERT_TRUE(file.Finish(1700000000, &error)) << error;
      EXPECT_EQ(file.rewritten(), k.rewritten);
    }
    EXPECT_EQ(Read("index.htm"), expected);
    if (k.rewritten) {
      EXPECT_EQ(fs::last_write_time(folder_ / "index.htm"),
                fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(1700000000)));
    } else {
      EXPECT_EQ(fs::last_write_time(folder_ / "index.htm"), before);  // untouched
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"index.htm"});  // no temporary file left
  }
}

// The temporary file cannot be made (its name is taken by a folder): the
// file there keeps its bytes, the folder gains nothing, the reason is told.
TEST_F(FileRewriteTest, AFailedWriteLeavesTheOldFileAsItWas) {
  const std::string old_text = Block('a', 70000) + "旧的结尾";
  Put("articles.csv", old_text);
  fs::create_directories(folder_ / ".articles.csv.part");
  // Both rounds share one folder, as a failure may change nothing in it. The second adds 70000
  // matching bytes first, so the difference shows only in the ending, which has the same length as
  // the old one.
  for (const bool differs_early : {true, false}) {
    SCOPED_TRACE(differs_early ? "differs in the first piece" : "differs after equal pieces");
    FileRewrite file(folder_.string(), "articles.csv", ".articles.csv.part");
    if (!differs_early) file.Add(Block('a', 70000));
    file.Add("新的结尾");
    std::string error;
    EXPECT_FALSE(file.Finish(1700000000, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(file.rewritten());
    EXPECT_EQ(Read("articles.csv"), old_text);
    EXPECT_EQ(Names(), (std::vector<std::string>{".articles.csv.part", "articles.csv"}));
    // The folder blocking the temporary name must itself survive, with nothing put inside it.
    EXPECT_TRUE(fs::is_empty(folder_ / ".articles.csv.part"));
  }
}

}  // namespace
}  // namespace work
