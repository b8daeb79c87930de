/*
 * Checks ArrivingPage, which rewrites a page while it is being received and notes what the
 * download needs from it. The order of calls is Take for each piece, then Finish, then the
 * findings. Small tables pin down single rules with literal results, and seeded random pages cut
 * into pieces are compared with the functions that read a whole rewritten page at once. Offsets
 * refer to the rewritten text, while the paid and share post markers are looked for in the text as
 * received.
 */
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

// The same address goes to ArrivingPage and to RewritePage, so that both rewrite under equal
// conditions and their texts can be compared.
constexpr std::string_view kUrl = "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S&key=K";

// Hands over the text in one piece with -1, meaning that no length was announced. The result of
// Finish is ignored on purpose: most texts here are fragments that don't end a document, and their
// findings can be read all the same.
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
  // A value of 0 is passed over and the search goes on, so 17 is found behind it. A leading zero,
  // a letter among the digits or an absent closing quote rules a match out, but not a later one.
  // In the fifth case the quote opened first never holds digits, and the second opening inside it
  // gives 5. The spaces around the equals sign are part of the form.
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
    // The id is compared just for pages that have one. The random tests further down also expect
    // it to be empty otherwise.
    if (c.found) {
      EXPECT_EQ(page.comment_id(), c.id) << c.page;
    }
  }
}

TEST(ArrivingPageTest, CommentsGoBeforeTheFirstLikeToastElseAfterTheBody) {
  const std::string toast(kCommentsPlace);
  // With two markers the first wins, and the one letter before it makes the offset 1.
  EXPECT_EQ(WholePage("a" + toast + "b" + toast).comments_at(), 1u);
  const std::string body = "<div id=\"js_content\"><div>x</div></div>";
  // The paragraph between body and marker is 12 characters long. The marker wins over the end of
  // the body even when it stands further down.
  EXPECT_EQ(WholePage(body + "<p>after</p>" + toast).comments_at(), body.size() + 12);
  // Without the marker the place is right behind the article's div, which means counting nested
  // ones: the first closing tag ends the inner div.
  EXPECT_EQ(WholePage(body + "<p>after</p>").comments_at(), body.size());
  // The bare opening tag is not the full marker, and its div is never closed, so the place is in
  // front of the closing body tag, after the tag's 24 characters.
  EXPECT_EQ(WholePage("<div id=\"js_like_toast\"></body>").comments_at(), 24u);
}

TEST(ArrivingPageTest, TodaysCommentIdOnlyWhereTheOlderFormIsAbsent) {
  // The declaration wins over the id with a colon in the list of related articles.
  EXPECT_EQ(WholePage("var comment_id = '4247' || '0'; related: [{comment_id: '9'}]").comment_id(), "4247");
  // The older form with double quotes blocks today's form by merely being there. Its own value is
  // 0 and counts as none, yet 4247 is not taken in its place.
  const ArrivingPage older = WholePage("var comment_id = \"0\" || \"0\" * 1; var comment_id = '4247' || '0';");
  EXPECT_FALSE(older.has_comment_id());
  EXPECT_FALSE(WholePage("var comment_id = '0' || '0';").has_comment_id());
}

TEST(ArrivingPageTest, NoticePagesAreNoArticles) {
  // The title element is empty and there is no og:title. The second class on the div must not keep
  // the notice from being recognised.
  const ArrivingPage notice = WholePage("<title></title><div class=\"weui-msg__title warn\">该内容已被发布者删除</div>");
  EXPECT_FALSE(notice.is_article());
  EXPECT_EQ(notice.notice_text(), "该内容已被发布者删除");
  EXPECT_TRUE(WholePage("<meta property=\"og:title\" content=\"T\" />").is_article());
}

TEST(ArrivingPageTest, PaidNoticeAnywhereInTheReceivedText) {
  // The marker stands behind 5000 other characters, so a search limited to the start of the page
  // would not see it. The next line has the same beginning without the last part of the class
  // name.
  EXPECT_TRUE(WholePage(std::string(5000, 'c') + "<div class=\"pay__notice-btn-wrp\">").paid());
  EXPECT_FALSE(WholePage(std::string(5000, 'c') + "<div class=\"pay__notice-btn\">").paid());
  EXPECT_FALSE(WholePage("").paid());
}

