/*
 * Feeds link lists in many shapes (plain lines, RSS, Atom, JSON, CSV, HTML, OPML) to
 * ReadLinkSource and compares what comes out: the kind it settled on, the article links in order,
 * and the counts of what was skipped. Smaller tests take the helpers alone: ArticleLinksIn for
 * finding links in loose text, ReadSourceTime for times, SourceAddressForFetch and IsSourceAddress
 * for feed addresses, MergeSourceLinks for joining lists. The inputs are built in memory, and the
 * tests share only constants and the pure builders Cases and Nested, so they can run in any order.
 * Inputs for the bounds are mostly sized from the values in settings and follow them when those
 * change; a few fixed sizes do not.
 */
#include "listing/link_sources.h"

#include <gtest/gtest.h>

#include "settings.h"

#include <string>
#include <vector>

namespace work {
namespace {

// Article links as they come out: https, no fragment, plain "&".
const std::string kA = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=2650000001&idx=1&sn=aa11";
const std::string kB = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=2650000002&idx=2&sn=bb22";
// The id holds both "_" and "-" on purpose: the cases that write "~" in place of "_" must come
// back as exactly this string, with the "-" untouched.
const std::string kShort = "https://mp.weixin.qq.com/s/Xy_z-123";

// 2026-10-01 08:00:00 China time.
constexpr std::int64_t kOctFirst = 1790812800;

// One link a case expects. An empty title and a date of 0 stand for "the source gave none", so the
// reader must leave those values and not invent any.
struct Want {
  std::string url;
  std::string title;
  std::int64_t date;
};

// One row of the table test. `what` only labels failures; `without_link` is the number of entries
// that held no article link, checked apart from `links` so that a skipped entry cannot vanish
// unnoticed.
struct SourceCase {
  const char* what;
  std::string text;
  SourceKind kind;
  std::vector<Want> links;
  std::size_t without_link;
};

// Builds the table by joining kA, kB and kShort into the texts, so input and expectation cannot
// drift apart. Where a format escapes the link, the escaped form is written out by hand instead
// and must be kept in step with those constants.
std::vector<SourceCase> Cases() {
  // The expected dates are kOctFirst in every form: 1790812800000 milliseconds / 1000 = 1790812800
  // seconds, and a text time without a zone is read as China time. In the Atom row the third entry
  // has a later `updated`, so its date shows that `published` wins. In the HTML row `without_link`
  // is 2: the foreign link and the search link that lacks the article's parameters; the repeated
  // kB is a duplicate and not counted there.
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
      {"plain list: a short link written with ~ for _, then as the platform writes it",
       "https://mp.weixin.qq.com/s/Xy~z-123\n" + kShort + "\n", SourceKind::kPlain, {{kShort, "", 0}}, 0},
      {"json feed 1.1: items' url or external_url, title, date_published; an item on the service only",
       "{\"version\":\"https://jsonfeed.org/version/1.1\",\"title\":\"号\",\"home_page_url\":\"https://rss.example/\","
       "\"feed_url\":\"https://rss.example/f.json\",\"items\":[{\"id\":\"1\",\"url\":\"" +
           kA + "\",\"title\":\"A\",\"date_published\":\"2026-10-01T08:00:00+08:00\","
                "\"date_modified\":\"2027-01-01T00:00:00Z\"},"
                "{\"id\":\"2\",\"url\":\"https://rss.example/p/2\",\"title\":\"only the service\"},"
                "{\"id\":\"3\",\"external_url\":\"https://mp.weixin.qq.com/s/Xy~z-123#rd\",\"title\":\"S\","
                "\"date_published\":\"2026-10-01T00:00:00Z\"}]}",
       SourceKind::kJson,
       {{kA, "A", kOctFirst}, {kShort, "S", kOctFirst}}, 1},
      {"an export of short links with times in milliseconds, its own service link beside them",
       "[{\"title\":\"甲\",\"originalUrl\":\"https://mp.weixin.qq.com/s/Xy~z-123\",\"publishedAt\":1790812800000},"
       "{\"title\":\"乙\",\"url\":\"https://svc.example/a/2\",\"originalUrl\":\"" +
           kB + "\",\"publishedAt\":1790812800000},"
                "{\"title\":\"丙\",\"url\":\"https://svc.example/a/3\",\"publishedAt\":1790812800000}]",
       SourceKind::kJson,
       {{kShort, "甲", kOctFirst}, {kB, "乙", kOctFirst}}, 1},
  };
}

// A repeated article is dropped without a trace in the counts: the RSS row has four items, of
// which two become links, one is foreign and counts as without link, and the last repeats kA,
// whose first title stays.
TEST(LinkSourcesTest, EverySourceGivesItsArticlesInOrderOnce) {
  for (const SourceCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // The reader gets the text alone, with no file name or content type, so the kind has to come
    // from the content itself.
    const LinkSource source = ReadLinkSource(c.text);
    EXPECT_EQ(source.kind, c.kind);
    // Has to be an ASSERT: the loop below indexes source.links by the expected size and would run
    // past its end if fewer links came out.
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

// Tests the link finder on loose text, without any format around it. An article needs either the
// full set of parameters or an id after /s/; a host that merely begins with the platform's name
// does not count.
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
      {"https://mp.weixin.qq.com/s/Xy~z-123?scene=1~2", {kShort + "?scene=1~2"}},  // ~ only in the id
      // Escaped five times over: one pass undoes it all.
      {"https://mp.weixin.qq.com/s?__biz=MzA1&amp;amp;amp;amp;amp;mid=2650000001&amp;amp;idx=1&amp;sn=aa11", {kA}},
  };
  // What the rows pin down: the fragment is cut but extra parameters such as scene stay; a
  // full-width comma ends a link; "~" becomes "_" in the short id only, so "Xy~z-123?scene=1~2"
  // keeps the "~" of its query; and nested "&amp;amp;" is undone down to a plain "&" however deep
  // it goes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ArticleLinksIn(c.text), c.links);
  }
}

