#include "article/page_rewrite.h"
#include "article/reading_style.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "settings.h"
#include "base/text.h"

namespace work {
namespace {

TEST(RewritePageTest, EachRewriteWithItsFirstOrAllRule) {
  const std::string page =
      "<style>a{-webkit-user-select:none;user-select:none}</style>"
      "<meta property=\"twitter:site\" content=\"微信公众平台\" />"
      "<meta property=\"twitter:site\" content=\"微信公众平台\" />"
      "<div class=\"pay__gift\"></div><div class=\"pay__gift\"></div>"
      "<img data-src=\"http://i/1.png\"><img data-src=\"https://i/2.png\">"
      "<p>&amp;amp; &amp;</p>"
      "f=new Date(1e3*e);f=new Date(1e3*e);"
      "<a href=\"javascript:void(0);\" id=\"js_name\">N</a><a href=\"javascript:void(0);\" id=\"js_name\">M</a>";
  const std::string expected =
      "<style>a{-webkit-usr-select:none;usr-select:none}</style>"
      "<meta name=\"referrer\" content=\"never\">" +
      ReadingStyleElement() +
      "<meta property=\"twitter:site\" content=\"微信公众平台\" />"
      "<div class=\"pay__gift\" style=\"display:none;\"></div><div class=\"pay__gift\"></div>"
      "<img src=\"https://i/1.png\"><img src=\"https://i/2.png\">"
      "<p>&amp; &</p>"
      "f=new Date();f=new Date(1e3*e);"
      "<a href=\"https://h/s?__biz=B&mid=1\" id=\"js_name\">N</a>"
      "<a href=\"javascript:void(0);\" id=\"js_name\">M</a>";
  EXPECT_EQ(RewritePage(page, "https://h/s?__biz=B&key=K&mid=1&pass_ticket=P"), expected);
}

// The account-name link carries the article's address, which comes from
// outside (a list, a link file, an album): it cannot end its attribute, and
// only a web address becomes a link.
TEST(RewritePageTest, AccountLinkHoldsOnlyAnEscapedWebAddress) {
  const std::string page = "<a href=\"javascript:void(0);\" id=\"js_name\">N</a>";
  const struct {
    std::string_view url;
    std::string_view link;
  } cases[] = {
      {"https://h/s?__biz=B&mid=1\"><svg/onload=alert(1)>&idx=1&uin=U",
       "<a href=\"https://h/s?__biz=B&mid=1&quot;&gt;&lt;svg/onload=alert(1)&gt;&idx=1\" id=\"js_name\">N</a>"},
      {"https://h/s/x'onmouseover='alert(1)", "<a href=\"https://h/s/x'onmouseover='alert(1)\" id=\"js_name\">N</a>"},
      {"javascript:alert(1)//https://h/s?__biz=B", "<a href=\"javascript:void(0);\" id=\"js_name\">N</a>"},
      {"", "<a href=\"javascript:void(0);\" id=\"js_name\">N</a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(RewritePage(page, c.url), c.link) << c.url;
}

// The eight rewrites one after another, each over the whole text: the
// meaning RewritePage's single pass must keep.
std::string RewriteInOrder(std::string page, std::string_view article_url) {
  page = ReplaceAll(page, "user-select", "usr-select");
  ReplaceFirst(&page, "class=\"pay__gift\"", "class=\"pay__gift\" style=\"display:none;\"");
  ReplaceFirst(&page, "<meta property=\"twitter:site\" content=\"微信公众平台\" />",
               "<meta name=\"referrer\" content=\"never\">" + ReadingStyleElement());
  page = ReplaceAll(page, "data-src=\"http://", "data-src=\"https://");
  page = ReplaceAll(page, "data-src", "src");
  page = ReplaceAll(page, "&amp;", "&");
  ReplaceFirst(&page, "f=new Date(1e3*e)", "f=new Date()");
  ReplaceFirst(&page, "href=\"javascript:void(0);\" id=\"js_name\"",
               "href=\"" + ReplaceAll(AddressWithoutSecrets(article_url), "\"", "&quot;") + "\" id=\"js_name\"");
  return page;
}

// Pages stitched from the patterns, their fragments and neighbours, so that
// occurrences touch, nest and repeat in every way.
std::string StitchedPage(std::mt19937& random, int most_pieces) {
  static const std::vector<std::string> pieces = {
      "user-select", "user-", "-select", "usr-select", "data-src", "data-", "-src", "data-src=\"http://",
      "data-src=\"https://", "=\"http://", "&amp;", "&amp", "amp;", "&", "-", "class=\"pay__gift\"",
      "<meta property=\"twitter:site\" content=\"微信公众平台\" />", "f=new Date(1e3*e)", "f=new Date(",
      "href=\"javascript:void(0);\" id=\"js_name\"", "id=\"js_name\"", "<p>", "文字", "x", "\"", " "};
  std::string page;
  const int length = static_cast<int>(random() % most_pieces);
  for (int i = 0; i < length; ++i) page += pieces[random() % pieces.size()];
  return page;
}

TEST(RewritePageTest, OnePassGivesWhatTheRewritesInOrderGive) {
  std::mt19937 random(20261215);
  for (int page_number = 0; page_number < 20000; ++page_number) {
    const std::string page = StitchedPage(random, 12);
    ASSERT_EQ(RewritePage(page, "https://h/s?mid=1&key=K&amp;sn=data-src"),
              RewriteInOrder(page, "https://h/s?mid=1&key=K&amp;sn=data-src"))
        << page;
  }
}

// A page arriving in pieces of any size, with or without its announced
// length, is rewritten as the whole page is.
TEST(RewritePageTest, RewritingWhileThePageArrivesGivesTheSameResult) {
  const std::string url = "https://h/s?mid=1&key=K&amp;sn=data-src";
  std::mt19937 random(151226);
  for (int page_number = 0; page_number < 5000; ++page_number) {
    const std::string page = StitchedPage(random, 60);
    PageRewriter rewriter(url);
    const std::int64_t announced = random() % 2 ? static_cast<std::int64_t>(page.size()) : -1;
    for (std::size_t at = 0; at < page.size();) {
      const std::size_t size = std::min(page.size() - at, std::size_t{1} + random() % 90);
      rewriter.Take(std::string_view(page).substr(at, size), announced);
      at += size;
    }
    rewriter.Finish();
    ASSERT_EQ(rewriter.out(), RewriteInOrder(page, url)) << page;
  }
}

// A watched text is seen in the received text, and the rewritten page holds
// its first occurrence at or after the place the rewriter names, wherever the
// pieces are cut: also one whose first byte ends a pattern ("data-src" ends
// in the 'c' of comment_id), and one that a straddling replacement precedes.
TEST(PageRewriterTest, AWatchedTextStandsInTheRewrittenPageFromWhereItWasSeen) {
  constexpr std::string_view kKey = "comment_id:";
  const std::string pages[] = {
      std::string(150, 'x') + "data-srcomment_id: '78'" + std::string(150, 'y'),
      std::string(150, 'x') + "data-src=\"http://comment_id:" + std::string(150, 'y'),
      std::string(90, 'x') + "&amp;comment_id:" + std::string(90, 'y') + "comment_id:",
  };
  const std::string_view watched[] = {kKey};
  for (const std::string& page : pages) {
    for (std::size_t piece = 1; piece <= 120; ++piece) {
      PageRewriter rewriter("https://h/s?mid=1", 0, watched);
      for (std::size_t at = 0; at < page.size(); at += piece) {
        rewriter.Take(std::string_view(page).substr(at, piece), -1);
      }
      rewriter.Finish();
      ASSERT_TRUE(rewriter.saw(0)) << page;
      const std::size_t first = rewriter.out().find(kKey);
      ASSERT_NE(first, std::string::npos) << page;
      EXPECT_LE(rewriter.seen_from(0), first) << "pieces of " << piece << ": " << page;
    }
  }
}

// The stylesheet goes in before the replace-all rewrites would reach it, so
// it must hold none of their patterns; it must fetch nothing and close only
// where it ends.
TEST(RewritePageTest, StylesheetSurvivesTheLaterRewritesAndFetchesNothing) {
  const std::string element = ReadingStyleElement();
  for (const char* pattern : {"user-select", "data-src", "&amp;", "url(", "@import", "http:", "https:", "//"}) {
    EXPECT_EQ(element.find(pattern), std::string::npos) << pattern;
  }
  EXPECT_EQ(element.find("</"), element.size() - std::string_view("</style>").size());
  EXPECT_EQ(RewritePage(element, "https://h/s"), element);
}

// Today's pages carry the head marker the stylesheet takes the place of;
// older ones do not, and their saver puts the stylesheet in the body.
TEST(RewritePageTest, TellsWhetherThePageGotTheStylesheet) {
  const struct {
    const char* page;
    bool styled;
  } cases[] = {
      {"<head><meta property=\"twitter:site\" content=\"微信公众平台\" /></head><body></body>", true},
      {"<head><meta property=\"twitter:card\" content=\"summary\" /></head><body></body>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    PageRewriter rewriter("https://h/s");
    rewriter.Take(c.page, -1);
    rewriter.Finish();
    EXPECT_EQ(rewriter.styled(), c.styled) << c.page;
    EXPECT_EQ(rewriter.out().find("tolvane_reading_style") != std::string::npos, c.styled) << c.page;
  }
}

TEST(CommentAddressTest, FillsTheTenValuesInOrder) {
  EXPECT_EQ(CommentAddress("MzA5", "2650", "1", "655802", "1093_tok"),
            std::string("https://") + settings::kPlatformHost +
                "/mp/appmsg_comment?action=getcomment&scene=0&appmsgid=2650&idx=1&comment_id=655802&offset=0"
                "&limit=100&send_time=&uin=777&key=777&pass_ticket=&wxtoken=777&devicetype=android-28"
                "&clientversion=27001543&__biz=MzA5&appmsg_token=1093_tok&x5=0&f=json");
}

TEST(PageWithInsertionsTest, TextsAtTheirPlacesInOrder) {
  const std::string page = "head<toast>tail";
  const auto joined = [&](std::vector<Insertion> insertions) {
    std::string out;
    for (const std::string_view piece : PageWithInsertions(page, std::move(insertions))) out += piece;
    return out;
  };
  EXPECT_EQ(joined({{4, "[C]"}}), "head[C]<toast>tail");
  EXPECT_EQ(joined({{0, "[C]"}}), "[C]head<toast>tail");
  EXPECT_EQ(joined({{page.size(), "[C]"}}), page + "[C]");
  EXPECT_EQ(joined({{std::string_view::npos, "[C]"}}), page);
  EXPECT_EQ(joined({}), page);
  EXPECT_EQ(joined({{11, "[C]"}, {4, "[S]"}}), "head[S]<toast>[C]tail");
  EXPECT_EQ(joined({{4, "[S]"}, {4, "[C]"}}), "head[S][C]<toast>tail");
}

}  // namespace
}  // namespace work
