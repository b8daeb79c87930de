#include "run/pipeline.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "folder/article_save.h"
#include "folder/save_folder.h"
#include "recording_status.h"

namespace work {
namespace {

// What the fake platform answers for one address.
struct FakePage {
  enum class Kind { kArticle, kNotice, kVerification, kFails } kind = Kind::kArticle;
  std::string title;
  std::int64_t date = 0;
  std::string own_address;  // the long address the page names of itself (og:url), "" for none
};

// Carries no content: the tests need just a non-null page to tell a kept article from a refused
// one.
class FakeKept : public KeptPage {};

// The platform and the folder as the pipeline meets them: each fetch and save
// is counted, nothing touches the network or a disk (FakeCommandRunner's shape).
class FakeSteps : public ArticleSteps {
 public:
  // Pages are looked up by exact address, so the keys must be the strings that Link() builds.
  explicit FakeSteps(std::map<std::string, FakePage> pages) : pages_(std::move(pages)) {}

  std::unique_ptr<KeptPage> Fetch(ListedArticle& item, SaveOutcome* outcome) override {
    const std::lock_guard<std::mutex> hold(lock_);
    ++fetches_[item.article.Url];
    outcome->url = item.article.Url;
    outcome->title = item.title_known ? item.article.title.listed() : item.article.Url;
    const FakePage& page = pages_.at(item.article.Url);
    switch (page.kind) {
      case FakePage::Kind::kFails:
        outcome->result = {Status::Kind::kHttpStatus, "服务器返回错误（HTTP 500）"};
        return nullptr;
      case FakePage::Kind::kNotice:
      case FakePage::Kind::kVerification:
        outcome->result = page.kind == FakePage::Kind::kVerification
                              ? Status(Status::Kind::kVerification, "环境异常")
                              : Status(Status::Kind::kNotice, "该内容已被发布者删除");
        return nullptr;
      case FakePage::Kind::kArticle:
        break;
    }
    // As ArticleSteps promises: a page read first tells only what the listing lacked.
    if (!item.title_known) {
      if (item.article.title.empty()) item.article.title = Title(page.title);
      if (item.article.Date <= 0) item.article.Date = page.date;
      item.article.PageAddress = page.own_address;
    }
    return std::make_unique<FakeKept>();
  }

  // Notes the address and planned name at once but puts off the finished call until Drain, so the
  // pipeline cannot count on an outcome when Save returns.
  void Save(const ListedArticle& item, const PlanStep& step, std::unique_ptr<KeptPage>, SaveOutcome outcome,
            const Finished& finished) override {
    {
      // This scope must end before the lock is taken again below: std::mutex is not recursive.
      const std::lock_guard<std::mutex> hold(lock_);
      saved_.emplace_back(item.article.Url, step.file_name);
    }
    outcome.result = {};
    outcome.title = item.article.title.listed();
    // Finished later, as the real saver does: at the latest when drained.
    const std::lock_guard<std::mutex> hold(lock_);
    // Both are captured by copy, because the callback runs after this call's parameters are gone.
    later_.push_back([finished, outcome] { finished(outcome); });
  }

  // Swaps the waiting callbacks out under the lock and runs them without it, in the order they
  // were queued. A callback that came back into this object would otherwise lock the mutex twice.
  // The swap also leaves the queue empty, so a second Drain repeats none.
  void Drain() override {
    std::vector<std::function<void()>> later;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      later.swap(later_);
    }
    for (const auto& finish : later) finish();
  }

  // Answers at once, unlike Save, and adds nothing to the fetch counts; saved_before marks the
  // article as one the folder already had.
  SaveOutcome CompletePictures(const ListedArticle& item, const PlanStep&) override {
    const std::lock_guard<std::mutex> hold(lock_);
    pictures_.push_back(item.article.Url);
    SaveOutcome outcome;
    outcome.saved_before = true;
    outcome.url = item.article.Url;
    return outcome;
  }