// 0 is the answer for text that is no time, including a well-shaped one with month 13. A stated
// zone is applied: 03:00 at -05:00 is 08:00 UTC, eight hours after kOctFirst, which is midnight
// UTC; hence 8 * 3600. Its fraction of a second is dropped.
TEST(LinkSourcesTest, TimesInTheFormsSourcesWrite) {
  const struct {
    const char* text;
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
  // `number` is text because it is pasted into the JSON unquoted. That lets the table hold values
  // no C++ integer could, and keeps forms such as "1790812800123.0" and "1e80" exactly as an
  // export would write them.
  const struct {
    const char* number;
    std::int64_t seconds;
  } cases[] = {
      {"1790812800", kOctFirst},       {"1790812800123", kOctFirst}, {"1790812800.5", kOctFirst},
      {"1790812800123.0", kOctFirst},  {"-5", 0},                    {"1e80", 0},
      {"18446744073709551615", 0},     {"99999999999999999999999", 0},
  };
  for (const auto& c : cases) {
    // The thirteen-digit rows are taken as milliseconds and cut to whole seconds: 1790812800123
    // becomes 1790812800. 18446744073709551615 is the largest unsigned 64-bit value, so it catches
    // a conversion that would wrap it to -1 or another small number.
    SCOPED_TRACE(c.number);
    const LinkSource source =
        ReadLinkSource("[{\"title\":\"t\",\"link\":\"" + kA + "\",\"create_time\":" + c.number + "}]");
    // The link must survive even when its time is unusable: a bad number costs the record its
    // date, not its place in the list.
    ASSERT_EQ(source.links.size(), 1u);
    EXPECT_EQ(source.links[0].date, c.seconds);
  }
}

}  // namespace
}  // namespace work

