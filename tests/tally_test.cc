/*
 * Checks how a run's results add up to the answers the program acts on: whether a list may be
 * marked read and saved, whether something stayed unsaved, and which links those are. Small
 * helpers build outcomes from a status and a link, the tests feed them to a RunTally along with
 * work left out or not started, and the totals are read at the end.
 */
#include "run/tally.h"

#include <gtest/gtest.h>

#include <functional>

namespace work {
namespace {

using Kind = Status::Kind;
// A default Status is the success value.
const Status kSaved;
const Status kTransferCut{Kind::kNetwork, "传输中断"};
const Status kDiskFull{Kind::kDisk, "磁盘已满"};
const Status kDeleted{Kind::kNotice, "该内容已被发布者删除"};
const Status kVerify{Kind::kVerification, "环境异常"};

// The link doubles as the title, since the expectations here look only at links and counts.
SaveOutcome Outcome(const Status& result, const std::string& url, bool saved_before = false) {
  SaveOutcome outcome;
  outcome.result = result;
  outcome.saved_before = saved_before;
  outcome.url = url;
  outcome.title = url;
  return outcome;
}
// The status is the same as for a fresh save; only saved_before tells the two apart.
SaveOutcome Already(const std::string& url) { return Outcome(kSaved, url, true); }

// Each row: what a run came to, and whether update mode may then mark its
// list read and saved (with and without every picture), whether the exit
// status says "not all saved", and which links stay unsaved.
TEST(RunTallyTest, ListCompletionFromOutcomes) {
  struct Row {
    const char* what;
    std::function<void(RunTally&)> run;
    bool all_settled;
    bool all_pictures;
    // Not simply the opposite of all_settled: articles left out by -n keep the list unsettled, yet
    // nothing counts as unsaved, so both are false.
    bool any_unsaved;
    std::vector<std::string> unsaved;
  };
  // Missing pictures clear only all_pictures, while an unsettled article clears both flags. A
  // notice settles its article, because trying again would bring no page.
  const std::vector<Row> rows = {
      {"every article saved, there already or a notice",
       [](RunTally& t) {
         t.Record(Outcome(kSaved, "a"));
         t.Record(Already("b"));
         t.Record(Outcome(kDeleted, "c"));
       },
       true, true, false, {}},
      {"nothing listed", [](RunTally&) {}, true, true, false, {}},
      {"a failed download",
       [](RunTally& t) {
         t.Record(Outcome(kSaved, "a"));
         t.Record(Outcome(kTransferCut, "b"));
       },
       false, false, true, {"b"}},
      {"every way a page fails is a failure",
       [](RunTally& t) {
         t.Record(Outcome({Kind::kHttpStatus, "服务器返回错误（HTTP 404）"}, "http"));
         t.Record(Outcome({Kind::kTooLarge, "内容超过大小上限（64MB）"}, "large"));
         t.Record(Outcome({Kind::kSlow, "下载时间过长，已放弃（超过5分钟）"}, "slow"));
         t.Record(Outcome({Kind::kIncomplete, "内容不完整"}, "cut"));
       },
       false, false, true, {"http", "large", "slow", "cut"}},
      {"a page without title or date is a notice",
       [](RunTally& t) { t.Record(Outcome({Kind::kNoTitleOrDate, "页面中没有找到文章标题或发布时间"}, "a")); },
       true, true, false, {}},
      {"a file that could not be written",
       [](RunTally& t) { t.Record(Outcome(kDiskFull, "a")); }, false, false, true, {"a"}},
      {"one verification page (not a notice that settles the article)",
       [](RunTally& t) {
         t.Record(Outcome(kSaved, "a"));
         // A verification page says nothing about the article itself, so its link stays unsaved.
         t.Record(Outcome(kVerify, "b"));
       },
       false, false, true, {"b"}},
      {"stopped by verification pages, the rest not started",
       [](RunTally& t) {
         for (const char* url : {"a", "b", "c"}) t.Record(Outcome(kVerify, url));
         // Links never started join the unsaved ones, after those already recorded.
         t.NotStarted({"d", "e"});
       },
       false, false, true, {"a", "b", "c", "d", "e"}},
      {"-n left articles of the list out",
       [](RunTally& t) {
         t.Record(Outcome(kSaved, "a"));
         // Takes a number rather than links, so there is nothing to add to the unsaved list.
         t.LeftOut(3);
       },
       false, false, false, {}},
      {"saved, but pictures missing",
       [](RunTally& t) {
         SaveOutcome saved = Outcome(kSaved, "a");
         saved.pictures_missing = 2;
         t.Record(saved);
       },
       true, false, false, {}},
      {"picture completions never started",
       [](RunTally& t) {
         t.Record(Already("a"));
         // Article a is there already and stays settled; only its pictures are open.
         t.PicturesNotCompleted(1);
       },
       true, false, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RunTally tally;
    row.run(tally);
    EXPECT_EQ(tally.AllSettled(), row.all_settled);
    EXPECT_EQ(tally.AllPictures(), row.all_pictures);
    EXPECT_EQ(tally.AnyUnsaved(), row.any_unsaved);
    // Compares the order as well: links are expected in the order they were recorded.
    EXPECT_EQ(tally.UnsavedLinks(), row.unsaved);
  }
}

TEST(RunTallyTest, SettledLinksAreSavedThereAlreadyAndNotices) {
  RunTally tally;
  tally.Record(Outcome(kSaved, "saved"));
  tally.Record(Already("there"));
  tally.Record(Outcome(kDeleted, "deleted"));
  tally.Record(Outcome(kVerify, "verify"));
  tally.Record(Outcome(kTransferCut, "failed"));
  // The links with a verification page or a cut transfer are absent, and the rest keep their
  // order.
  EXPECT_EQ(tally.SettledLinks(), (std::vector<std::string>{"saved", "there", "deleted"}));
  EXPECT_TRUE(tally.SavedAny());
}

TEST(RunTallyTest, PictureCompletionsLeftAreNoArticlesNotStarted) {
  RunTally tally;
  // Verification outcomes are counted apart from failures: after these three, failed is still 0
  // while limited is true.
  for (int i = 0; i < 3; ++i) tally.Record(Outcome(kVerify, "v"));
  tally.NotStarted({"x"});
  // The six open picture completions must not be added to the articles not started, so that count
  // is 1 and not 7.
  tally.PicturesNotCompleted(6);
  const TallyCounts counts = tally.Counts();
  EXPECT_EQ(counts.not_started, 1u);
  EXPECT_EQ(counts.failed, 0u);
  EXPECT_TRUE(counts.limited);
  EXPECT_TRUE(tally.PlatformLimits());
}

}  // namespace
}  // namespace work
