/*
 * Checks how platform pages are read: title, publish time, account name, comment id and tokens,
 * the notices shown instead of an article, the places where comments and shared text are put in,
 * and reposts. Small pages written by hand give exact results. The randomized tests stitch pages
 * from fragments and compare the reader with a plain reference kept here, either expressions over
 * the whole page or a simple tag count, so a change of rule has to be made on both sides. Their
 * seeds are fixed, which makes each run see the same pages.
 */
#include "wechat/page_forms.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"

namespace work {
namespace {

// Small pages in the shapes the platform has used: the older form (around
// 2020), today's article, today's text and image shares, and its notices.
const std::string kOlderPage =
    "<meta property=\"og:title\" content=\"山间 &amp; 小路\" />\n"
    "<div class=\"rich_media_content \" id=\"js_content\" style=\"visibility: hidden;\"><p>正文</p></div>\n"
    "<div id=\"js_like_toast\" style=\"display: none;\"></div>\n"
    "var t=\"1566213863\",n=\"1548682140\",i=\"2019-01-28\";\n"
    "var appmsg_token   = \"1093_older~~\";\n"
    "var comment_id = \"655802192905093121\" || \"655802192905093121\" * 1;\n"
    "var ct = \"1111111111\";\n";

// Several things here must not be picked up: the empty window.appmsg_token before the real token,
// msg_title when og:title is present, and the comment_id inside the related list. The class
// attribute runs over several lines, and the body holds a nested div, so its end is not the first
// close tag.
const std::string kTodaysPage =
    "<meta property=\"og:title\" content=\"Tom &amp; Jerry &quot;精选&quot;\" />\n"
    "<script>window.appmsg_token = \"\" || \"\";</script>\n"
    "<div class=\"rich_media_content our_body\n   second_class\n  \" "
    "id=\"js_content\" style=\"visibility: hidden; opacity: 0; \"><section><div><p>正文</p></div></section>"
    "<div class=\"inner\"></div></div><div id=\"js_bottom\"></div>\n"
    "<script>var create_time = \"1771000123\" * 1;\n"
    "var appmsg_token = \"2001_Tolv%2Fane\" || \"\";\n"
    "var ct = \"1771000123\";\n"
    "var msg_title = '另一个标题'.html(false);\n"
    "var comment_id = '5310000000000000711' || '0';\n"
    "var related = [{comment_id: '5310000000000000999'}];</script>\n"
    "</body></html>";

// The title holds a backslash and an n as two characters, and these are expected to read as a
// blank. segment_comment_id ends in the name comment_id but is a different field, so its value
// must not be taken.
const std::string kTextShare =
    "<div id=\"js_article\" class=\"page_pages share_content_page  \">\n"
    "<meta property=\"og:title\"\n    content=\"第一行\\n第二行 &quot;引号&quot;\" />\n"
    "<div id=\"js_content\"><h1 id=\"js_text_title\">t</h1>"
    "<p id=\"js_text_desc\" class=\"our_share_text \"></p></div>\n"
    "<script>window.ct = '1771200789' || '';\nwindow.msg_title = '第一行\\\\n第二行' || '';\n"
    "window.cgiDataNew = {\n  content_noencode: JsDecode('第一段\\x0a\\x0a第二段 \\x3cb\\x3e \\x26amp; \\x22x\\x22'),\n"
    "  comment_id: JsDecode('5320000000000000422'),\n  segment_comment_id: JsDecode('5320000000000000888'),\n};"
    "</script></body>";

// Only the outer cdn_url of the first two entries is a picture. Around them stand a watermark, a
// cover, an empty address and one after the list's end. The note holds an escaped quote and
// brackets within a string, which must not close the list early. `var ct = {` is an object and no
// time, and extra_comment_id comes before the real id.
const std::string kImageShare =
    "<div id=\"js_article\" class=\"share_content_page\">\n"
    "<div class=\"share_content_page_bd\" id=\"js_base_container\"></div>\n"
    "<meta property=\"og:title\" content=\"图片分享\" />\n"
    "<script>var ct = {\n  a: 1\n};\nwindow.ct = '1771100456' || '';\n"
    "window.cgiDataNew = { extra_comment_id: JsDecode('9'), comment_id: JsDecode('5330000000000000633'),\n"
    "  content_noencode: JsDecode('图说'), };\n"
    "window.picture_page_info_list = [\n"
    "  { width: '1201' * 1, cdn_url: 'https://mmbiz.qpic.cn/a/0?wx_fmt=png\\x26amp;from=appmsg',\n"
    "    watermark_info: { cdn_url: 'http://mmbiz.qpic.cn/watermark/0?wx_fmt=png' },\n"
    "    share_cover: { cdn_url: 'https://mmbiz.qpic.cn/cover/0?wx_fmt=jpeg' }, wxa_info: [ ], },\n"
    "  { cdn_url: 'https://mmbiz.qpic.cn/b/0?wx_fmt=jpeg', note: 'it\\'s ] } [' },\n"
    "  { cdn_url: '' },\n"
    "];\nvar after = { cdn_url: 'https://mmbiz.qpic.cn/not-a-picture/0' };</script>\n"
    "</body>";

// The style sheet names the notice's class before the element does, so finding the class name
// alone is not enough to find the text.
const std::string kDeleted =
    "<title></title><style>.weui-msg__title { color: red }</style>"
    "<script>window.appmsg_token = \"\" || \"\";</script>"
    "<div class=\"weui-msg__title warn\">该内容已被发布者删除</div></body>";
// The class stands in single quotes here, and the line breaks and blanks around the text must not
// reach the notice.
const std::string kViolation =
    "<title></title><h2 class='weui-msg__title title'>\n            此内容因违规无法查看\n        </h2>";
const std::string kUnavailable = "<title>该内容暂时无法查看</title><p>该内容暂时无法查看</p>";
// Title and notice heading differ, and the heading is the one expected: 环境异常, not 验证.
const std::string kVerify =
    "<title>验证</title><div class=\"weui-msg__title\">环境异常</div><p>完成验证后即可继续访问</p>";

struct FormCase {
  const char* what;
  // A reference, so the named pages are not copied. The temporary string of the "" row lives as
  // long as the array because each row is an aggregate initialised with braces; with a constructor
  // in this struct it would be gone before the loop reads it.
  const std::string& page;
  bool is_article;
  // As the page writes it, with entities such as &amp; left undecoded.
  const char* title;
  std::int64_t time;
  const char* comment_id;
  const char* notice;
};

TEST(PageFormsTest, ReadsEachFormOfPage) {
  const FormCase cases[] = {
      {"older", kOlderPage, true, "山间 &amp; 小路", 1548682140, "655802192905093121", ""},
      {"today", kTodaysPage, true, "Tom &amp; Jerry &quot;精选&quot;", 1771000123, "5310000000000000711", ""},
      {"text share", kTextShare, true, "第一行 第二行 &quot;引号&quot;", 1771200789, "5320000000000000422", ""},
      {"image share", kImageShare, true, "图片分享", 1771100456, "5330000000000000633", ""},
      {"deleted", kDeleted, false, "", 0, "", "该内容已被发布者删除"},
      {"violation", kViolation, false, "", 0, "", "此内容因违规无法查看"},
      {"unavailable", kUnavailable, false, "", 0, "", "该内容暂时无法查看"},
      {"verification", kVerify, false, "", 0, "", "环境异常"},
      {"empty answer", "", false, "", 0, "", "页面不是文章"},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(IsArticlePage(c.page), c.is_article) << c.what;
    // On a notice the reads return false, and the empty title and 0 that those rows expect are
    // these start values.
    std::string title;
    std::int64_t time = 0;
    EXPECT_EQ(ReadTitle(c.page, &title), c.is_article) << c.what;
    EXPECT_EQ(title, c.title) << c.what;
    EXPECT_EQ(ReadPublishTime(c.page, &time), c.is_article) << c.what;
    EXPECT_EQ(time, c.time) << c.what;
    EXPECT_EQ(ReadCommentId(c.page), c.comment_id) << c.what;
    if (!c.is_article) {
      EXPECT_EQ(NoticeText(c.page), c.notice) << c.what;
    }
  }
  EXPECT_TRUE(IsVerificationNotice(NoticeText(kVerify)));
  EXPECT_FALSE(IsVerificationNotice(NoticeText(kDeleted)));
}

TEST(PageFormsTest, OlderFormsWinWhereBothArePresent) {
  // The older id decides even when it is 0 (no comments), and the older time
  // script wins over a later `var ct`.
  EXPECT_EQ(ReadCommentId("var comment_id = \"0\" || \"0\" * 1; var comment_id = '42' || '0';"), "");
  std::int64_t time = 0;
  // The script line holds three values, and the publish time is the one under n, not the larger
  // number under t.
  EXPECT_TRUE(ReadPublishTime(kOlderPage, &time));
  EXPECT_EQ(time, 1548682140);
  // A title that holds "\" />" twice runs to the last of them, as before.
  std::string title;
  EXPECT_TRUE(ReadTitle("<meta property=\"og:title\" content=\"A\" /> B\" />\n", &title));
  EXPECT_EQ(title, "A\" /> B");
  // Script titles: JavaScript escapes decoded.
  EXPECT_TRUE(ReadTitle("var msg_title = 'It\\x27s \\u5c71'.html(false);", &title));
  EXPECT_EQ(title, "It's 山");
  EXPECT_TRUE(ReadTitle("var msg_title = \"双引号\";", &title));
  EXPECT_EQ(title, "双引号");
  // Only a quoted number is a publish time.
  EXPECT_FALSE(ReadPublishTime("var ct = {\n};\nvar ct = someValue;", &time));
}

struct TokenCase {
  const char* line;
  // True with an empty token means that the variable is there without a value. That differs from
  // false, which ReadArticleToken gives for the window.appmsg_token form.
  bool found;
  const char* token;
};

TEST(PageFormsTest, TokenStopsAtItsFirstPairOfQuotes) {
  const TokenCase article_cases[] = {
      {"var appmsg_token = \"2001_x%2F\" || \"\";", true, "2001_x%2F"},
      {"var appmsg_token = \"\" || \"\";", true, ""},
      {"var appmsg_token   = \"1093_older~~\";", true, "1093_older~~"},
      // The greedy reading of a single line stays where it is the only form.
      {"var appmsg_token   = \"tok\";x=\"y\";", true, "tok\";x=\"y"},
      {"window.appmsg_token = \"\" || \"\";", false, ""},
  };
  for (const TokenCase& c : article_cases) {
    // A start value other than empty shows that an empty token was really written.
    std::string token = "unset";
    EXPECT_EQ(ReadArticleToken(c.line, &token), c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(token, c.token) << c.line;
    }
  }
  std::string token;
  // The history reader takes the window form that the article reader turns down, and the first of
  // two tokens wins.
  EXPECT_TRUE(ReadHistoryToken("window.appmsg_token = \"one~~\";\nwindow.appmsg_token = \"two\";", &token));
  EXPECT_EQ(token, "one~~");
  EXPECT_TRUE(ReadHistoryToken("window.appmsg_token = \"\" || \"\";", &token));
  EXPECT_EQ(token, "");
  EXPECT_FALSE(ReadHistoryToken("no token here", &token));
}

TEST(PageFormsTest, CommentsGoAfterTheArticleBodyElseBeforeBodyEnd) {
  // The nested inner div has to be counted: js_bottom begins right after the close tag of
  // js_content itself, not after the first </div>.
  const std::size_t body_end = kTodaysPage.find("<div id=\"js_bottom\">");
  EXPECT_EQ(CommentsPlaceWithoutToast(kTodaysPage), body_end);
  EXPECT_EQ(CommentsPlaceWithoutToast(kImageShare), kImageShare.rfind("</body>"));
  // With neither a js_content element nor a </body>, the place is the end of the page, here after
  // 13 characters.
  EXPECT_EQ(CommentsPlaceWithoutToast("<p>no end</p>"), 13u);
  // An unclosed body element: before </body>.
  const std::string unclosed = "<div id=\"js_content\"><div></div></body>";
  EXPECT_EQ(CommentsPlaceWithoutToast(unclosed), unclosed.rfind("</body>"));
}

// The body's end by the plain rule: the first close tag of its name that
// ends the nesting, counting start and close tags of that name only.
std::size_t NaiveBodyEnd(const std::string& page, std::size_t content) {
  // content is the position of the id attribute within its start tag, so the nearest '<' before it
  // opens that tag. This holds as long as no earlier attribute contains a '<'.
  const std::size_t open = page.rfind('<', content);
  std::size_t name_end = open + 1;
  while (name_end < page.size() && (std::isalnum(static_cast<unsigned char>(page[name_end])) || page[name_end] == '_' ||
                                    page[name_end] == '$' || page[name_end] == '.')) {
    ++name_end;
  }
  const std::string name = page.substr(open + 1, name_end - open - 1);
  // A tag counts only if its name stops here: with the name div, <divx> and <div-a> are other
  // tags, and a name cut off by the end of the page is none.
  const auto ends_name = [&](std::size_t after) {
    const char c = after < page.size() ? page[after] : '\0';
    return after < page.size() && !std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '.' &&
           c != '-';
  };
  // The element's own start tag is the first level, and the scan begins behind its '>'. For a body
  // of "<div></div></div>" the depth goes 2, 1, 0, and the last close tag is the end.
  int depth = 1;
  for (std::size_t i = page.find('>', content) + 1; i < page.size(); ++i) {
    if (page.compare(i, name.size() + 1, "<" + name) == 0 && ends_name(i + 1 + name.size())) ++depth;
    // The decrement stands last in the condition, so that only a complete close tag of this name
    // lowers the depth.
    if (page.compare(i, name.size() + 2, "</" + name) == 0 && ends_name(i + 2 + name.size()) && --depth == 0) {
      // A closing tag with no '>' after it gives no end, and the page is then treated like one
      // whose body is never closed.
      const std::size_t end = page.find('>', i);
      if (end != std::string::npos) return end + 1;
      break;
    }
  }
  return page.rfind("</body>") != std::string::npos ? page.rfind("</body>") : page.size();
}

// Bodies that nest their own name, near names and broken tags, with tags
// across the stretches the page is looked through in.
TEST(PageFormsTest, CommentsGoAfterTheBodyWhereverItsNestingEnds) {
  // Some pieces form a tag only with a neighbour, such as "<di" with "v>" or "</" with "div>". The
  // long run of letters pushes later tags along, and after "<di" it makes one very long name.
  static const std::vector<std::string> pieces = {"<div>", "</div>", "<div class=\"x\">", "<divx>", "</divx>", "<div-a>",
                                                  "</div-a>", "<di", "v>", "</", "div>", "<section>", "</section>",
                                                  "文字", "<p>", "</p>", "<", ">", "v", std::string(300, 'v')};
  std::mt19937 random(1219);
  for (int round = 0; round < 3000; ++round) {
    std::string page = round % 2 ? "<section id=\"js_content\">" : "<div class=\"c\" id=\"js_content\" style=\"\">";
    // Now and then a tag across the end of the first stretch.
    if (round % 5 == 0) page += std::string(64 * 1024 - random() % 12, 'v');
    // Most rounds draw up to 39 pieces and every fiftieth up to 2999. Those long rounds are
    // multiples of 5 as well, so their tags come after the long filler.
    const int count = static_cast<int>(random() % (round % 50 == 0 ? 3000 : 40));
    for (int i = 0; i < count; ++i) page += pieces[random() % pieces.size()];
    if (random() % 2) page += "</body></html>";
    const std::size_t content = page.find("id=\"js_content\"");
    ASSERT_EQ(CommentsPlaceWithoutToast(page), NaiveBodyEnd(page, content)) << page;
  }
}

TEST(PageFormsTest, SharePostsShowTheirScriptTextAndPictures) {
  // The addresses nested in watermark_info and share_cover, the empty one and the one after the
  // list are left out. \x26amp; in an address comes out as a plain &.
  EXPECT_EQ(SharePictures(kImageShare),
            (std::vector<std::string>{"https://mmbiz.qpic.cn/a/0?wx_fmt=png&from=appmsg",
                                      "https://mmbiz.qpic.cn/b/0?wx_fmt=jpeg"}));
  const std::string image_share = ShareContent(kImageShare);
  EXPECT_NE(image_share.find("图说"), std::string::npos);
  EXPECT_NE(image_share.find("src=\"https://mmbiz.qpic.cn/a/0?wx_fmt=png&from=appmsg\""), std::string::npos);
  // 23 is the length of id="js_base_container">, so the content goes right behind that start tag,
  // inside the element.
  EXPECT_EQ(SharePlace(kImageShare), kImageShare.find("id=\"js_base_container\">") + 23);

  const std::string text_share = ShareContent(kTextShare);
  // Each \x0a becomes a <br>. The text is escaped for the page again, so \x3cb\x3e shows as the
  // letters <b> and does not open a tag, while double quotes stay as they are.
  EXPECT_EQ(text_share,
            "<span class=\"tolvane_share_text\">第一段<br><br>第二段 &lt;b&gt; &amp; \"x\"</span>");
  // The first "</p></div>" closes the empty js_text_desc, so the text goes inside that paragraph.
  EXPECT_EQ(SharePlace(kTextShare), kTextShare.find("</p></div>"));
  // An ordinary article keeps its script copy of the text to itself.
  EXPECT_EQ(ShareContent(kTodaysPage + "content_noencode: JsDecode('x')"), "");
}

TEST(PageFormsTest, AccountNameAndOriginalMarkFromThePage) {
  const struct {
    std::string page;
    bool has_name;
    std::string name;
    bool original;
  } cases[] = {
      {"var nickname = htmlDecode(\"山&amp;水\");\nvar _copyright_stat = \"1\";", true, "山&水", true},
      {"var nickname = \"远山\" || \"\";\nvar copyright_stat = \"0\" * 1;", true, "远山", false},
      {"var nickname = \"\\u8fdc\\u5c71\";", true, "远山", false},
      // Without the script's name, the name link's text, folded.
      {"var nickname = \"\";<a href=\"javascript:void(0);\" class=\"wx_tap_link\" id=\"js_name\">\n   溪边 茶馆\n  </a>",
       true, "溪边 茶馆", false},
      {"<span id=\"copyright_logo\" class=\"rich_media_meta\">原创</span>", false, "", true},
      {"<span id=\"copyright_logo\" class=\"x\">转载</span>var copyright_stat = \"11\" * 1;", false, "", true},
      {"var copyright_stat = \"100\" * 1;var _copyright_stat = \"2\";", false, "", false},
      {"<a id=\"js_name\"></a>", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // A failed read has to leave the caller's string as it was, which the second check below
    // compares with this value.
    std::string name = "unchanged";
    EXPECT_EQ(ReadAccountName(c.page, &name), c.has_name);
    EXPECT_EQ(name, c.has_name ? c.name : "unchanged");
    EXPECT_EQ(MarkedOriginal(c.page), c.original);
  }
}

}  // namespace
}  // namespace work

namespace work {
namespace {

// The publish time as the four expressions, each tried over the whole page
// in their order, give it.
bool PublishTimeOfTheWholePage(std::string_view page, std::int64_t* seconds) {
  // The order of the forms decides, not their place in the page: the first form wins even if a
  // `var ct` stands before it. Since '.' does not match a line break, all of that form has to
  // stand on one line. The expressions are static so that they are compiled once and not for each
  // of the 3000 pages.
  static const RE2 forms[] = {RE2("var t=\".*\",n=\"(.*)\",i=\".*\";"), RE2("var ct = \"([0-9]+)\""),
                              RE2("window\\.ct = '([0-9]+)'"), RE2("var create_time = \"([0-9]+)\" \\* 1")};
  std::string text;
  for (const RE2& form : forms) {
    if (RE2::PartialMatch(page, form, &text)) {
      *seconds = ReadSignedDecimal(text);
      return true;
    }
  }
  return false;
}

// Pages stitched from every form of the publish time, broken ones and their
// leads: reading from where each lead stands gives what the expressions give.
TEST(PageFormsTest, PublishTimeIsWhatEachExpressionOverTheWholePageGives) {
  // Near misses stand among the valid forms: windowxct checks that the dot of window.ct is taken
  // literally, and one create_time lacks the "* 1" that its expression asks for. Parts that stop
  // after the opening quote can run on into whatever is drawn next.
  const std::vector<std::string> parts = {
      "var t=\"1\",n=\"1548682140\",i=\"2019\";", "var t=\"1\",n=\"x\"", "var t=\"", "var ct = \"1111111111\"",
      "var ct = \"x\"", "var ct = ", "window.ct = '1771100456'", "window.ct = '", "windowxct = '5'",
      "var create_time = \"1767139200\" * 1", "var create_time = \"1767139200\";", "var create_time = \"",
      "\n", "x", "&amp;", "文字"};
  std::mt19937 random(1219);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    for (int n = random() % 30; n > 0; --n) page += parts[random() % parts.size()];
    // Both start from the same value, so on a page without a time the last check also requires
    // that the reader left its output alone.
    std::int64_t want = -7, got = -7;
    const bool found = PublishTimeOfTheWholePage(page, &want);
    ASSERT_EQ(ReadPublishTime(page, &got), found) << page;
    ASSERT_EQ(got, want) << page;
  }
}

// The account's name and the original mark as their expressions over the
// whole page give them, on pages stitched from their forms, broken ones and
// their leads.
TEST(PageFormsTest, AccountNameAndOriginalMarkAreWhatTheExpressionsOverTheWholePageGive) {
  // Within the quotes a backslash takes the next character with it, so an escaped quote does not
  // end the name. A bare line break is not allowed, so an unclosed name cannot run on into the
  // next line.
  static const RE2 nickname("var nickname = (?:htmlDecode\\()?\"((?:[^\"\\\\\\n]|\\\\.)*)\"");
  static const RE2 account_link("id=\"js_name\"[^>]*>([^<]*)<");
  static const RE2 logo("id=\"copyright_logo\"[^>]*>\\s*原创");
  // The closing quote belongs to the expression, which keeps a value that only begins with 1 or 11
  // from matching.
  static const RE2 stat("var _?copyright_stat = \"(1|11)\"");
  const std::vector<std::string> parts = {
      "var nickname = \"小记\";", "var nickname = htmlDecode(\"山 &amp; 水\");", "var nickname = \"",
      "var nickname = \"\";", "<a id=\"js_name\">", "<a id=\"js_name\" href=\"x\">号名</a>", "id=\"js_name\"",
      "<span id=\"copyright_logo\" class=\"c\">原创</span>", "<span id=\"copyright_logo\">转载</span>",
      "id=\"copyright_logo\"", "var copyright_stat = \"1\";", "var _copyright_stat = \"11\";",
      "var copyright_stat = \"2\";", "xcopyright_stat = \"1\"", "var  copyright_stat = \"1\"", "copyright_stat = \"",
      " ", "\n", "x", "<", ">", "原创"};
  std::mt19937 random(1220);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    for (int n = random() % 25; n > 0; --n) page += parts[random() % parts.size()];
    // White space folded, as a name reads.
    const auto fold = [](const std::string& text) {
      std::string out;
      for (const char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        // Skips blanks at the start and all but the first of a run, so at most one is left at the
        // end for the pop below. "\n a \t b " becomes "a b".
        if (space && (out.empty() || out.back() == ' ')) continue;
        out.push_back(space ? ' ' : c);
      }
      if (!out.empty() && out.back() == ' ') out.pop_back();
      return out;
    };
    std::string want;
    // Script escapes are decoded before entities because an escape can spell the & that begins an
    // entity. Only the first match in the page is used, so a filled nickname after an empty one is
    // not tried.
    if (RE2::PartialMatch(page, nickname, &want)) want = fold(DecodeEntities(DecodeJsEscapes(want)));
    std::string link;
    // The link's text is asked for only when the script gave no name or one that folded to
    // nothing.
    if (want.empty() && RE2::PartialMatch(page, account_link, &link)) want = fold(DecodeEntities(link));
    std::string name = "-";
    ASSERT_EQ(ReadAccountName(page, &name), !want.empty()) << page;
    // On a page without a name the "-" has to be still there.
    ASSERT_EQ(name, want.empty() ? "-" : want) << page;
    ASSERT_EQ(MarkedOriginal(page), RE2::PartialMatch(page, logo) || RE2::PartialMatch(page, stat)) << page;
  }
}

// The path of the address decides: the captcha and the verify page count as checks, and an empty
// address does not.
TEST(PlatformCheckTest, CaptchaAndVerificationAddressesAreThePlatformLimiting) {
  const struct {
    const char* final_url;
    bool check;
  } cases[] = {
      {"https://mp.weixin.qq.com/mp/wappoc_appmsgcaptcha?poc_token=HExx&target_url=https%3A%2F%2Fmp.weixin.qq.com%2Fs",
       true},
      {"https://mp.weixin.qq.com/mp/secitptpage/verify.html?zh_CN&vt=1&token=x", true},
      {"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=s&chksm=c", false},
      // An article whose query merely names the captcha page is no check.
      {"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&from=/mp/wappoc_appmsgcaptcha", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.final_url);
    EXPECT_EQ(IsPlatformCheckAddress(c.final_url), c.check);
  }
}

TEST(PlatformCheckTest, ALinkWithoutChksmIsToldIncompleteAndHowToGetAWholeOne) {
  const std::string captcha = "https://mp.weixin.qq.com/mp/wappoc_appmsgcaptcha?poc_token=T&target_url=x";
  const std::string verify = "https://mp.weixin.qq.com/mp/secitptpage/verify.html?x=1";
  const struct {
    std::string article;
    std::string final_url;
    // True only when both conditions hold: the final address is the captcha page, and the article
    // link is one with parameters but without chksm. A short /s/ link is not called incomplete,
    // nor is a link that ended at the verify page. chksm is also found behind &amp;.
    bool incomplete;
  } cases[] = {
      {"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=s#rd", captcha, true},
      {"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=s&chksm=c1", captcha, false},
      {"https://mp.weixin.qq.com/s?__biz=B&amp;mid=1&amp;idx=1&amp;chksm=c1", captcha, false},
      {"https://mp.weixin.qq.com/s/AbCd", captcha, false},
      {"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=s", verify, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.article);
    const std::string reason = PlatformCheckReason(c.article, c.final_url);
    EXPECT_EQ(reason.find("链接不完整") != std::string::npos, c.incomplete) << reason;
    EXPECT_EQ(reason.find("复制链接") != std::string::npos, c.incomplete) << reason;
    // Holds for every row: the advice about copying the link is added to the general reason and
    // does not replace it.
    EXPECT_NE(reason.find("平台要求验证"), std::string::npos);
  }
}

}  // namespace
}  // namespace work