// Pages stitched from what the download looks for, its fragments, and the
// rewrites' patterns (which move everything behind them), arriving in pieces
// of any size: every finding is what a search of the whole page gives.
TEST(ArrivingPageTest, PiecesGiveWhatTheWholePageGives) {
  // Openings, digits, quotes and halves of names are separate parts, so that whole markers also
  // come about by chance where parts meet, next to text that the rewrites change.
  const std::vector<std::string> parts = {
      "var comment_id = \"", "0", "7", "12", "\"", "var ", "comment_id", std::string(kCommentsPlace),
      "<div id=\"js_like_toast\"", "class=\"pay__notice-btn-wrp\"", "pay__notice", "&amp;", "data-src",
      "data-src=\"http://", "user-select", "class=\"pay__gift\"", "href=\"javascript:void(0);\" id=\"js_name\"",
      "x", " ", "文字"};
  const std::string notice = "class=\"pay__notice-btn-wrp\"";
  // The seed is fixed and the engine's sequence is set by the standard, so a failing round comes
  // back on every run. The remainder is used instead of a distribution, whose results may differ
  // between libraries.
  std::mt19937 random(1215);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    // The count can be 0. Then Take is never called, and Finish has to cope with a page that
    // received nothing.
    for (int n = random() % 40; n > 0; --n) text += parts[random() % parts.size()];
    ArrivingPage page(kUrl);
    // About half of the pages announce their true length and the others none, since both kinds
    // must give the same findings.
    const std::int64_t announced = random() % 2 ? static_cast<std::int64_t>(text.size()) : -1;
    for (std::size_t at = 0; at < text.size();) {
      // Pieces of 1 to 80 bytes cut through markers and also through the three bytes of a Chinese
      // character.
      const std::size_t size = std::min(text.size() - at, std::size_t{1} + random() % 80);
      ASSERT_TRUE(page.Take(std::string_view(text).substr(at, size), announced));
      at += size;
    }
    page.Finish();

    const std::string rewritten = RewritePage(text, kUrl);
    std::string expected_id;
    expected_id = ReadCommentId(rewritten);
    const bool has_id = !expected_id.empty();
    // Compared before the offsets, which mean something just when both rewritten texts are equal.
    ASSERT_EQ(page.rewritten(), rewritten) << text;
    // Looked for in the received text, as the page does, and not in the rewritten one.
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
  // The two closing tags must come in order, in upper or lower case, with nothing but white space
  // between and after them. An end tag quoted in a script does not count, because other text
  // follows. Cutting six characters leaves the text at THE E. The same cut page is whole in the
  // last case, where the announced length equals what arrived.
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
    // Seven bytes is the length of either closing tag, so a tag is split between two pieces unless
    // it happens to start on a border.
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
  // Several parts end in the middle of a marker. What follows by chance may complete it or not,
  // and a piece may end at that very point.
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
    // Stands for a page of today's form. The mixed test further down puts the same tag into the
    // pages it counts as today's.
    std::string text = "<html><head><meta property=\"twitter:site\" content=\"微信公众平台\" /></head><body>";
    text += "<a href=\"javascript:void(0);\" id=\"js_name\">小记</a>";
    const std::size_t size = 1000 + random() % 60000;
    while (text.size() < size) text += parts[random() % parts.size()];
    // About one page in three gets an older marker. It goes in at any byte, so it can also split
    // another marker or a Chinese character.
    if (random() % 3 == 0) text.insert(random() % text.size(), older[random() % older.size()]);
    text += "</body></html>";
    ArrivingPage page(kUrl);
    for (std::size_t at = 0; at < text.size();) {
      // At up to 20000 bytes a piece often holds many markers at once, and a page of at most some
      // 61 KB can arrive in a handful of pieces.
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
    // Compared even when there is no id, so comment_id must then be empty.
    ASSERT_EQ(page.comment_id(), id) << round;
    const std::size_t toast = rewritten.find(kCommentsPlace);
    ASSERT_EQ(page.comments_at(), toast != std::string::npos ? toast : CommentsPlaceWithoutToast(rewritten)) << round;
    ASSERT_EQ(page.is_article(), IsArticlePage(rewritten)) << round;
  }
}

