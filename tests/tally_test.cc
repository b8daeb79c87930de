#include "run/tally.h"

#include <gtest/gtest.h>

#include <functional>

namespace work {
namespace {

SaveOutcome Outcome(SaveResult result, const std::string& url, bool verification = false) {
  SaveOutcome outcome;
  outcome.result = result;
  outcome.url = url;
  outcome.title = url;
  outcome.verification = verification;
  return outcome;
}

// Each row: what a run came to, and whether update mode may then mark its
// list read and saved (with and without every picture), whether the exit
// status says "not all saved", and which links stay unsaved.
TEST(RunTallyTest, ListCompletionFromOutcomes) {
  struct Row {
    const char* what;
    std::function<void(RunTally&)> run;
    bool all_settled;
    bool all_pictures;
    bool any_unsaved;
    std::vector<std::string> unsaved;
  };
  const std::vector<Row> rows = {
      {"every article saved, there already or a notice",
       [](RunTally& t) {
         t.Record(Outcome(SaveResult::kSaved, "a"));
         t.Record(Outcome(SaveResult::kAlreadySaved, "b"));
         t.Record(Outcome(SaveResult::kNotArticle, "c"));
       },
       true, true, false, {}},
      {"nothing listed", [](RunTally&) {}, true, true, false, {}},
      {"a failed download",
       [](RunTally& t) {
         t.Record(Outcome(SaveResult::kSaved, "a"));
         t.Record(Outcome(SaveResult::kFetchFailed, "b"));
       },
       false, false, true, {"b"}},
      {"a file that could not be written",
       [](RunTally& t) { t.Record(Outcome(SaveResult::kSaveFailed, "a")); }, false, false, true, {"a"}},
      {"one verification page (not a notice that settles the article)",
       [](RunTally& t) {
         t.Record(Outcome(SaveResult::kSaved, "a"));
         t.Record(Outcome(SaveResult::kNotArticle, "b", true));
       },
       false, false, true, {"b"}},
      {"stopped by verification pages, the rest not started",
       [](RunTally& t) {
         for (const char* url : {"a", "b", "c"}) t.Record(Outcome(SaveResult::kNotArticle, url, true));
         t.NotStarted({"d", "e"});
       },
       false, false, true, {"a", "b", "c", "d", "e"}},
      {"-n left articles of the list out",
       [](RunTally& t) {
         t.Record(Outcome(SaveResult::kSaved, "a"));
         t.LeftOut(3);
       },
       false, false, false, {}},
      {"saved, but pictures missing",
       [](RunTally& t) {
         SaveOutcome saved = Outcome(SaveResult::kSaved, "a");
         saved.pictures_missing = 2;
         t.Record(saved);
       },
       true, false, false, {}},
      {"picture completions never started",
       [](RunTally& t) {
         t.Record(Outcome(SaveResult::kAlreadySaved, "a"));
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
    EXPECT_EQ(tally.UnsavedLinks(), row.unsaved);
  }
}

TEST(RunTallyTest, SettledLinksAreSavedThereAlreadyAndNotices) {
  RunTally tally;
  tally.Record(Outcome(SaveResult::kSaved, "saved"));
  tally.Record(Outcome(SaveResult::kAlreadySaved, "there"));
  tally.Record(Outcome(SaveResult::kNotArticle, "deleted"));
  tally.Record(Outcome(SaveResult::kNotArticle, "verify", true));
  tally.Record(Outcome(SaveResult::kFetchFailed, "failed"));
  EXPECT_EQ(tally.SettledLinks(), (std::vector<std::string>{"saved", "there", "deleted"}));
  EXPECT_TRUE(tally.SavedAny());
}

TEST(RunTallyTest, PictureCompletionsLeftAreNoArticlesNotStarted) {
  RunTally tally;
  for (int i = 0; i < 3; ++i) tally.Record(Outcome(SaveResult::kNotArticle, "v", true));
  tally.NotStarted({"x"});
  tally.PicturesNotCompleted(6);
  const TallyCounts counts = tally.Counts();
  EXPECT_EQ(counts.not_started, 1u);
  EXPECT_EQ(counts.failed, 0u);
  EXPECT_TRUE(counts.limited);
  EXPECT_TRUE(tally.PlatformLimits());
}

}  // namespace
}  // namespace work
