#include "article/arriving_page.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "wechat/page_forms.h"
#include "article/page_rewrite.h"

namespace work {
namespace {

constexpr std::string_view kUrl = "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S&key=K";

ArrivingPage WholePage(std::string_view text) {
  ArrivingPage page(kUrl);
  EXPECT_TRUE(page.Take(text, -1));
  page.Finish();
  return page;
}

struct CommentIdCase {
  const char* page;
  bool found;
  const char* id;
};

TEST(ArrivingPageTest, CommentIdIsTheExpressionsFirstMatch) {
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
    const ArrivingPage page = WholePage(c.page);
    EXPECT_EQ(page.has_comment_id(), c.found) << c.page;
    if (c.found) {
      EXPECT_EQ(page.comment_id(), c.id) << c.page;
    }
  }
}

TEST(ArrivingPageTest, CommentsGoBeforeTheFirstLikeToastElseAfterTheBody) {
  const std::string toast(kCommentsPlace);
  EXPECT_EQ(WholePage("a" + toast + "b" + toast).comments_at(), 1u);
  const std::string body = "<div id=\"js_content\"><div>x</div></div>";
  EXPECT_EQ(WholePage(body + "<p>after</p>" + toast).comments_at(), body.size() + 12);
  EXPECT_EQ(WholePage(body + "<p>after</p>").comments_at(), body.size());
  EXPECT_EQ(WholePage("<div id=\"js_like_toast\"></body>").comments_at(), 24u);
}

TEST(ArrivingPageTest, TodaysCommentIdOnlyWhereTheOlderFormIsAbsent) {
  EXPECT_EQ(WholePage("var comment_id = '4247' || '0'; related: [{comment_id: '9'}]").comment_id(), "4247");
  const ArrivingPage older = WholePage("var comment_id = \"0\" || \"0\" * 1; var comment_id = '4247' || '0';");
  EXPECT_FALSE(older.has_comment_id());
  EXPECT_FALSE(WholePage("var comment_id = '0' || '0';").has_comment_id());
}

TEST(ArrivingPageTest, NoticePagesAreNoArticles) {
  const ArrivingPage notice = WholePage("<title></title><div class=\"weui-msg__title warn\">该内容已被发布者删除</div>");
  EXPECT_FALSE(notice.is_article());
  EXPECT_EQ(notice.notice_text(), "该内容已被发布者删除");
  EXPECT_TRUE(WholePage("<meta property=\"og:title\" content=\"T\" />").is_article());
}

TEST(ArrivingPageTest, PaidNoticeAnywhereInTheReceivedText) {
  EXPECT_TRUE(WholePage(std::string(5000, 'c') + "<div class=\"pay__notice-btn-wrp\">").paid());
  EXPECT_FALSE(WholePage(std::string(5000, 'c') + "<div class=\"pay__notice-btn\">").paid());
  EXPECT_FALSE(WholePage("").paid());
}

// Pages stitched from what the download looks for, its fragments, and the
// rewrites' patterns (which move everything behind them), arriving in pieces
// of any size: every finding is what a search of the whole page gives.
TEST(ArrivingPageTest, PiecesGiveWhatTheWholePageGives) {
  const std::vector<std::string> parts = {
      "var comment_id = \"", "0", "7", "12", "\"", "var ", "comment_id", std::string(kCommentsPlace),
      "<div id=\"js_like_toast\"", "class=\"pay__notice-btn-wrp\"", "pay__notice", "&amp;", "data-src",
      "data-src=\"http://", "user-select", "class=\"pay__gift\"", "href=\"javascript:void(0);\" id=\"js_name\"",
      "x", " ", "文字"};
  const std::string notice = "class=\"pay__notice-btn-wrp\"";
  std::mt19937 random(1215);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (int n = random() % 40; n > 0; --n) text += parts[random() % parts.size()];
    ArrivingPage page(kUrl);
    const std::int64_t announced = random() % 2 ? static_cast<std::int64_t>(text.size()) : -1;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size = std::min(text.size() - at, std::size_t{1} + random() % 80);
      ASSERT_TRUE(page.Take(std::string_view(text).substr(at, size), announced));
      at += size;
    }
    page.Finish();

    const std::string rewritten = RewritePage(text, kUrl);
    std::string expected_id;
    expected_id = ReadCommentId(rewritten);
    const bool has_id = !expected_id.empty();
    ASSERT_EQ(page.rewritten(), rewritten) << text;
    ASSERT_EQ(page.paid(), text.find(notice) != std::string::npos) << text;
    ASSERT_EQ(page.has_comment_id(), has_id) << text;
    if (has_id) {
      ASSERT_EQ(page.comment_id(), expected_id) << text;
    }
    const std::size_t toast = rewritten.find(kCommentsPlace);
    ASSERT_EQ(page.comments_at(), toast != std::string::npos ? toast : CommentsPlaceWithoutToast(rewritten)) << text;
  }
}