namespace work {
namespace {

// Session parameters (key, pass_ticket, uin, appmsg_token) are removed, while the feed's own ones,
// `token` among them, stay, because a private feed may not answer without them. The fragment goes
// and http becomes https; a port and a user:password part are kept as given.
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
  // The scheme is matched without regard to case. A Windows path also begins with letters and a
  // colon, so the drive letter must not pass for a scheme.
  EXPECT_TRUE(IsSourceAddress("HTTPS://feeds.example/feed.xml"));
  EXPECT_FALSE(IsSourceAddress("C:\\links\\list.txt"));
  EXPECT_FALSE(IsSourceAddress("links.txt"));
}

}  // namespace
}  // namespace work

namespace work {
namespace {

// Has the same value as kA. The unnamed namespaces of one source file are one namespace, so
// defining kA a second time here would not compile.
const std::string kA2 = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=2650000001&idx=1&sn=aa11";

// Wraps `inside` in `depth` JSON arrays: Nested(2, "1") gives "[[1]]". The result is valid JSON as
// long as `inside` is, so a failure is about depth and not about syntax.
std::string Nested(std::size_t depth, const std::string& inside) {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

// JSON as deep as a hostile source makes it: read without recursion, the
// part past the depth bound skipped and counted, everything around it kept.
TEST(LinkSourcesTest, DeepJsonKeepsWhatStandsAboveTheBound) {
  const std::string kLinkB = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=2650000002&idx=2&sn=bb22";
  // `too_deep` counts skipped parts, not levels: 20,000 nested arrays below one record add 1. The
  // two rows around settings::kMostSourceDepth fix the edge, since a string inside exactly that
  // many arrays is still read and one array more hides it.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> links;
    std::size_t too_deep;
  } cases[] = {
      {"20,000 levels below a record's link",
       "{\"title\":\"t\",\"url\":\"" + kA2 + "\",\"x\":" + Nested(20000, "1") + "}", {kA2}, 1},
      {"a link just within the bound is kept", Nested(settings::kMostSourceDepth, "\"" + kLinkB + "\""), {kLinkB}, 0},
      {"a link one level past it is not", Nested(settings::kMostSourceDepth + 1, "\"" + kLinkB + "\""), {}, 1},
  };
  // Objects as deep: {"a":{"a":…}} 50,000 levels, twice, a link between them.
  std::string objects;
  // Each round opens an object whose only value is the next object; the line after puts 1 in the
  // middle and closes them all. The text is built by a loop so that the test itself does not
  // recurse either.
  for (int i = 0; i < 50000; ++i) objects += "{\"a\":";
  objects += "1" + std::string(50000, '}');
  // The link stands between two overdeep values, so finding it shows that the reader came out of
  // the first one at the right level. Each of the two is counted once, which gives the 2 below.
  const LinkSource deep_objects = ReadLinkSource("[" + objects + ",\"" + kLinkB + "\"," + objects + "]");
  EXPECT_EQ(deep_objects.kind, SourceKind::kJson);
  ASSERT_EQ(deep_objects.links.size(), 1u);
  EXPECT_EQ(deep_objects.links[0].url, kLinkB);
  EXPECT_EQ(deep_objects.too_deep, 2u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LinkSource source = ReadLinkSource(c.text);
    EXPECT_EQ(source.kind, SourceKind::kJson);
    std::vector<std::string> urls;
    for (const SourceLink& link : source.links) urls.push_back(link.url);
    // Comparing whole vectors covers the number, order and text of the links at once, and needs no
    // index that could run past the end when the row expects none.
    EXPECT_EQ(urls, c.links);
    EXPECT_EQ(source.too_deep, c.too_deep);
  }
}

// A source of more links than any export holds keeps the first ones and
// counts the rest; so does a merge of several feeds.
TEST(LinkSourcesTest, LinksPastTheBoundAreCountedNotKept) {
  // The test needs this bound to be at least 3, as it indexes most - 3 further down; with size_t a
  // smaller value would wrap round to a huge index.
  const std::size_t most = settings::kMostSourceLinks;
  std::string json = "[";
  std::vector<SourceLink> more;
  for (std::size_t i = 0; i < most + 7; ++i) {
    const std::string url = "https://mp.weixin.qq.com/s/id" + std::to_string(i);
    json += (i == 0 ? "\"" : ",\"") + url + "\"";
    // Collects the last nine links, i from most - 2 to most + 6. Two of them are within the bound
    // and so already in source.links; the other seven are new, which is what the merge further
    // down has to report. They carry a title, which the plain JSON strings lack.
    if (i >= most - 2) more.push_back({url, "t", 0});
  }
  json += "]";
  const LinkSource source = ReadLinkSource(json);
  EXPECT_EQ(source.links.size(), most);
  EXPECT_EQ(source.links_left_out, 7u);
  // The first `most` links are kept, with ids from 0 to most - 1; dropping from the front or
  // keeping the newest would show here.
  EXPECT_EQ(source.links.back().url, "https://mp.weixin.qq.com/s/id" + std::to_string(most - 1));
  // The same links as records' own fields.
  std::string records = "{\"list\":[";
  // Here the link is a field of an object with a title, not a bare string in a list. The bound and
  // the counts have to come out the same for both.
  for (std::size_t i = 0; i < most + 7; ++i) {
    records += (i == 0 ? "{\"title\":\"t\",\"url\":\"" : ",{\"title\":\"t\",\"url\":\"") +
               std::string("https://mp.weixin.qq.com/s/id") + std::to_string(i) + "\"}";
  }
  records += "]}";
  const LinkSource from_records = ReadLinkSource(records);
  EXPECT_EQ(from_records.links.size(), most);
  EXPECT_EQ(from_records.links_left_out, 7u);
  // Records past the bound held a link: they are no records without one.
  EXPECT_EQ(from_records.items_without_link, 0u);
  // A merge: the two already there gain the title they lacked, the rest are left out.
  std::vector<SourceLink> links = source.links;
  // The return value is the number of links left out, 9 - 2 = 7. A full list does not stop the
  // merge at once: links it already holds must still be matched, or they would be counted as left
  // out and their titles lost.
  EXPECT_EQ(MergeSourceLinks(&links, more), 7u);
  EXPECT_EQ(links.size(), most);
  // Entry most - 1 was in `more` and took its title; most - 3 lies just before the first link of
  // `more` and must stay untouched.
  EXPECT_EQ(links[most - 1].title, "t");
  EXPECT_EQ(links[most - 3].title, "");
}

TEST(LinkSourcesTest, MergedFeedsListEachArticleOnceInOrder) {
  const std::string kLinkB = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=2650000002&idx=2&sn=bb22";
  std::vector<SourceLink> links = {{kA2, "", 0}, {kLinkB, "B", 5}};
  // Two addresses are the same article even when one has an extra scene parameter, so the first
  // entry is matched and not added again; its address stays the one already in the list. The 0
  // expected is the number left out.
  EXPECT_EQ(MergeSourceLinks(&links, {{kA2 + "&scene=1", "A", 7}, {"https://mp.weixin.qq.com/s/new", "", 0},
                                      {kLinkB, "other", 9}}),
            0u);
  ASSERT_EQ(links.size(), 3u);
  // Empty fields are filled one by one from the later mention: title "" becomes "A" and date 0
  // becomes 7. The second entry already had "B" and 5, so "other" and 9 are ignored.
  EXPECT_EQ(links[0].url, kA2);
  EXPECT_EQ(links[0].title, "A");  // what the first mention lacked
  EXPECT_EQ(links[0].date, 7);
  EXPECT_EQ(links[1].title, "B");  // what it had stays
  EXPECT_EQ(links[1].date, 5);
  EXPECT_EQ(links[2].url, "https://mp.weixin.qq.com/s/new");
}

// Tags that never close stop at the next '<': what follows is read as
// usual, and no scan runs to the end of the text for each of them.
TEST(LinkSourcesTest, UnclosedTagsEndAtTheNextOpening) {
  const std::string kLinkB = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=2650000002&idx=2&sn=bb22";
  // In the page row the one entry without a link is the whole tag to the foreign host; the open
  // "<a" pieces count for nothing. The real link there has a capital tag name, a tab before its
  // attribute and no quotes around the value. In the last row only the second address is counted,
  // since the overlong tag is passed over entirely.
  const struct {
    const char* what;
    std::string text;
    SourceKind kind;
    std::vector<std::string> links;
    std::size_t without_link;
  } cases[] = {
      {"a page: open <a tags before a whole one", "<html><a <a x <a href='https://example.org/1'>1</a>" +
                                                      std::string("<A\tHREF=") + kLinkB + ">B</a>",
       SourceKind::kHtml, {kLinkB}, 1},
      {"atom: an open <link before the entry's own",
       "<feed><entry><title>A</title><link <link rel=\"alternate\" href=\"" + kA2 + "\"/></entry></feed>",
       SourceKind::kAtom, {kA2}, 0},
      {"rss: an open <title before the item's",
       "<rss><item><title <title>T</title><link>" + kA2 + "</link></item></rss>", SourceKind::kRss, {kA2}, 0},
      {"a tag longer than the bound is no tag",
       "<html><a href=\"https://example.org/" + std::string(settings::kMostTagBytes, 'x') + "\">x</a>" +
           "<a href=\"https://example.org/2\">2</a>",
       SourceKind::kHtml, {}, 1},
  };
  // The kind is checked as well, because broken tags near the start of a text must not change
  // which format it is taken for.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LinkSource source = ReadLinkSource(c.text);
    EXPECT_EQ(source.kind, c.kind);
    std::vector<std::string> urls;
    for (const SourceLink& link : source.links) urls.push_back(link.url);
    EXPECT_EQ(urls, c.links);
    EXPECT_EQ(source.items_without_link, c.without_link);
  }
  // The RSS item's title is the whole one, not the open tag's.
  EXPECT_EQ(ReadLinkSource(cases[2].text).links.at(0).title, "T");
}

// An OPML list gives its feeds' addresses, each once, and nothing else: no
// file, no article link of its own.
TEST(LinkSourcesTest, OpmlGivesItsFeeds) {
  // The outlines cover nesting, single quotes, a tab and a newline between attributes, and an
  // attribute name in capitals. "&amp;" is undone in the address, and http stays http here. The
  // local path is dropped, the repeated address is merged, and neither counts as left out; the
  // page address in htmlUrl does not become a link.
  const LinkSource source = ReadLinkSource(
      "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><head><title>订阅</title></head><body>\n"
      "<outline text=\"号\"><outline type=\"rss\" text=\"A\" xmlUrl=\"https://rss.example/a.xml?x=1&amp;y=2\" "
      "htmlUrl=\"" + kA2 + "\"/>\n"
      "<outline\ttype='rss'\nXMLURL='http://rss.example/b.json'/><outline xmlUrl=\"/etc/passwd\"/>"
      "<outline xmlUrl=\"https://rss.example/a.xml?x=1&amp;y=2\"/><outline text=\"no feed\"/></outline>"
      "</body></opml>");
  EXPECT_EQ(source.kind, SourceKind::kOpml);
  EXPECT_EQ(source.feeds, (std::vector<std::string>{"https://rss.example/a.xml?x=1&y=2", "http://rss.example/b.json"}));
  EXPECT_TRUE(source.links.empty());
  EXPECT_EQ(source.feeds_left_out, 0u);
  // A list of more feeds than are read: the first ones, the rest counted (each once).
  std::string many = "<opml><body>";
  // Numbers the feeds from 0 to the bound + 2, so exactly three lie past it.
  for (std::size_t i = 0; i < settings::kMostListedFeeds + 3; ++i) {
    many += "<outline xmlUrl=\"https://rss.example/" + std::to_string(i) + "\"/>";
  }
  // Repeats one feed that was kept and one that was left out. The count must stay 3, which means
  // addresses past the bound have to be remembered too and not merely counted as they pass.
  many += "<outline xmlUrl=\"https://rss.example/0\"/><outline xmlUrl=\"https://rss.example/" +
          std::to_string(settings::kMostListedFeeds + 1) + "\"/></body></opml>";
  const LinkSource listed = ReadLinkSource(many);
  ASSERT_EQ(listed.feeds.size(), settings::kMostListedFeeds);
  EXPECT_EQ(listed.feeds.back(), "https://rss.example/" + std::to_string(settings::kMostListedFeeds - 1));
  EXPECT_EQ(listed.feeds_left_out, 3u);
}

// Items that hold no article link are counted with the hosts they link to
// (a feed service's own pages), a few hosts named.
TEST(LinkSourcesTest, ItemsWithoutArticleNameTheirHosts) {
  // Hosts are compared without regard to case: "rss.example" twice and "RSS.example" once make 3
  // under the lower-case name.
  std::string rss = "<rss><channel>";
  for (const char* host : {"rss.example", "RSS.example", "other.example", "rss.example", "c.example", "d.example"}) {
    rss += "<item><title>x</title><link>https://" + std::string(host) + "/p/1</link></item>";
  }
  rss += "<item><title>none</title></item><item><link>" + kA2 + "</link></item></channel></rss>";
  const LinkSource source = ReadLinkSource(rss);
  EXPECT_EQ(source.links.size(), 1u);
  // Six items with foreign links plus the one with no link at all. That last one counts here but
  // adds no host, so the host counts need not sum to this number.
  EXPECT_EQ(source.items_without_link, 7u);
  // "d.example" is the fourth host and goes unnamed, though its item is still among the seven
  // above.
  EXPECT_EQ(source.item_hosts, (std::vector<std::pair<std::string, std::size_t>>{
                                   {"rss.example", 3}, {"other.example", 1}, {"c.example", 1}}));
  // The list of hosts above is written out for a bound of 3. Whoever changes the setting is told
  // here that the expectation has to change with it.
  ASSERT_EQ(settings::kMostNamedHosts, 3u);
}

// A CSV row of a great many fields still gives the link at its end.
TEST(LinkSourcesTest, AWideCsvRowKeepsItsLastLink) {
  // The second column, the one headed as the link, is empty in this row; the address is in field
  // 100,002, far past the header's two. It is found all the same, while the title still comes from
  // its own column.
  const LinkSource source = ReadLinkSource("标题,链接\nA," + std::string(100000, ',') + kA2 + "\n");
  EXPECT_EQ(source.kind, SourceKind::kCsv);
  ASSERT_EQ(source.links.size(), 1u);
  EXPECT_EQ(source.links[0].url, kA2);
  EXPECT_EQ(source.links[0].title, "A");
}

// A plain list keeps the first few lines that are no link, and counts them all.
TEST(LinkSourcesTest, APlainListNamesAFewStrayLinesAndCountsThemAll) {
  std::string text = kA2 + "\n";
  for (int i = 0; i < 40; ++i) text += "\x1b[2J stray " + std::to_string(i) + "\n";
  const LinkSource source = ReadLinkSource(text);
  EXPECT_EQ(source.kind, SourceKind::kPlain);
  EXPECT_EQ(source.links.size(), 1u);
  // Only the first few lines are stored while the count goes on to 40, so memory stays bounded for
  // a long file of junk. This needs settings::kNamedSkippedLines to be between 1 and 40.
  EXPECT_EQ(source.rejected.size(), settings::kNamedSkippedLines);
  EXPECT_EQ(source.rejected_count, 40u);
  EXPECT_EQ(source.rejected.front().first, 2u);
  EXPECT_EQ(source.rejected.back().second, "\x1b[2J stray " + std::to_string(settings::kNamedSkippedLines - 1));
}

}  // namespace
}  // namespace work