  // operator[] yields 0 for an address that was never fetched, which the test of recorded articles
  // relies on.
  int fetches(const std::string& url) {
    const std::lock_guard<std::mutex> hold(lock_);
    return fetches_[url];
  }
  int all_fetches() {
    const std::lock_guard<std::mutex> hold(lock_);
    int n = 0;
    for (const auto& [url, count] : fetches_) n += count;
    return n;
  }
  // Sorted, because several workers may save in varying order. The order is that of the address
  // text: mid=10 would come before mid=2, so expected lists match list order only for single
  // digits.
  std::vector<std::pair<std::string, std::string>> saved() {
    const std::lock_guard<std::mutex> hold(lock_);
    auto sorted = saved_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  // In call order, which may vary with the workers; the caller sorts before comparing.
  std::vector<std::string> pictures() {
    const std::lock_guard<std::mutex> hold(lock_);
    return pictures_;
  }

 private:
  // Guards the counts and lists below; pages_ is not changed after construction.
  std::mutex lock_;
  std::map<std::string, FakePage> pages_;
  std::map<std::string, int> fetches_;
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> pictures_;
  std::vector<std::function<void()>> later_;
};

// The real plan over a folder given as entries (names and dates) and a record.
class FakePlanner : public Planner {
 public:
  FakePlanner(std::vector<platform::FolderEntry> folder, std::vector<RecordEntry> record)
      : folder_(std::move(folder)), record_(std::move(record)) {}
  std::vector<PlanStep> Plan(std::span<const Article> next) override {
    EXPECT_FALSE(list_planned_) << "planned again after the whole list was";
    const std::size_t first = planned_.size();
    for (const Article& article : next) planned_.push_back(PlanArticleOf(article));
    std::vector<PlanStep> steps = MakePlan(PlanInput{planned_, folder_, record_, false});
    return std::vector<PlanStep>(steps.begin() + static_cast<std::ptrdiff_t>(first), steps.end());
  }
  std::optional<PlanStep> KnownById(const Article& article) override {
    EXPECT_FALSE(list_planned_) << "asked after the whole list was planned";
    return RecordedStep(article.Url, record_, folder_);
  }
  void ListPlanned() override { list_planned_ = true; }
  bool list_planned() const { return list_planned_; }