// What the download reads off a page, as the whole-page readers give it: the
// findings the page gave before they were folded into the pass over the
// received text. The share text is asked only of pages whose received text
// is a share post's (the rewritten one names its marker in the stylesheet).
struct Reading {
  bool has_comment_id;
  std::string comment_id;
  std::size_t comments_at;
  bool is_article;
  std::string notice_text;
  std::string share_content;
  // An offset in the rewritten text, or npos when the page has no share text to place.
  std::size_t share_at;
  RepostParts repost;
  bool paid;
};

// Needs both texts: the paid and share post markers come from the received one, the other readings
// from the rewritten one.
Reading WholePageReading(const std::string& received, const std::string& rewritten) {
  Reading r;
  r.comment_id = ReadCommentId(rewritten);
  r.has_comment_id = !r.comment_id.empty();
  const std::size_t toast = rewritten.find(kCommentsPlace);
  r.comments_at = toast != std::string::npos ? toast : CommentsPlaceWithoutToast(rewritten);
  r.is_article = IsArticlePage(rewritten);
  // The notice is read just for pages that are no articles, so an article that quotes such a
  // notice reports none.
  r.notice_text = r.is_article ? "" : NoticeText(rewritten);
  const bool share_post = received.find("share_content_page") != std::string::npos;
  r.share_content = share_post ? ShareContent(rewritten) : "";
  r.share_at = std::string_view::npos;
  if (!r.share_content.empty()) {
    r.share_at = SharePlace(rewritten);
    // Falls back to the place of the comments, which therefore has to be worked out before this
    // point.
    if (r.share_at == std::string_view::npos) r.share_at = r.comments_at;
  }
  r.repost = ReadRepost(rewritten);
  r.paid = received.find("class=\"pay__notice-btn-wrp\"") != std::string::npos;
  return r;
}

void ExpectReadsAsTheWholePage(const ArrivingPage& page, const std::string& received, const std::string& context) {
  const std::string rewritten = RewritePage(received, kUrl);
  const Reading want = WholePageReading(received, rewritten);
  // Leaves this helper at once, because offsets into two different texts can't be compared. It
  // does not end the calling test, which has to look for the failure itself.
  ASSERT_EQ(page.rewritten(), rewritten) << context;
  EXPECT_EQ(page.has_comment_id(), want.has_comment_id) << context;
  EXPECT_EQ(page.comment_id(), want.comment_id) << context;
  EXPECT_EQ(page.comments_at(), want.comments_at) << context;
  EXPECT_EQ(page.is_article(), want.is_article) << context;
  EXPECT_EQ(page.notice_text(), want.notice_text) << context;
  EXPECT_EQ(page.share_content(), want.share_content) << context;
  EXPECT_EQ(page.share_at(), want.share_at) << context;
  EXPECT_EQ(page.repost().words, want.repost.words) << context;
  EXPECT_EQ(page.repost().words_at, want.repost.words_at) << context;
  EXPECT_EQ(page.repost().shared, want.repost.shared) << context;
  EXPECT_EQ(page.repost().shared_at, want.repost.shared_at) << context;
  EXPECT_EQ(page.paid(), want.paid) << context;
}

