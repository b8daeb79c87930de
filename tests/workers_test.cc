#include "run/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "folder/folder_record.h"

namespace work {
namespace {

namespace fs = std::filesystem;

// Names are UTF-8 on every system, as the program writes them.
fs::path U8(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

// A page kept alive for the write: the prepared pieces point into it.
class TextPage : public KeptPage {
 public:
  explicit TextPage(std::string text) : text(std::move(text)) {}
  std::string text;
};

class SaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_path_ = fs::temp_directory_path() / ("tolvane-saver-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_path_);
    Status notice;
    const Status opened = OpenSaveFolder(folder_path_.string() + "/", &folder_, &notice);
    ASSERT_TRUE(opened.ok()) << opened.reason;
    ASSERT_NE(folder_->record, nullptr) << notice.reason;
  }
  void TearDown() override {
    folder_.reset();
    fs::remove_all(folder_path_);
  }

  // The article numbered `n`, its page (two pieces) and what is to be written.
  static std::string Text(int n) { return "<html><body>第" + std::to_string(n) + "篇</body></html>"; }
  static std::string Name(int n) { return "文章" + std::to_string(n) + ".html"; }
  std::pair<std::unique_ptr<KeptPage>, std::unique_ptr<PreparedSave>> Prepared(int n) {
    auto page = std::make_unique<TextPage>(Text(n));
    auto prepared = std::make_unique<PreparedSave>();
    prepared->article.Url = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=" + std::to_string(100 + n) + "&idx=1&sn=ab";
    prepared->article.title = Title("文章" + std::to_string(n));
    prepared->article.Date = 1700000000 + n;
    prepared->file_name = Name(n);
    const std::string_view text = page->text;
    prepared->pieces = {text.substr(0, 6), text.substr(6)};
    prepared->outcome.url = prepared->article.Url;
    return {std::move(page), std::move(prepared)};
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(folder_path_ / U8(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_path_;
  std::unique_ptr<SaveFolder> folder_;
};

// Every article handed over is written whole under its name and recorded,
// and told once, whether one or several are held; Drain returns only after
// the last is told; no temporary file is left.
TEST_F(SaverTest, WritesEveryArticleWholeAndTellsEachOnce) {
  struct Case {
    std::size_t most_held;
    int adders;  // threads handing articles over at once, as the workers do
  };
  const Case cases[] = {{1, 1}, {1, 4}, {3, 1}, {3, 4}, {10, 10}};
  int first = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("most_held " + std::to_string(c.most_held) + ", adders " + std::to_string(c.adders));
    constexpr int kEach = 6;
    std::mutex lock;
    std::vector<int> told;
    {
      Saver saver(*folder_, c.most_held);
      std::vector<std::thread> adders;
      for (int a = 0; a < c.adders; ++a) {
        adders.emplace_back([&, a] {
          for (int k = 0; k < kEach; ++k) {
            const int n = first + a * kEach + k;
            auto [page, prepared] = Prepared(n);
            saver.Add(std::move(page), std::move(prepared), [&lock, &told, n](const SaveOutcome& outcome) {
              EXPECT_TRUE(outcome.result.ok() && !outcome.saved_before) << outcome.result.reason;
              const std::lock_guard<std::mutex> hold(lock);
              told.push_back(n);
            });
          }
        });
      }
      for (std::thread& adder : adders) adder.join();
      saver.Drain();
      const std::lock_guard<std::mutex> hold(lock);
      EXPECT_EQ(told.size(), static_cast<std::size_t>(c.adders * kEach));
      EXPECT_EQ(std::set<int>(told.begin(), told.end()).size(), told.size());
    }
    for (int n = first; n < first + c.adders * kEach; ++n) EXPECT_EQ(Read(Name(n)), Text(n)) << Name(n);
    first += c.adders * kEach;
  }
  std::vector<RecordEntry> recorded;
  ASSERT_TRUE(folder_->record->Entries(&recorded).ok());
  std::set<std::string> names;
  for (const RecordEntry& entry : recorded) names.insert(entry.file_name);
  for (int n = 0; n < first; ++n) EXPECT_EQ(names.count(Name(n)), 1u) << Name(n);
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_path_)) {
    if (entry.path().extension() == ".html") ++files;
  }
  EXPECT_EQ(files, static_cast<std::size_t>(first));
}

// Writes run side by side up to the bound: one slow disk wait does not hold
// the articles handed over behind it. Each write here is told only once
// `most_held` of them are being told at the same time, which one writer in
// turn would never reach; more than `most_held` at once is never seen.
TEST_F(SaverTest, WritesSideBySideUpToTheBound) {
  for (const std::size_t most_held : {std::size_t{2}, std::size_t{4}}) {
    SCOPED_TRACE("most_held " + std::to_string(most_held));
    std::mutex lock;
    std::condition_variable changed;
    std::size_t inside = 0, most_inside = 0, gathered = 0;
    bool all_met = true;
    const int count = static_cast<int>(most_held) * 3;
    {
      Saver saver(*folder_, most_held);
      for (int n = 0; n < count; ++n) {
        auto [page, prepared] = Prepared(1000 * static_cast<int>(most_held) + n);
        saver.Add(std::move(page), std::move(prepared), [&](const SaveOutcome&) {
          std::unique_lock<std::mutex> hold(lock);
          most_inside = std::max(most_inside, ++inside);
          const std::size_t round = gathered / most_held;
          if (++gathered % most_held == 0) changed.notify_all();
          // A generous deadline: failing it is the fault shown, not a slow machine.
          if (!changed.wait_for(hold, std::chrono::seconds(20), [&] { return gathered / most_held > round; })) {
            all_met = false;
          }
          --inside;
        });
      }
      saver.Drain();
    }
    EXPECT_TRUE(all_met);
    EXPECT_EQ(most_inside, most_held);
    EXPECT_EQ(gathered, static_cast<std::size_t>(count));
  }
}

}  // namespace
}  // namespace work
