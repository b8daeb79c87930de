#include "run/run.h"

#include <gtest/gtest.h>

namespace work {
namespace {

TEST(ClassifyLinkTest, SubstringTestsInOrder) {
  EXPECT_EQ(ClassifyLink("https://h/mp/profile_ext?action=home&__biz=B"), LinkKind::kAccount);
  // Holds /s/ as well, but the account test comes first.
  EXPECT_EQ(ClassifyLink("https://h/s/x/mp/profile_ext?action=home"), LinkKind::kAccount);
  EXPECT_EQ(ClassifyLink("https://h/s?__biz=B&mid=1"), LinkKind::kArticle);
  EXPECT_EQ(ClassifyLink("https://h/s/AbCd"), LinkKind::kArticle);
  // Matching is case-sensitive, here and for HOME below.
  EXPECT_EQ(ClassifyLink("https://h/S/AbCd"), LinkKind::kNeither);
  EXPECT_EQ(ClassifyLink("https://h/mp/profile_ext?action=HOME"), LinkKind::kNeither);
  EXPECT_EQ(ClassifyLink(""), LinkKind::kNeither);
  // Album links come after the earlier kinds, so those go where they went.
  EXPECT_EQ(ClassifyLink("https://mp.weixin.qq.com/mp/appmsgalbum?__biz=B&action=getalbum&album_id=31&scene=173"
                         "#wechat_redirect"),
            LinkKind::kAlbum);
  // The /s/ in the last parameter is enough to make this an article.
  EXPECT_EQ(ClassifyLink("https://h/mp/appmsgalbum?action=getalbum&album_id=31&x=/s/AbCd"), LinkKind::kArticle);
  // Without album_id it is not an album link.
  EXPECT_EQ(ClassifyLink("https://h/mp/appmsgalbum?action=getalbum&x=1"), LinkKind::kNeither);
  EXPECT_EQ(ClassifyLink("https://mp.weixin.qq.com/mp/homepage?__biz=B&hid=3&sn=ab&scene=18#wechat_redirect"),
            LinkKind::kHomepage);
  EXPECT_EQ(ClassifyLink("https://mp.weixin.qq.com/mp/homepage?__biz=B&sn=ab"), LinkKind::kNeither);
}

TEST(MessageListBaseTest, FirstHomeBecomesGetmsg) {
  EXPECT_EQ(MessageListBase("https://h/mp/profile_ext?action=home&__biz=B"),
            "https://h/mp/profile_ext?action=getmsg&__biz=B&f=json&count=10&is_ok=1&offset=");
  // The first "home" is replaced wherever it stands, here in the path, and action=home stays.
  EXPECT_EQ(MessageListBase("https://h/home/mp/profile_ext?action=home&__biz=B"),
            "https://h/getmsg/mp/profile_ext?action=home&__biz=B&f=json&count=10&is_ok=1&offset=");
}

TEST(ReadArticlePageTest, FirstMatchesWithGreedyGroups) {
  const std::string page =
      "<meta property=\"og:title\" content=\"A \\\" /> B\" /> tail\" />\n"
      "var t=\"1\",n=\"+1700000000\",i=\"2023-11-14\";\n"
      "var appmsg_token   = \"tok\";x=\"y\";\n"
      "var appmsg_token = \"second\";\n";
  const ArticlePageFacts facts = ReadArticlePage(page);
  EXPECT_TRUE(facts.has_title);
  // The match runs to the last closing quote and slash on the line, so the earlier one becomes
  // part of the title.
  EXPECT_EQ(facts.title, "A \\\" /> B\" /> tail");
  EXPECT_TRUE(facts.has_date);
  EXPECT_EQ(facts.date, 1700000000);
  EXPECT_TRUE(facts.has_token);
  // Greedy too, up to the last quote and semicolon of the first token line; the second token line
  // is ignored.
  EXPECT_EQ(facts.token, "tok\";x=\"y");
}

TEST(ReadArticlePageTest, MissingOrBadLines) {
  ArticlePageFacts facts = ReadArticlePage("<html>该内容已被发布者删除</html>");
  EXPECT_FALSE(facts.has_title);
  EXPECT_FALSE(facts.has_date);
  EXPECT_FALSE(facts.has_token);
  facts = ReadArticlePage("var t=\"\",n=\"12a\",i=\"\";");
  EXPECT_TRUE(facts.has_date);
  // A date line that is no whole number still counts as found, with 0 rather than 12.
  EXPECT_EQ(facts.date, 0);
  facts = ReadArticlePage("var t=\"\",n=\"\",i=\"\";");
  EXPECT_EQ(facts.date, 0);
}

TEST(ReadArticlePageTest, TodaysFormsWhereTheOlderAreAbsent) {
  const ArticlePageFacts facts = ReadArticlePage(
      "<meta property=\"og:title\"\n  content=\"分享\\n标题\" />\n"
      "var appmsg_token = \"2001_x%2F\" || \"\";\nvar ct = \"1771000123\";\n");
  EXPECT_TRUE(facts.has_title);
  // The tag spans two lines, and the escaped line break inside the title becomes a space.
  EXPECT_EQ(facts.title, "分享 标题");
  EXPECT_TRUE(facts.has_date);
  EXPECT_EQ(facts.date, 1771000123);
  // Ends at its own closing quote despite the fallback after it, and stays percent-encoded.
  EXPECT_EQ(facts.token, "2001_x%2F");
}

}  // namespace
}  // namespace work