// Seeded pages of both generations, of share posts and reposts, of notices,
// stitched from every form the download reads, their near misses and the
// rewrites' patterns right before or after them (data-src ends in the 'c'
// of comment_id), arriving in pieces cut anywhere: every finding is the
// whole page's.
TEST(ArrivingPageTest, EveryFormInPiecesReadsAsTheWholePage) {
  const std::vector<std::string> body = {
      "<p style=\"user-select: none;\">山间的小路 &amp; 溪水</p>\n",
      "<img data-src=\"http://mmbiz.qpic.cn/a/640?wx_fmt=jpeg&amp;from=appmsg\" />",
      "<img data-src=\"https://mmbiz.qpic.cn/b/640\" />",
      "<div class=\"x\"><div>文字</div></div>",
      "<script>var a=\"&amp;\",b=\"data-src\";</script>\n",
      "\n",
      "x",
  };
  // Whole forms stand beside near misses, such as a marker without its last letter, an id with a
  // letter in it, a longer name that ends in comment_id, and data-src put where the value should
  // begin.
  const std::vector<std::string> forms = {
      "var comment_id = '2650000016' * 1;",
      "var comment_id = '0' * 1;",
      "var comment_id = '26a';",
      "comment_id: JsDecode('2650000017'),",
      "comment_id: '2650000018',",
      "segment_comment_id: '77',",
      "data-srcomment_id: '78',",
      "comment_id:data-src",
      "var comment_id = \"12\" || \"\" * 1;",
      "var comment_id = \"0\";",
      "var comment_id = data-src'5';",
      std::string(kCommentsPlace),
      "<div id=\"js_like_toast\"",
      "class=\"pay__notice-btn-wrp\"",
      "class=\"pay__gift\"",
      "f=new Date(1e3*e)",
      "var create_time = \"1767139200\" * 1;",
      "<div class=\"weui-msg__title\">该内容已被发布者删除</div>",
      "share_content_page",
      "share_content_pag",
      "<p id=\"js_text_desc\" class=\"t\"></p>",
      "<div class=\"share_content_page_bd\" id=\"js_base_container\"></div>",
      "content_noencode: JsDecode('第一段\\x0a第二段 \\x26amp; \\x3cb\\x3e'),",
      "content_noencode: JsDecode(''),",
      "window.picture_page_info_list = [ { cdn_url: 'https://mmbiz.qpic.cn/p/0?wx_fmt=png\\x26amp;a=1' }, ];",
      "<div id=\"js_share_notice\"><script>x.innerHTML = '值得\\x3cbr\\x3e一读';</script></div>",
      "<div id=\"js_share_content\"><span id=\"original_panel_title\">原题</span>"
      "<span id=\"js_share_author\">别的号</span>"
      "<span data-url=\"http://mp.weixin.qq.com/s?__biz=QQ==&amp;mid=7\" id=\"js_share_source\">读</span>"
      "<div id=\"js_content\"> </div></div>",
      "id=\"js_share_notic",
      "var comment_id = ",
      "comment_id",
  };
  std::mt19937 random(20261219);
  for (int round = 0; round < 400; ++round) {
    std::string text = "<html><head>";
    const int kind = static_cast<int>(random() % 3);  // today's, older, no head marker at all
    if (kind == 0) text += "<meta property=\"twitter:site\" content=\"微信公众平台\" />";
    // The og:title tag by itself makes a page an article. One page in four goes without it, which
    // gives the notices among the forms a chance to be read.
    if (random() % 4 != 0) text += "<meta property=\"og:title\" content=\"标题\" />";
    text += "</head><body><a href=\"javascript:void(0);\" id=\"js_name\">小记</a>";
    text += "<div class=\"rich_media_content \" id=\"js_content\">";
    const std::size_t size = 200 + random() % 30000;
    while (text.size() < size) {
      // About one part in six is a form and the rest is filler, so markers lie at varying
      // distances and in varying order.
      text += random() % 6 == 0 ? forms[random() % forms.size()] : body[random() % body.size()];
      // A stray closing tag can end the article's div early, which moves the place for the
      // comments when the page has no marker for it.
      if (kind == 1 && random() % 50 == 0) text += "</div>";
    }
    text += "</div></body></html>";
    ArrivingPage page(kUrl);
    const std::int64_t announced = random() % 2 ? static_cast<std::int64_t>(text.size()) : -1;
    for (std::size_t at = 0; at < text.size();) {
      // The upper bound is drawn anew for each piece, so tiny and large pieces follow each other
      // within one page.
      const std::size_t piece = std::min(text.size() - at, std::size_t{1} + random() % (random() % 2 ? 100 : 20000));
      ASSERT_TRUE(page.Take(std::string_view(text).substr(at, piece), announced));
      at += piece;
    }
    page.Finish();
    ExpectReadsAsTheWholePage(page, text, "round " + std::to_string(round) + ": " + text);
    // The checks in the helper don't stop this loop. Without the return, later rounds could each
    // add a message holding a whole page of some 30 KB.
    if (HasFailure()) return;
  }
}