 private:
  std::vector<platform::FolderEntry> folder_;
  std::vector<RecordEntry> record_;
  std::vector<PlanArticle> planned_;
  bool list_planned_ = false;
};

// The article events the run would tell, kept whole.
class RecordingStatus : public EventRecorder {
 public:
  // Overrides the base without calling it, so these three events do not show up in Events().
  void ArticleStarted(std::size_t position, std::size_t count, std::string_view file_stem) override {
    const std::lock_guard<std::mutex> hold(lock_);
    started.push_back(std::to_string(position) + "/" + std::to_string(count) + " " + std::string(file_stem));
  }
  // Keeps the plain title, without the suffix a file name may get.
  void PageRead(const ListedArticle& item) override {
    const std::lock_guard<std::mutex> hold(lock_);
    read.push_back(item.article.title.listed());
  }
  void ArticleFinished(const SaveOutcome& outcome) override {
    const std::lock_guard<std::mutex> hold(lock_);
    finished.push_back(outcome);
  }
  // Taken for each write during the run. The tests read the public lists without it, once
  // RunPipeline has returned.
  std::mutex lock_;
  std::vector<std::string> started;
  std::vector<std::string> read;
  std::vector<SaveOutcome> finished;
};

// Differs only in mid, so each n is an article of its own.
std::string Link(int n) { return "https://mp.weixin.qq.com/s?__biz=B&mid=" + std::to_string(n) + "&idx=1&sn=s"; }

// Leaves title_known at its default, where Unknown clears it.
ListedArticle Known(int n, const std::string& title) {
  ListedArticle item;
  item.article.Url = Link(n);
  item.article.title = Title(title);
  item.article.Date = 1700000000 + n;
  return item;
}

ListedArticle Unknown(int n) {
  ListedArticle item;
  item.article.Url = Link(n);
  item.title_known = false;
  return item;
}

// Page n has the title and time that Known(n, "文章n") gets: for 3, 文章3 and 1700000003. Lists with
// and without titles thus lead to the same file names.
std::map<std::string, FakePage> Pages(int count) {
  std::map<std::string, FakePage> pages;
  for (int n = 1; n <= count; ++n) pages[Link(n)] = {FakePage::Kind::kArticle, "文章" + std::to_string(n), 1700000000 + n};
  return pages;
}

// Every mode is a listing: account and album lists know their titles, link
// lists and one article do not. Each row: what the listing yields, what the
// platform answers, and what the run comes to.
TEST(PipelineTest, EveryModeSavesEachArticleWithOnePageRequest) {
  struct Row {
    const char* mode;
    std::vector<ListedArticle> items;
    std::map<std::string, FakePage> pages;
    std::size_t threads;
    std::vector<std::pair<std::string, std::string>> saved;
    bool any_unsaved;
    std::vector<std::string> unsaved;
  };
  std::map<std::string, FakePage> mixed = Pages(4);
  mixed[Link(2)].kind = FakePage::Kind::kNotice;
  mixed[Link(3)].kind = FakePage::Kind::kFails;
  const std::vector<Row> rows = {
      {"account list", {Known(1, "文章1"), Known(2, "文章2"), Known(3, "文章3")}, Pages(3), 2,
       {{Link(1), "文章1.html"}, {Link(2), "文章2.html"}, {Link(3), "文章3.html"}}, false, {}},
      {"link list", {Unknown(1), Unknown(2), Unknown(3)}, Pages(3), 3,
       {{Link(1), "文章1.html"}, {Link(2), "文章2.html"}, {Link(3), "文章3.html"}}, false, {}},
      {"one article", {Unknown(1)}, Pages(1), 1, {{Link(1), "文章1.html"}}, false, {}},
      {"link list with a notice and a failure", {Unknown(1), Unknown(2), Unknown(3), Unknown(4)}, mixed, 2,
       {{Link(1), "文章1.html"}, {Link(4), "文章4.html"}}, true, {Link(3)}},
      {"album with a failure", {Known(1, "文章1"), Known(3, "文章3")}, mixed, 1, {{Link(1), "文章1.html"}}, true,
       {Link(3)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    FakeSteps steps(row.pages);
    FakePlanner planner({}, {});
    RecordingStatus status;
    RunTally tally;
    RunPipeline(row.items, PipelineOptions{static_cast<SignedWord>(row.threads), -1, false}, planner, steps, status,
                tally);
    EXPECT_EQ(steps.saved(), row.saved);
    for (const ListedArticle& item : row.items) EXPECT_EQ(steps.fetches(item.article.Url), 1) << item.article.Url;
    EXPECT_EQ(status.finished.size(), row.items.size());
    EXPECT_EQ(tally.AnyUnsaved(), row.any_unsaved);
    EXPECT_EQ(tally.UnsavedLinks(), row.unsaved);
    // A list of known titles is planned whole before any download; its plan
    // is then told it will not be asked again.
    const bool all_known = std::all_of(row.items.begin(), row.items.end(),
                                       [](const ListedArticle& item) { return item.title_known; });
    EXPECT_EQ(planner.list_planned(), all_known);
  }
}

TEST(PipelineTest, NamesAndProgressInListOrderWhateverTheWorkers) {
  // Two pages with one title: the first in the list gets the plain name.
  std::map<std::string, FakePage> pages = Pages(6);
  // Article 4 now clashes with article 2. Its name gets its time in milliseconds: 1700000004
  // becomes 文章2_1700000004000.
  pages[Link(4)].title = "文章2";
  for (const SignedWord threads : {1, 3, 6}) {
    SCOPED_TRACE(threads);
    FakeSteps steps(pages);
    FakePlanner planner({}, {});
    RecordingStatus status;
    RunTally tally;
    std::vector<ListedArticle> items;
    for (int n = 1; n <= 6; ++n) items.push_back(Unknown(n));
    RunPipeline(items, PipelineOptions{threads, -1, false}, planner, steps, status, tally);
    // Compared unsorted, so the events themselves must arrive in list order, even with six
    // workers.
    EXPECT_EQ(status.started, (std::vector<std::string>{"1/6 文章1", "2/6 文章2", "3/6 文章3", "4/6 文章2_1700000004000",
                                                        "5/6 文章5", "6/6 文章6"}));
    EXPECT_EQ(status.read, (std::vector<std::string>{"文章1", "文章2", "文章3", "文章2", "文章5", "文章6"}));
  }
}

TEST(PipelineTest, VerificationStopsEveryModeAndLeavesTheRestUnstarted) {
  for (const bool titles_known : {true, false}) {
    SCOPED_TRACE(titles_known ? "titles known" : "titles from the pages");
    std::map<std::string, FakePage> pages = Pages(8);
    for (int n = 3; n <= 8; ++n) pages[Link(n)].kind = FakePage::Kind::kVerification;
    FakeSteps steps(pages);
    FakePlanner planner({}, {});
    RecordingStatus status;
    RunTally tally;
    std::vector<ListedArticle> items;
    for (int n = 1; n <= 8; ++n) items.push_back(titles_known ? Known(n, "文章" + std::to_string(n)) : Unknown(n));
    // One worker keeps the fetch count exact, as no other fetch can be under way when the third
    // verification page arrives.
    RunPipeline(items, PipelineOptions{1, -1, false}, planner, steps, status, tally);
    // Two articles and three verification pages make five; articles 6 to 8 are never asked for.
    EXPECT_EQ(steps.all_fetches(), 5) << "no fetch after the third verification page";
    EXPECT_TRUE(tally.PlatformLimits());
    EXPECT_EQ(tally.UnsavedLinks(), (std::vector<std::string>{Link(3), Link(4), Link(5), Link(6), Link(7), Link(8)}));
    const TallyCounts counts = tally.Counts();
    // Verification pages count as notices here, not as failed, though their links are in
    // UnsavedLinks. The counts add up to the eight articles: 2 + 3 + 3.
    EXPECT_EQ((std::vector<std::size_t>{counts.saved, counts.already, counts.notices, counts.failed, counts.not_started}),
              (std::vector<std::size_t>{2, 0, 3, 0, 3}));
  }
}

TEST(PipelineTest, SavedArticlesAreNotFetchedAgain) {
  // The record knows article 1 (from any form of its address); article 2 is
  // found by its file once its page told the title; article 3 is new.
  RecordEntry known;
  known.id = IdOfAddress(Link(1));
  known.file_name = "文章1.html";
  // Both files exist, but only the first is in the record, so article 2 needs one fetch before its
  // title leads to its file.
  const std::vector<platform::FolderEntry> folder = {{"文章1.html", 1700000001, true}, {"文章2.html", 1700000002, true}};
  for (const bool pictures : {false, true}) {
    SCOPED_TRACE(pictures ? "-i" : "without -i");
    FakeSteps steps(Pages(3));
    FakePlanner planner(folder, {known});
    RecordingStatus status;
    RunTally tally;
    RunPipeline({Unknown(1), Unknown(2), Unknown(3)}, PipelineOptions{2, -1, pictures}, planner, steps, status,
                tally);
    EXPECT_EQ(steps.fetches(Link(1)), 0);
    EXPECT_EQ(steps.fetches(Link(2)), 1);
    EXPECT_EQ(steps.saved(), (std::vector<std::pair<std::string, std::string>>{{Link(3), "文章3.html"}}));
    // One settled by the record, one by its file and one by being saved.
    EXPECT_EQ(tally.SettledLinks().size(), 3u);
    EXPECT_TRUE(tally.AllSettled());
    std::vector<std::string> completed = steps.pictures();
    std::sort(completed.begin(), completed.end());
    // Only the two articles saved before have their pictures completed; the new one goes through
    // Save.
    EXPECT_EQ(completed, pictures ? (std::vector<std::string>{Link(1), Link(2)}) : std::vector<std::string>{});
  }
}

// A list of both kinds (a feed whose items all give titles and times, some
// read first): an article planned at its turn by the title the listing gave
// and found saved is told and counted as there already, not fetched, and its
// pictures are completed only with -i.
TEST(PipelineTest, AListOfBothKindsTellsEverySavedArticleOnce) {
  const std::vector<platform::FolderEntry> folder = {{"文章2.html", 1700000002, true}};
  for (const bool pictures : {false, true}) {
    SCOPED_TRACE(pictures ? "-i" : "without -i");
    FakeSteps steps(Pages(3));
    FakePlanner planner(folder, {});
    RecordingStatus status;
    RunTally tally;
    RunPipeline({Unknown(1), Known(2, "文章2"), Known(3, "文章3")}, PipelineOptions{2, -1, pictures}, planner, steps,
                status, tally);
    EXPECT_EQ(steps.fetches(Link(2)), 0);
    EXPECT_EQ(steps.saved(),
              (std::vector<std::pair<std::string, std::string>>{{Link(1), "文章1.html"}, {Link(3), "文章3.html"}}));
    const TallyCounts counts = tally.Counts();
    EXPECT_EQ((std::vector<std::size_t>{counts.saved, counts.already}), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(steps.pictures(), pictures ? std::vector<std::string>{Link(2)} : std::vector<std::string>{});
    const std::size_t told_saved_before = static_cast<std::size_t>(std::count_if(
        status.finished.begin(), status.finished.end(), [](const SaveOutcome& o) { return o.skipped; }));
    EXPECT_EQ(told_saved_before, 1u);
  }
}

// A short link names no mid or idx: read first, it is planned as who its
// page says it is. Saved before by its long link (the record knows that
// one), it is there already: fetched once, never saved again. Known by its
// short link itself, it is not fetched at all.
TEST(PipelineTest, AShortLinkIsPlannedAsWhoItsPageSays) {
  const std::string short_link = "https://mp.weixin.qq.com/s/AbCdEf";
  ListedArticle item;
  item.article.Url = short_link;
  item.article.title = Title("订阅标题");
  item.article.Date = 1700000039;
  item.title_known = false;
  std::map<std::string, FakePage> pages;
  pages[short_link] = {FakePage::Kind::kArticle, "文章1", 1700000001, Link(1)};
  RecordEntry by_long;
  by_long.id = IdOfAddress(Link(1));
  by_long.file_name = "文章1.html";
  RecordEntry by_short = by_long;
  by_short.id = IdOfAddress(short_link);
  const std::vector<platform::FolderEntry> folder = {{"文章1.html", 1700000001, true}};
  struct Row {
    const char* name;
    RecordEntry known;
    int fetches;
  };
  for (const Row& row : {Row{"the record knows its long link", by_long, 1},
                         Row{"the record knows its short link", by_short, 0}}) {
    SCOPED_TRACE(row.name);
    FakeSteps steps(pages);
    FakePlanner planner(folder, {row.known});
    RecordingStatus status;
    RunTally tally;
    RunPipeline({item}, PipelineOptions{1, -1, false}, planner, steps, status, tally);
    EXPECT_EQ(steps.fetches(short_link), row.fetches);
    EXPECT_TRUE(steps.saved().empty());
    EXPECT_EQ(tally.Counts().already, 1u);
    ASSERT_EQ(status.finished.size(), 1u);
    EXPECT_TRUE(status.finished[0].saved_before);
    EXPECT_EQ(status.finished[0].title, "文章1");
  }
  // Not saved before: saved once, under the title the listing gave.
  FakeSteps steps(pages);
  FakePlanner planner({}, {});
  RecordingStatus status;
  RunTally tally;
  RunPipeline({item}, PipelineOptions{1, -1, false}, planner, steps, status, tally);
  EXPECT_EQ(steps.saved(), (std::vector<std::pair<std::string, std::string>>{{short_link, "订阅标题.html"}}));
}

TEST(PipelineTest, AListOfKnownAndUnknownTitlesSkipsASavedArticleAsAnyList) {
  // Article 1's title is known and its file there; 2's title is not known.
  // Planned in their turn, 1 is told as there already, and its pictures are
  // completed only with -i.
  const std::vector<platform::FolderEntry> folder = {{"文章1.html", 1700000001, true}};
  for (const bool pictures : {false, true}) {
    SCOPED_TRACE(pictures ? "-i" : "without -i");
    FakeSteps steps(Pages(2));
    FakePlanner planner(folder, {});
    RecordingStatus status;
    RunTally tally;
    RunPipeline({Known(1, "文章1"), Unknown(2)}, PipelineOptions{1, -1, pictures}, planner, steps, status, tally);
    EXPECT_EQ(steps.fetches(Link(1)), 0);
    EXPECT_EQ(steps.saved(), (std::vector<std::pair<std::string, std::string>>{{Link(2), "文章2.html"}}));
    EXPECT_EQ(tally.Counts().already, 1u);
    EXPECT_EQ(tally.SettledLinks().size(), 2u);
    EXPECT_TRUE(tally.AllSettled());
    EXPECT_EQ(steps.pictures(), pictures ? std::vector<std::string>{Link(1)} : std::vector<std::string>{});
  }
}

TEST(PipelineTest, NumberLeavesTheRestOutAndTheListIncomplete) {
  FakeSteps steps(Pages(5));
  FakePlanner planner({}, {});
  RecordingStatus status;
  RunTally tally;
  std::vector<ListedArticle> items;
  for (int n = 1; n <= 5; ++n) items.push_back(Known(n, "文章" + std::to_string(n)));
  RunPipeline(items, PipelineOptions{2, 2, false}, planner, steps, status, tally);
  EXPECT_EQ(steps.all_fetches(), 2);
  // The three articles left out are neither settled nor unsaved, so both checks are false.
  EXPECT_FALSE(tally.AllSettled());
  EXPECT_FALSE(tally.AnyUnsaved()) << "left out by the user's -n: not failed";
}

}  // namespace
}  // namespace work
