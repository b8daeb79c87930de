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

#include "folder/file_name.h"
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

// Which articles of a listing are read before they are planned, and that
// what the listing told of them stays either way. A session in a link counts
// only for lists of links: an account list's articles use the run's session.
TEST(ListedTest, ReadFirstWhatTheListingCannotPlan) {
  struct Row {
    const char* name;
    std::string url;
    std::string title;
    std::int64_t date;
    bool planned_up_front;          // ListedFromLinks
    bool listing_planned_up_front;  // Listed
  };
  const std::string long_link = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=201&idx=1&sn=ab";
  const Row rows[] = {
      {"title and time", long_link, "订阅标题", 1700000039, true, true},
      {"no time", long_link, "订阅标题", 0, false, false},
      {"no title", long_link, "", 1700000039, false, false},
      {"a session in the link", long_link + "&key=abc&uin=1", "订阅标题", 1700000039, false, true},
      {"an empty key", long_link + "&key=", "订阅标题", 1700000039, true, true},
      {"a short link", "https://mp.weixin.qq.com/s/AbCdEf", "订阅标题", 1700000039, false, false},
      {"a link without mid and idx", "https://mp.weixin.qq.com/s?__biz=MzA5&sn=ab", "订阅标题", 1700000039, false,
       false},
  };
  std::vector<Article> listed;
  for (const Row& row : rows) {
    Article article;
    article.Url = row.url;
    article.title = Title(row.title);
    article.Date = row.date;
    article.Digest = "摘要";
    listed.push_back(article);
  }
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "ListedFromLinks" : "Listed");
    const std::vector<ListedArticle> items = links ? ListedFromLinks(listed) : Listed(listed);
    ASSERT_EQ(items.size(), std::size(rows));
    for (std::size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(rows[i].name);
      EXPECT_EQ(items[i].title_known, links ? rows[i].planned_up_front : rows[i].listing_planned_up_front);
      EXPECT_EQ(items[i].article.Url, rows[i].url);
      EXPECT_EQ(items[i].article.title.listed(), rows[i].title);
      EXPECT_EQ(items[i].article.Date, rows[i].date);
      EXPECT_EQ(items[i].article.Digest, "摘要");
    }
  }
}

using FolderPlannerTest = SaverTest;

// An article saved by its long link (an account run) and named later by its
// short link (a feed, with its own title and time): once its page told its
// long address, the plan finds it by the record, and the record then knows
// the short link too, with the entry as it was, so the next run finds it
// without reading its page.
TEST_F(FolderPlannerTest, AShortLinkOfARecordedArticleIsRecordedByItToo) {
  const std::string long_link = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=201&idx=1&sn=ab";
  const std::string short_link = "https://mp.weixin.qq.com/s/AbCdEf";
  const std::string file = "账号里的标题.html";
  Article saved;
  saved.Url = long_link;
  saved.title = Title("账号里的标题");
  saved.Date = 1700000000;
  saved.Digest = "摘要";
  const std::string page = "<html><body>账号里的标题</body></html>";
  const std::string_view pieces[] = {page};
  std::string error;
  ASSERT_TRUE(platform::SaveNewFile(folder_->path, file, TempName(file, folder_->run_id), pieces, saved.Date, &error))
      << error;
  Remember(*folder_, saved, file);

  Article named;
  named.Url = short_link;
  named.PageAddress = long_link + "&chksm=cd";  // what its page told
  named.title = Title("订阅标题");
  named.Date = 1700000039;
  {
    FolderPlanner planner(*folder_);
    const std::vector<PlanStep> steps = planner.Plan(std::span<const Article>(&named, 1));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].action, PlanStep::Action::kSkip);
    EXPECT_EQ(steps[0].why, PlanStep::SkipWhy::kRecorded);
    EXPECT_EQ(steps[0].file_name, file);
  }
  std::vector<RecordEntry> recorded;
  ASSERT_TRUE(folder_->record->Entries(&recorded).ok());
  ASSERT_EQ(recorded.size(), 2u);
  for (const RecordEntry& entry : recorded) {
    SCOPED_TRACE(entry.id.Key());
    EXPECT_TRUE(entry.id == IdOfAddress(long_link) || entry.id == IdOfAddress(short_link));
    EXPECT_EQ(entry.file_name, file);
    EXPECT_EQ(entry.title, "账号里的标题");
    EXPECT_EQ(entry.publish_time, saved.Date);
    EXPECT_EQ(entry.digest, "摘要");
  }
  Article unread;
  unread.Url = short_link;
  FolderPlanner next(*folder_);
  const std::optional<PlanStep> known = next.KnownById(unread);
  ASSERT_TRUE(known.has_value());
  EXPECT_EQ(known->why, PlanStep::SkipWhy::kRecorded);
  EXPECT_EQ(known->file_name, file);
}

}  // namespace
}  // namespace work
