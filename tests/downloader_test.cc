/*
 * Checks two page scans: FindCommentId, which pulls a number out of a page, and ShowsPaidNotice,
 * which looks for a piece of markup. A table fixes the edge cases of the first; random pages then
 * go through both it and an RE2 expression, and the two must agree on whether there is a match and
 * on its digits.
 */
#include "work/downloader.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>

namespace work {
namespace {

struct CommentIdCase {
  const char* page;
  bool found;
  const char* id;
};

TEST(FindCommentIdTest, TakesTheFirstMatchOfTheExpression) {
  // A failed attempt must not end the search: "0" and "12a" are passed over, and 17 and 9 after
  // them are the answers. In the fifth page a new start stands where digits were due.
  const CommentIdCase cases[] = {
      {"x var comment_id = \"655802\"; y", true, "655802"},
      {"var comment_id = \"0\"; var comment_id = \"17\";", true, "17"},
      {"var comment_id = \"\"; var comment_id = \"012\"", false, ""},
      {"var comment_id = \"12a\" var comment_id = \"9\"", true, "9"},
      {"var comment_id = \"var comment_id = \"5\"", true, "5"},
      {"var comment_id = \"42", false, ""},
      {"var comment_id =\"42\"", false, ""},
      {"", false, ""},
  };
  for (const CommentIdCase& c : cases) {
    std::string id;
    EXPECT_EQ(FindCommentId(c.page, &id), c.found) << c.page;
    if (c.found) {
      EXPECT_EQ(id, c.id) << c.page;
    }
  }
}

// Pages of pieces that start, break and finish the expression's text, checked
// against the expression searching the whole page.
TEST(FindCommentIdTest, AgreesWithTheWholePageSearch) {
  const RE2 expression("var comment_id = \"([1-9][0-9]*)\"");
  const char* pieces[] = {"var comment_id = \"", "0", "7", "12", "\"", "x", "var ", "comment_id", "\n"};
  std::mt19937 random(5);
  for (int round = 0; round < 5000; ++round) {
    std::string page;
    for (int n = random() % 12; n > 0; --n) page += pieces[random() % std::size(pieces)];
    std::string expected, found;
    const bool matches = RE2::PartialMatch(page, expression, &expected);
    ASSERT_EQ(FindCommentId(page, &found), matches) << page;
    if (matches) {
      ASSERT_EQ(found, expected) << page;
    }
  }
}

TEST(ShowsPaidNoticeTest, LooksForTheNoticeAnywhere) {
  EXPECT_TRUE(ShowsPaidNotice(std::string(5000, 'c') + "<div class=\"pay__notice-btn-wrp\">"));
  // Only "-wrp" is missing here, so matching a shorter part of the class name would fail.
  EXPECT_FALSE(ShowsPaidNotice(std::string(5000, 'c') + "<div class=\"pay__notice-btn\">"));
  EXPECT_FALSE(ShowsPaidNotice(""));
}

}  // namespace
}  // namespace work
