/*
 * Checks which saved articles are still to be asked for comments, and in what order. The test
 * pairs hand-made record entries with a stored comment state per article, then compares the file
 * names and states that ArticlesWantingComments returns for one account and one time limit.
 */
#include "run/comment_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace work {
namespace {

// The third id part is fixed at "1", as in the comment entries below, so an article and its stored
// state pair up by account and mid.
RecordEntry Saved(std::string biz, std::string mid, std::string file, std::int64_t published, std::int64_t saved_at) {
  RecordEntry entry;
  entry.id = {std::move(biz), std::move(mid), "1", ""};
  entry.file_name = std::move(file);
  entry.publish_time = published;
  entry.saved_at = saved_at;
  return entry;
}

std::vector<std::string> Files(const std::vector<CommentsWanted>& wanted) {
  std::vector<std::string> files;
  for (const CommentsWanted& one : wanted) files.push_back(one.entry.file_name);
  return files;
}

TEST(ArticlesWantingCommentsTest, TakesTheAccountsArticlesThatMayStillGetThem) {
  // The save times 1000 and 2000 lie on either side of the 1500 used as the limit further down,
  // which is why only 三.html is left there.
  const std::vector<RecordEntry> entries = {
      Saved("A", "1", "一.html", 100, 1000),  Saved("A", "2", "二.html", 300, 1000),
      Saved("A", "3", "三.html", 200, 2000),  Saved("A", "4", "四.html", 400, 2000),
      Saved("A", "5", "五.html", 500, 2000),  Saved("A", "6", "六.html", 600, 2000),
      Saved("B", "1", "别的号.html", 900, 2000),
      // The same article under a second identity (a short link): its file once.
      {ArticleId{"", "", "", "https://mp.weixin.qq.com/s/x"}, "二.HTML", "", 300, "", "", "", "", false, 1000},
      Saved("A", "7", "二.html", 300, 1000),
  };
  // Article 1 has no state here, so it must come back as kUnknown and not be dropped.
  const std::vector<CommentsEntry> comments = {
      {{"A", "2", "1", ""}, "no_session", 0, 0}, {{"A", "3", "1", ""}, "expired", 0, 0},
      {{"A", "4", "1", ""}, "saved", 3, 0},      {{"A", "5", "1", ""}, "closed", 0, 0},
      {{"A", "6", "1", ""}, "none", 0, 0},
  };
  // Newest first; done (saved, closed, none elected) and the other account's left out; unknown kept.
  const std::vector<CommentsWanted> all = ArticlesWantingComments(entries, comments, "A", 0);
  // Publish times 300, 200 and 100 give this order. 二.html is listed once though mid 2 and mid 7
  // both name it.
  EXPECT_EQ(Files(all), (std::vector<std::string>{"二.html", "三.html", "一.html"}));
  // The state stored for mid 2 must win over mid 7, which has none.
  EXPECT_EQ(all[0].state, CommentsState::kNoSession);
  EXPECT_EQ(all[1].state, CommentsState::kExpired);
  EXPECT_EQ(all[2].state, CommentsState::kUnknown);
  // Update mode: only what was saved since the last complete -c.
  EXPECT_EQ(Files(ArticlesWantingComments(entries, comments, "A", 1500)), (std::vector<std::string>{"三.html"}));
  // An empty account selects nothing, even though one entry above has an empty account id.
  EXPECT_TRUE(ArticlesWantingComments(entries, comments, "", 0).empty());
  EXPECT_EQ(Files(ArticlesWantingComments(entries, comments, "B", 0)), (std::vector<std::string>{"别的号.html"}));
}

}  // namespace
}  // namespace work
