/*
 * Checks how a text of article links is read and how the list of failed links changes from run to
 * run. The two share one format: FailureListText writes a list that ReadLinkList must read back
 * with nothing rejected. NextFailureList works out what a run leaves behind, and IsOurFailureList
 * tells a written list from a user's own by its opening line.
 */
#include "listing/link_list.h"

#include <gtest/gtest.h>

namespace work {
namespace {

TEST(ReadLinkListTest, LinksCommentsBlanksAndOtherLines) {
  // The byte-order mark must not keep the first line from counting as a comment. Line ends are
  // mixed, and the last line has none but still counts.
  const LinkList list = ReadLinkList(
      "\xEF\xBB\xBF# 我的收藏\r\n"
      "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S\r\n"
      "\r\n"
      "   http://mp.weixin.qq.com/s/AbCd  \n"
      "  # indented comment\n"
      "https://mp.weixin.qq.com/mp/profile_ext?action=home&__biz=B\n"
      "不是链接\n"
      "ftp://mp.weixin.qq.com/s/AbCd\n"
      "https://mp.weixin.qq.com/s/EfGh");
  // Spaces around a link are dropped, and the http address comes out as https.
  EXPECT_EQ(list.links, (std::vector<std::string>{"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S",
                                                  "https://mp.weixin.qq.com/s/AbCd",
                                                  "https://mp.weixin.qq.com/s/EfGh"}));
  // first is a line number counted from 1 that includes comments and blank lines, so the account
  // link stands at 6 and the ftp line at 8.
  ASSERT_EQ(list.rejected.size(), 3u);
  EXPECT_EQ(list.rejected[0].first, 6u);  // an account link is no article link
  EXPECT_EQ(list.rejected[1].second, "不是链接");
  EXPECT_EQ(list.rejected[2].first, 8u);
}

TEST(FailureListTest, RoundTripsWithoutSecrets) {
  const std::vector<std::string> failed = {
      "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S&key=SECRET&pass_ticket=TICKET&uin=MYUIN&exportkey=EXPORT&scene=1",
      "https://mp.weixin.qq.com/s/AbCd"};
  const std::string text = FailureListText(failed);
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_EQ(text.find("TICKET"), std::string::npos);
  EXPECT_EQ(text.find("MYUIN"), std::string::npos);
  EXPECT_EQ(text.find("EXPORT"), std::string::npos);
  // Besides the session values, scene=1 is gone too, which leaves the bare article address.
  EXPECT_EQ(ReadLinkList(text).links,
            (std::vector<std::string>{"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S",
                                      "https://mp.weixin.qq.com/s/AbCd"}));
  EXPECT_TRUE(ReadLinkList(text).rejected.empty());
}

// The failure list's life: each row is the list before a run, what the run
// settled and left unsaved, and the list after it.
TEST(FailureListTest, LosesALinkOnlyWhenItsArticleIsSettled) {
  const std::string a = "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S";
  const std::string a_other_form = "https://mp.weixin.qq.com/s?__biz=B&amp;mid=1&amp;idx=1&amp;sn=S&key=K";
  const std::string b = "https://mp.weixin.qq.com/s?__biz=B&mid=2&idx=1&sn=T";
  const std::string c = "https://mp.weixin.qq.com/s/Short";
  using Links = std::vector<std::string>;
  struct Row {
    const char* what;
    Links before, settled, unsaved, after;
  };
  // Links are matched by article and not by text: a_other_form, with its &amp; and extra key,
  // still takes a off the list. With {a} before and {b, a, c} unsaved, a keeps its place and is
  // not repeated, which gives {a, b, c}.
  const Row rows[] = {
      {"a run that downloads nothing leaves it", {a, b}, {}, {}, {a, b}},
      {"saving another article leaves it", {a, b}, {c}, {}, {a, b}},
      {"saved articles leave it", {a, b}, {b}, {}, {a}},
      {"known in another form of its address", {a, b}, {a_other_form}, {}, {b}},
      {"this run's failures and unstarted come after, once", {a}, {}, {b, a, c}, {a, b, c}},
      {"stopped again by verification: kept", {a, b}, {}, {a, b}, {a, b}},
      {"all saved: empty", {a, b}, {a, b}, {}, {}},
      {"a first failing run", {}, {a}, {b}, {b}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(NextFailureList(row.before, row.settled, row.unsaved), row.after);
  }
}

TEST(FailureListTest, OursByTheMarkerLine) {
  EXPECT_TRUE(IsOurFailureList(FailureListText({"https://mp.weixin.qq.com/s/X"})));
  // A list without links still carries the marker, and a byte-order mark before it does not hide
  // it.
  EXPECT_TRUE(IsOurFailureList("\xEF\xBB\xBF" + FailureListText({})));
  // What earlier versions wrote is ours too.
  EXPECT_TRUE(IsOurFailureList("# Tolvane 上次运行中下载失败的文章，每行一个链接\nhttps://mp.weixin.qq.com/s/X\n"));
  EXPECT_FALSE(IsOurFailureList("https://mp.weixin.qq.com/s/X\n"));
  // The first line decides: a user's own comment there makes the list theirs, whatever the second
  // line says.
  EXPECT_FALSE(IsOurFailureList("# 我要读的文章\n# Tolvane\n"));
  EXPECT_FALSE(IsOurFailureList(""));
}

}  // namespace
}  // namespace work
