/*
 * Checks that texts of many formats are told apart and give each article once, in the order met,
 * with a title and time where the format carries them. ReadLinkSource is run on whole sources,
 * while ArticleLinksIn and ReadSourceTime are tried alone on short texts. Nearly every expected
 * time is the one instant kOctFirst written in another form, so a mistake in zone or unit shows up
 * as a wrong number. The last test covers the address a source itself is fetched from.
 */
#include "listing/link_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace work {
namespace {

// Article links as they come out: https, no fragment, plain "&".
const std::string kA = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=2650000001&idx=1&sn=aa11";
const std::string kB = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=2650000002&idx=2&sn=bb22";
const std::string kShort = "https://mp.weixin.qq.com/s/Xy_z-123";

// 2026-10-01 08:00:00 China time.
constexpr std::int64_t kOctFirst = 1790812800;

// What one link should come out as; the title stays empty and the date 0 where the source gives
// none.
struct Want {
  std::string url;
  std::string title;
  std::int64_t date;
};

struct SourceCase {
  const char* what;
  std::string text;
  SourceKind kind;
  std::vector<Want> links;
  // Feed items, records, table rows or page hrefs that name no article. A repeat of an article
  // already taken is not counted: the RSS row has one foreign item and one repeat, and expects 1.
  std::size_t without_link;
};

// A repeated article keeps the title of its first place, even when the repeat carries a fragment,
// as "again" does in the RSS row. The second item of that row has no link element, so its link
// comes from the description, where it is escaped twice: &amp;amp; becomes &amp; and then &. In
// the Atom row an enclosure is passed over for the article link, and published wins over a later
// updated.
std::vector<SourceCase> Cases() {
  return {
      {"plain list, as before", "# saved\n" + kA + "\n\n" + kShort + "\r\n" + kA + "\n", SourceKind::kPlain,
       {{kA, "", 0}, {kShort, "", 0}}, 0},
      {"rss with titles, dates, escaping and a foreign item",
       "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Feed</title>\n"
       "<item><title><![CDATA[第一篇 & more]]></title>"
       "<link>http://mp.weixin.qq.com/s?__biz=MzA1&amp;mid=2650000001&amp;idx=1&amp;sn=aa11#rd</link>"
       "<pubDate>Thu, 01 Oct 2026 00:00:00 GMT</pubDate></item>\n"
       "<item><title>外站</title><link>https://example.org/post/1</link></item>\n"
       "<item><title>第二篇 &amp; B</title><guid>x</guid><description>&lt;a href=\"" +
           std::string("https://mp.weixin.qq.com/s?__biz=MzA1&amp;amp;mid=2650000002&amp;amp;idx=2&amp;amp;sn=bb22") +
           "\"&gt;</description><pubDate>Thu, 01 Oct 2026 08:00:00 +0800</pubDate></item>\n"
           "<item><title>again</title><link>" +
           kA + "#wechat_redirect</link></item></channel></rss>",
       SourceKind::kRss,
       {{kA, "第一篇 & more", kOctFirst}, {kB, "第二篇 & B", kOctFirst}}, 1},
      {"atom with alternate links and a short link",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">"
       "<entry><title type=\"html\">短 &lt;链接&gt;</title><link rel=\"enclosure\" href=\"https://img.example/x.png\"/>"
       "<link href=\"" +
           kShort + "#rd\"/><updated>2026-10-01T00:00:00Z</updated></entry>"
                    "<entry><title>none</title><link href=\"https://example.org/a\"/></entry>"
                    "<entry><title>B</title><link rel=\"alternate\" href=\"" +
           kB + "\"/><published>2026-10-01T08:00:00+08:00</published><updated>2027-01-01T00:00:00Z</updated>"
                "</entry></feed>",
       SourceKind::kAtom,
       {{kShort, "短 <链接>", kOctFirst}, {kB, "B", kOctFirst}}, 1},
      {"json export: list of records, link fields, seconds and text times",
       "[{\"title\":\"A\",\"content_url\":\"http:\\/\\/mp.weixin.qq.com\\/s?__biz=MzA1&amp;mid=2650000001&amp;idx="
       "1&amp;sn=aa11#rd\",\"create_time\":1790812800,\"cover\":\"https://mmbiz.qpic.cn/x\"},"
       "{\"title\":\"no link\",\"url\":\"https://example.org/x\"},"
       "{\"title\":\"B\",\"link\":\"" +
           kB + "\",\"datetime\":\"2026-10-01 08:00:00\"},{\"title\":\"A again\",\"url\":\"" + kA + "\"}]",
       SourceKind::kJson,
       {{kA, "A", kOctFirst}, {kB, "B", kOctFirst}}, 1},
      {"json of another shape: links nested anywhere, milliseconds",
       "{\"account\":\"x\",\"data\":{\"list\":[{\"info\":{\"title\":\"S\",\"update_time\":\"1790812800000\","
       "\"url\":\"" +
           kShort + "\"}},{\"note\":\"see " + kA + " and " + kB +
           "\"}]},\"related\":[\"https://mp.weixin.qq.com/mp/homepage?__biz=MzA1&hid=1\"]}",
       SourceKind::kJson,
       {{kShort, "S", kOctFirst}, {kA, "", 0}, {kB, "", 0}}, 0},
      {"csv with a byte-order mark, quoted commas and a row without link",
       "\xEF\xBB\xBF" "标题,链接,发布时间\r\n\"一, 二\",\"" + kA + "\",2026-10-01 08:00:00\r\n"
       "没有链接,https://example.org,2026-10-01\r\n\"多\n行\"\"\",\"" + kShort + "#rd\",\r\n",
       SourceKind::kCsv,
       {{kA, "一, 二", kOctFirst}, {kShort, "多\n行\"", 0}}, 1},
      {"html page: hrefs with &amp;, links in text, duplicates, foreign links",
       "<!DOCTYPE html><html><body><a href=\"https://mp.weixin.qq.com/s?__biz=MzA1&amp;mid=2650000002&amp;idx=2&amp;"
       "sn=bb22\">B</a> <a href=\"https://example.org/s?__biz=MzA1&amp;mid=9&amp;idx=1\">foreign</a>"
       "<p>text: " +
           kShort + ".</p><a href='" + kB +
           "#wechat_redirect'>again</a><a href=\"https://mp.weixin.qq.com/s?src=11&amp;timestamp=1\">search</a>"
           "<script>var u = \"https:\\/\\/mp.weixin.qq.com\\/s?__biz=MzA1\\u0026mid=2650000001\\u0026idx=1\\u0026sn="
           "aa11\";</script></body></html>",
       SourceKind::kHtml,
       {{kB, "", 0}, {kShort, "", 0}, {kA, "", 0}}, 2},
  };
}

TEST(LinkSourcesTest, EverySourceGivesItsArticlesInOrderOnce) {
  for (const SourceCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const LinkSource source = ReadLinkSource(c.text);
    EXPECT_EQ(source.kind, c.kind);
    // Stops the test on a mismatch, because the loop below indexes source.links by the positions
    // of c.links.
    ASSERT_EQ(source.links.size(), c.links.size());
    for (std::size_t i = 0; i < c.links.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(source.links[i].url, c.links[i].url);
      EXPECT_EQ(source.links[i].title, c.links[i].title);
      EXPECT_EQ(source.links[i].date, c.links[i].date);
    }
    EXPECT_EQ(source.items_without_link, c.without_link);
  }
}

TEST(LinkSourcesTest, PlainListsStillNameTheirRejectedLines) {
  const LinkSource source = ReadLinkSource(kA + "\nnot a link\nhttps://example.org/x\n");
  EXPECT_EQ(source.kind, SourceKind::kPlain);
  ASSERT_EQ(source.links.size(), 1u);
  ASSERT_EQ(source.rejected.size(), 2u);
  EXPECT_EQ(source.rejected[0].first, 2u);
  EXPECT_EQ(source.rejected[1].second, "https://example.org/x");
}

// The fragment is cut off but other parameters such as scene=1 stay. The host has to match as a
// whole, so one that merely begins with the platform's name gives nothing. A link in running text
// ends before a blank or a full-width comma.
TEST(LinkSourcesTest, OnlyAddressesNamingAnArticleCount) {
  const struct {
    std::string text;
    std::vector<std::string> links;
  } cases[] = {
      {"x " + kA + "&scene=1#rd y", {kA + "&scene=1"}},
      {"https://mp.weixin.qq.com/s?__biz=MzA1&mid=1", {}},        // no idx
      {"https://mp.weixin.qq.com/s/", {}},                        // no id
      {"https://mp.weixin.qq.com/mp/appmsgalbum?__biz=M&a=1", {}},  // an album
      {"https://mp.weixin.qq.com.evil.example/s/abc", {}},
      {"链接：" + kShort + "，看看", {kShort}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ArticleLinksIn(c.text), c.links);
  }
}

TEST(LinkSourcesTest, TimesInTheFormsSourcesWrite) {
  const struct {
    const char* text;
    // Seconds since the epoch, or 0 for what is no time. A text without a zone is read as China
    // time, so 08:00:00 equals 00:00:00Z. 03:00 at -05:00 is 08:00 UTC, eight hours after
    // kOctFirst, and its fraction is dropped. 1790812800123 is taken as milliseconds and divided
    // down to 1790812800. Month 13 is refused, not carried into the next year.
    std::int64_t seconds;
  } cases[] = {
      {"Thu, 01 Oct 2026 00:00:00 GMT", kOctFirst},
      {"1 Oct 2026 08:00 +0800", kOctFirst},
      {"2026-10-01T00:00:00Z", kOctFirst},
      {"2026-10-01T03:00:00.250-05:00", kOctFirst + 8 * 3600},
      {"2026-10-01 08:00:00", kOctFirst},
      {"1790812800", kOctFirst},
      {"1790812800123", kOctFirst},
      {"yesterday", 0},
      {"2026-13-01", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadSourceTime(c.text), c.seconds);
  }
}

// A JSON export's time as a number: seconds, milliseconds, a fraction; a
// number no time can be (negative, past any year, beyond every integer) is
// no time at all.
TEST(LinkSourcesTest, JsonNumbersAsTimes) {
  const struct {
    // Put into the JSON text without quotes, so that the parser meets it as a number and not as a
    // string.
    const char* number;
    std::int64_t seconds;
  } cases[] = {
      {"1790812800", kOctFirst},       {"1790812800123", kOctFirst}, {"1790812800.5", kOctFirst},
      {"1790812800123.0", kOctFirst},  {"-5", 0},                    {"1e80", 0},
      {"18446744073709551615", 0},     {"99999999999999999999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const LinkSource source =
        ReadLinkSource("[{\"title\":\"t\",\"link\":\"" + kA + "\",\"create_time\":" + c.number + "}]");
    // A time that cannot be used must not cost the link: each row still expects one, only with
    // date 0.
    ASSERT_EQ(source.links.size(), 1u);
    EXPECT_EQ(source.links[0].date, c.seconds);
  }
}

}  // namespace
}  // namespace work

namespace work {
namespace {

// Session parameters and the fragment go, and http becomes https. The source's own token and page
// parameters, its port and its user:pw part stay as given.
TEST(LinkSourcesTest, ASourceAddressKeepsItsOwnParametersButNoSession) {
  const struct {
    const char* given;
    const char* fetched;
  } cases[] = {
      {"http://feeds.example/u/feed.xml?token=own&key=SECRET&pass_ticket=P#top",
       "https://feeds.example/u/feed.xml?token=own"},
      {"https://feeds.example:8443/a.json?uin=U&appmsg_token=T&page=2", "https://feeds.example:8443/a.json?page=2"},
      {"https://user:pw@feeds.example/list.html", "https://user:pw@feeds.example/list.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SourceAddressForFetch(c.given), c.fetched);
  }
  // The scheme counts in capitals too, while the colon of a drive letter does not make a path an
  // address.
  EXPECT_TRUE(IsSourceAddress("HTTPS://feeds.example/feed.xml"));
  EXPECT_FALSE(IsSourceAddress("C:\\links\\list.txt"));
  EXPECT_FALSE(IsSourceAddress("links.txt"));
}

}  // namespace
}  // namespace work