// A page sent without its length ends where the connection ended: it is
// whole only when it closes its body and then its document.
TEST(ArrivingPageTest, APageWithoutLengthIsWholeOnlyWhenItEndsItsDocument) {
  struct Case {
    std::string text;
    std::int64_t announced;
    bool whole;
  };
  const std::string head = "<html><head><title>T</title></head><body><div id=\"js_content\"><p>THE END</p>";
  const Case cases[] = {
      {head + "</div></body></html>", -1, true},
      {head + "</div></body>\n</html>\n\n", -1, true},
      {"<HTML><BODY>x</BODY></Html>", -1, true},
      {head.substr(0, head.size() - 6), -1, false},
      {head + "</div></body>", -1, false},
      {head + "</div></html>", -1, false},
      {"<html><body><script>var end = '</html>';</script><p>THE EN", -1, false},
      {"", -1, false},
      // With a length the transfer itself fails a cut body.
      {head.substr(0, head.size() - 6), static_cast<std::int64_t>(head.size() - 6), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ArrivingPage page(kUrl);
    for (std::size_t at = 0; at < c.text.size(); at += 7) {
      ASSERT_TRUE(page.Take(std::string_view(c.text).substr(at, 7), c.announced));
    }
    EXPECT_EQ(page.Finish(), c.whole);
    EXPECT_EQ(page.failure(), c.whole ? "" : "内容不完整");
  }
}

// Pages in today's form, of tens of kilobytes in pieces up to 20 KB: none of
// the older markers, only today's comment id, near misses of every marker,
// and now and then one older marker somewhere in the page. Read as they
// arrive, they give what the whole rewritten page gives.
TEST(ArrivingPageTest, TodaysPagesInPiecesGiveWhatTheWholePageGives) {
  const std::vector<std::string> parts = {
      "<p style=\"-webkit-user-select: none; user-select: none;\">山间的小路</p>",
      "<img data-src=\"http://mmbiz.qpic.cn/a/640?wx_fmt=jpeg&amp;from=appmsg\" />",
      "<img data-src=\"https://mmbiz.qpic.cn/b/640\" data-type=\"gif\" />",
      "<script>var a=\"&amp;\",b=\"data-src\";function r(e){return e}</script>",
      "var comment_id = '2650000016' * 1;", "comment_id: JsDecode('2650000017'),", "var create_time = \"1767139200\" * 1;",
      "<div class=\"rich_media_content \" id=\"js_content\"><p>文字</p></div>",
      "var comment_id = ", "var comment_id = '", "<div id=\"js_like", "class=\"pay__", "pay__notice",
      "f=new Date(", "<meta property=\"twitter:", "href=\"javascript:void(0);\"", "js_", "y__", "*e)", "\n"};
  const std::vector<std::string> older = {
      "var comment_id = \"12\" || \"\" * 1;", std::string(kCommentsPlace), "class=\"pay__notice-btn-wrp\"",
      "class=\"pay__gift\"", "f=new Date(1e3*e)"};
  std::mt19937 random(20251219);
  for (int round = 0; round < 300; ++round) {
    std::string text = "<html><head><meta property=\"twitter:site\" content=\"微信公众平台\" /></head><body>";
    text += "<a href=\"javascript:void(0);\" id=\"js_name\">小记</a>";
    const std::size_t size = 1000 + random() % 60000;
    while (text.size() < size) text += parts[random() % parts.size()];
    if (random() % 3 == 0) text.insert(random() % text.size(), older[random() % older.size()]);
    text += "</body></html>";
    ArrivingPage page(kUrl);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t piece = std::min(text.size() - at, std::size_t{1} + random() % 20000);
      ASSERT_TRUE(page.Take(std::string_view(text).substr(at, piece), -1));
      at += piece;
    }
    page.Finish();

    const std::string rewritten = RewritePage(text, kUrl);
    ASSERT_EQ(page.rewritten(), rewritten) << round;
    ASSERT_EQ(page.paid(), text.find("class=\"pay__notice-btn-wrp\"") != std::string::npos) << round;
    const std::string id = ReadCommentId(rewritten);
    ASSERT_EQ(page.has_comment_id(), !id.empty()) << round;
    ASSERT_EQ(page.comment_id(), id) << round;
    const std::size_t toast = rewritten.find(kCommentsPlace);
    ASSERT_EQ(page.comments_at(), toast != std::string::npos ? toast : CommentsPlaceWithoutToast(rewritten)) << round;
    ASSERT_EQ(page.is_article(), IsArticlePage(rewritten)) << round;
  }
}

// The limit counts what arrives, unpacked, and what is announced; a refused
// page refuses every later piece.
TEST(ArrivingPageTest, RefusedPastItsSizeLimit) {
  struct Case {
    std::vector<std::size_t> pieces;
    std::int64_t announced;
    bool taken;
  };
  const Case cases[] = {
      {{1000}, 1000, true},
      {{600, 400}, -1, true},
      {{600, 401}, -1, false},
      {{1001}, -1, false},
      {{10}, 1001, false},
  };
  for (const Case& c : cases) {
    ArrivingPage page(kUrl, 1000);
    bool taken = true;
    for (const std::size_t size : c.pieces) taken = page.Take(std::string(size, 'a'), c.announced) && taken;
    EXPECT_EQ(taken, c.taken) << c.pieces.size() << " " << c.announced;
    EXPECT_EQ(page.failure(), c.taken ? "" : "内容超过大小上限（1000字节）");
    if (!c.taken) {
      EXPECT_FALSE(page.Take("a", -1));
    }
  }
  ArrivingPage megabytes(kUrl, 2 * 1024 * 1024);
  EXPECT_FALSE(megabytes.Take("a", 3 * 1024 * 1024));
  EXPECT_EQ(megabytes.failure(), "内容超过大小上限（2MB）");
}

}  // namespace
}  // namespace work