// Today's ordinary article carries its own body in its script
// (content_noencode) and a picture list; its rewritten page names the share
// marker in the reading stylesheet. It is no share post: nothing is added.
TEST(ArrivingPageTest, TodaysArticleWithItsBodyInScriptIsNoSharePost) {
  const std::string page =
      "<html><head><meta property=\"twitter:site\" content=\"微信公众平台\" /></head><body>"
      "<div id=\"js_base_container\" class=\"rich_media_inner\">"
      "<div class=\"rich_media_content \" id=\"js_content\"><section><p>正文</p></section></div></div>"
      "<script>var create_time = \"1767139200\" * 1; var comment_id = '4247' * 1;\n"
      "window.cgiDataNew = { content_noencode: JsDecode('\\x3csection\\x3e\\x3cp\\x3e正文\\x3c/p\\x3e\\x3c/section\\x3e'), };\n"
      "window.picture_page_info_list = [ { cdn_url: 'https://mmbiz.qpic.cn/p/0?wx_fmt=png' }, ];</script>"
      "</body></html>";
  const ArrivingPage arriving = WholePage(page);
  // This and the next check secure the premise: the rewritten page does name the marker although
  // the received one doesn't. Without that, the empty share text below would prove nothing.
  ASSERT_TRUE(arriving.styled());
  ASSERT_NE(arriving.rewritten().find("share_content_page"), std::string::npos);
  EXPECT_EQ(arriving.share_content(), "");
  EXPECT_EQ(arriving.share_at(), std::string_view::npos);
  EXPECT_EQ(arriving.comment_id(), "4247");
  // A share post of the same shape still shows its text and pictures.
  const std::string share = std::string(page).insert(page.find("<div id"), "<div class=\"share_content_page\"></div>");
  // The inserted div with the marker's class is the one difference from the page above, so it
  // alone decides whether the text and pictures are shown.
  const ArrivingPage shared = WholePage(share);
  // The script's escapes are decoded first, so \x3c becomes a less-than sign, and the result is
  // then escaped for the page. The tags of the body thus show as text. The pictures follow the
  // text.
  EXPECT_EQ(shared.share_content(),
            "<span class=\"tolvane_share_text\">&lt;section&gt;&lt;p&gt;正文&lt;/p&gt;&lt;/section&gt;</span>"
            "<img class=\"tolvane_share_picture\" src=\"https://mmbiz.qpic.cn/p/0?wx_fmt=png\" "
            "style=\"display:block;max-width:100%;margin:1em auto\">");
}

// The limit counts what arrives, unpacked, and what is announced; a refused
// page refuses every later piece.
TEST(ArrivingPageTest, RefusedPastItsSizeLimit) {
  struct Case {
    std::vector<std::size_t> pieces;
    std::int64_t announced;
    bool taken;
  };
  // The limit itself is still allowed: 600 and 400 make 1000 and pass, one byte more does not. In
  // the last case ten bytes arrive, but the announced 1001 is refused without waiting for the
  // rest.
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
    // Take stands on the left so that it runs for each piece, even after a refusal. With the
    // operands swapped, the loop would stop feeding the page.
    for (const std::size_t size : c.pieces) taken = page.Take(std::string(size, 'a'), c.announced) && taken;
    EXPECT_EQ(taken, c.taken) << c.pieces.size() << " " << c.announced;
    EXPECT_EQ(page.failure(), c.taken ? "" : "内容超过大小上限（1000字节）");
    if (!c.taken) {
      // A single byte with no announced length would fit on its own, so the refusal must have been
      // remembered.
      EXPECT_FALSE(page.Take("a", -1));
    }
  }
  ArrivingPage megabytes(kUrl, 2 * 1024 * 1024);
  // One byte arrives, so the announced 3 MB alone leads to the refusal. The message gives this
  // limit in whole megabytes, where the limit of 1000 above is given in bytes.
  EXPECT_FALSE(megabytes.Take("a", 3 * 1024 * 1024));
  EXPECT_EQ(megabytes.failure(), "内容超过大小上限（2MB）");
}

}  // namespace
}  // namespace work