namespace work {
namespace {

// A repost as today's pages write one: the sharer's words only in a script,
// the card's js_content empty, the shared body in the script after an empty
// content_noencode.
const std::string kRepost =
    "<html><head><title>转发</title></head><body><div id=\"page-content\">\n"
    "<p class=\"share_notice\" id=\"js_share_notice\"><script type=\"text/javascript\">\n"
    "document.getElementById('js_share_notice').innerHTML = \"值得\\x22一读\\x22\\x3cbr\\x3e\";\n"
    "</script></p>\n"
    "<div class=\"share_media\" id=\"js_share_content\"><div id=\"js_share_headimg\"><img src=\"https://wx.qlogo.cn/a\"></div>"
    "<strong id=\"js_share_author\">别的号</strong>\n"
    "<div class=\"original_panel_title\" id=\"original_panel_title\">原来的 &amp; 标题<span>原创</span></div>\n"
    "<div class=\"original_panel_content js_underline_content\" id=\"js_content\">\n    </div>\n"
    "<span data-url=\"http://mp.weixin.qq.com/s?__biz=QQ==&amp;mid=7&amp;idx=1&amp;sn=s#wechat_redirect\" "
    "id=\"js_share_source\">阅读全文</span></div>\n"
    "<script>var d = {content_noencode: JsDecode(''),\n"
    "x: 1, content_noencode: JsDecode('\\x3cp\\x3e正文 \\x26amp; 图\\x3c/p\\x3e\\x3cimg src=\\x22https://mmbiz.qpic.cn/r/0\\x22\\x3e')};"
    "</script></div></body></html>";

TEST(PageFormsTest, ARepostShowsTheWordsTheBodyAndItsSourceWithoutScripts) {
  const std::string& page = kRepost;
  const RepostParts parts = ReadRepost(page);
  // The script's escapes are decoded and the markup in the words is kept, so \x3cbr\x3e is a real
  // line break in the page.
  EXPECT_EQ(parts.words, "值得\"一读\"<br>");
  // The words go right behind the start tag of js_share_notice, in front of the script that held
  // them.
  EXPECT_EQ(parts.words_at, page.find("id=\"js_share_notice\">") + std::string("id=\"js_share_notice\">").size());
  // The decoded body comes first, then a source line put together from the js_share_source
  // address, the panel title and the author. Tags inside the title are dropped but their text
  // stays, so 原创 is joined to it. The address becomes https with plain &, and keeps its fragment.
  EXPECT_EQ(parts.shared,
            "<p>正文 &amp; 图</p><img src=\"https://mmbiz.qpic.cn/r/0\">"
            "<p class=\"tolvane_repost_source\">原文：<a href=\"https://mp.weixin.qq.com/s?__biz=QQ==&mid=7&"
            "idx=1&sn=s#wechat_redirect\">原来的 &amp; 标题原创</a>（别的号）</p>");
  const std::string content_tag = "id=\"js_content\">";
  EXPECT_EQ(parts.shared_at, page.find(content_tag) + content_tag.size());
  // Not a share post's text as well.
  EXPECT_EQ(ShareContent(page + "share_content_page"), "");

  // A card that shows its text keeps it; only the source line is added.
  std::string shown = page;
  // shared_at lies inside the card's js_content, so this fills the empty card. The page has to be
  // read again afterwards, because positions behind the insertion have moved.
  shown.insert(parts.shared_at, "<p>已有正文</p>");
  EXPECT_EQ(ReadRepost(shown).shared.find("正文 &amp; 图"), std::string::npos);
  EXPECT_NE(ReadRepost(shown).shared.find("tolvane_repost_source"), std::string::npos);
  // Ordinary articles are no reposts.
  EXPECT_EQ(ReadRepost(kTodaysPage).shared_at, std::string::npos);
  // npos means that there is no place. Used as an insert position it would throw
  // std::out_of_range, so a caller has to test for it first.
  EXPECT_EQ(ReadRepost(kTodaysPage).words_at, std::string::npos);
}

TEST(PageFormsTest, AShareWithAnEmptyScriptTextFirstTakesTheOneWithText) {
  const std::string page = "<div id=\"js_text_desc\"></div><script>share_content_page; var a = "
                           "{content_noencode: JsDecode('')}; var b = {content_noencode: JsDecode('第二\\x0a段')};</script>";
  // The empty literal does not end the search; the second one is taken, and its \x0a becomes a
  // <br>.
  EXPECT_EQ(ShareContent(page), "<span class=\"tolvane_share_text\">第二<br>段</span>");
}

TEST(PageFormsTest, ReadsEveryTokenValueTheSessionGivesThePage) {
  const struct {
    std::string_view page;
    // Distinct values in the order of the page, without empty ones: the first row holds 1093_abc
    // twice and expects it once. Single quotes, double quotes and JsDecode are all read.
    // appmsg_token_name is a longer name, and 'appmsg_token' in quotes is itself a value, so
    // neither gives a token.
    std::vector<std::string> values;
  } cases[] = {
      {"window.appmsg_token = \"1093_abc\";\nvar appmsg_token   = \"1093_abc\";", {"1093_abc"}},
      {"var appmsg_token = \"1352_x\" || \"\";\nwindow.appmsg_token = '1352_y';", {"1352_x", "1352_y"}},
      {"{appmsg_token: JsDecode('1400_z'), other: 1}", {"1400_z"}},
      {"var appmsg_token = \"\"; appmsg_token_name; var a = 'appmsg_token';", {}},
      {"no token here", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadTokenValues(c.page), c.values) << c.page;
}

}  // namespace
}  // namespace work
