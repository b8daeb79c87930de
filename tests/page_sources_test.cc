#include "wechat/page_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace work {
namespace {

// Our own small pages in the shapes of today's article pages: the head's own
// addresses, the script that names the account, the album tag and script
// values, the body with its links, the related-article list in script.
constexpr const char* kBiz = "MzA5NzAxNjkxMw==";
constexpr const char* kOwn = "https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&mid=2650000016&idx=1&sn=aa";

std::string Page(const std::string& head, const std::string& body, const std::string& scripts) {
  return "<html><head>\n"
         "<meta property=\"og:url\" content=\"https://mp.weixin.qq.com/s/OwnShortId_1\" />\n" +
         head +
         "</head><body>\n<script>var biz = \"MzA5NzAxNjkxMw==\" || \"\";\n"
         "var msg_link = \"http://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&amp;mid=2650000016&amp;idx=1&amp;sn=aa#rd\";"
         "</script>\n<div class=\"rich_media_content \" id=\"js_content\">" +
         body + "</div>\n<script>" + scripts +
         "\nreturn '争议 <a href=\"https://mp.weixin.qq.com/s/PlatformBanner1\">了解更多</a>';</script></body></html>";
}

struct Case {
  const char* name;
  std::string page;
  std::vector<std::string> articles;
  std::vector<std::string> albums;  // album ids, of kBiz
  std::vector<std::string> homepages;  // hids, of kBiz
  std::size_t other_accounts;
};

const std::string kLongA = "https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&mid=2650000015&idx=1&sn=bb";
const std::string kLongB = "https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&mid=2650000014&idx=2&sn=cc";
const std::string kLongC =
    "https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&mid=2650000013&idx=1&sn=dd&chksm=e1e2";

std::vector<Case> Cases() {
  return {
      {"no sources at all", Page("", "<p>正文</p>", ""), {}, {}, {}, 0},
      {"an href with &amp;, #rd",
       Page("", "<a href=\"https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&amp;mid=2650000015&amp;idx=1&amp;sn=bb#rd\">x</a>", ""),
       {kLongA}, {}, {}, 0},
      {"&amp;amp; in a related list, scene=21 and #wechat_redirect",
       Page("", "", "url: 'https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&amp;amp;mid=2650000014&amp;amp;idx=2"
                    "&amp;amp;sn=cc&amp;amp;scene=21#wechat_redirect',"),
       {kLongB}, {}, {}, 0},
      {"\\x26amp; in the script copy of the body, chksm kept",
       Page("", "", "content_noencode: JsDecode('\\x3ca href=\\x22https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw=="
                    "\\x26amp;mid=2650000013\\x26amp;idx=1\\x26amp;sn=dd\\x26amp;chksm=e1e2\\x26amp;scene=21"
                    "#wechat_redirect\\x22\\x3e'),"),
       {kLongC}, {}, {}, 0},
      {"a plain & and a percent-written __biz are the same account",
       Page("", "<a href=\"http://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw%3D%3D&mid=2650000015&idx=1&sn=bb\">x</a>", ""),
       {kLongA}, {}, {}, 0},
      {"a JSON-escaped link with \\/",
       Page("", "", "var list = {\"u\":\"https:\\/\\/mp.weixin.qq.com\\/s?__biz=MzA5NzAxNjkxMw==&mid=2650000015&idx=1&sn=bb\"};"),
       {kLongA}, {}, {}, 0},
      {"short links in the body, in markup and in script; not the platform's own",
       Page("", "<a href=\"https://mp.weixin.qq.com/s/Abc-12_xyZ\">x</a>",
            "content_noencode: JsDecode('\\x3ca href=\\x22https://mp.weixin.qq.com/s/Second_Short-9\\x22\\x3e'),\n"
            "link: JsDecode('https://mp.weixin.qq.com/s/OwnShortId_1'),"),
       {"https://mp.weixin.qq.com/s/Abc-12_xyZ", "https://mp.weixin.qq.com/s/Second_Short-9"}, {}, {}, 0},
      {"the page's own addresses and a link seen twice are left out",
       Page("", "<a href=\"" + std::string(kOwn) + "\">self</a><a href=\"" + kLongA + "\">a</a>",
            "url: '" + kLongA + "#wechat_redirect'"),
       {kLongA}, {}, {}, 0},
      {"other accounts are counted once each, not kept",
       Page("", "<a href=\"https://mp.weixin.qq.com/s?__biz=MzI0MDAwMDAwMQ==&amp;mid=2247480001&amp;idx=1&amp;sn=0f\">o</a>"
                "<a href=\"https://mp.weixin.qq.com/s?__biz=MzI0MDAwMDAwMQ==&amp;mid=2247480001&amp;idx=1&amp;sn=0f#rd\">o</a>"
                "<a href=\"https://mp.weixin.qq.com/s?__biz=MzI0MDAwMDAwMg==&amp;mid=2247480002&amp;idx=1\">p</a>",
            "data-id=\\x22MzI0MDAwMDAwMQ==\\x22"),
       {}, {}, {}, 2},
      {"a template link in script is no link",
       Page("", "", "var u = `https://mp.weixin.qq.com/s?__biz=${window.biz}&mid=${window.mid}&idx=${window.idx}`;"),
       {}, {}, {}, 0},
      {"an album by its link and by its script values, once",
       Page("", "",
            "albumLink: 'https://mp.weixin.qq.com/mp/appmsgalbum?__biz=MzA5NzAxNjkxMw==&amp;action=getalbum&amp;"
            "album_id=3120000000000000017#wechat_redirect',\n"
            "album_id: JsDecode('3120000000000000017'),\nalbum_id: '3120000000000000099',"),
       {}, {"3120000000000000017", "3120000000000000099"}, {}, 0},
      {"an album of another account is not kept",
       Page("", "<a href=\"https://mp.weixin.qq.com/mp/appmsgalbum?__biz=MzI0MDAwMDAwMQ==&amp;action=getalbum&amp;"
                "album_id=555#wechat_redirect\">x</a>", ""),
       {}, {}, {}, 0},
      {"a homepage link",
       Page("", "<a href=\"https://mp.weixin.qq.com/mp/homepage?__biz=MzA5NzAxNjkxMw==&amp;hid=2&amp;sn=ee&amp;scene=18\">主页</a>", ""),
       {}, {}, {"2"}, 0},
  };
}

TEST(PageSources, ReadsEveryFormOnOurPages) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const PageSources found = ReadPageSources(c.page, kOwn);
    EXPECT_EQ(found.biz, kBiz);
    EXPECT_EQ(found.articles, c.articles);
    std::vector<std::string> albums;
    for (const AlbumSource& album : found.albums) {
      EXPECT_EQ(album.biz, kBiz);
      albums.push_back(album.album_id);
    }
    EXPECT_EQ(albums, c.albums);
    std::vector<std::string> hids;
    for (const HomepageSource& homepage : found.homepages) hids.push_back(homepage.hid);
    EXPECT_EQ(hids, c.homepages);
    EXPECT_EQ(found.other_accounts.size(), c.other_accounts);
  }
}

TEST(PageSources, ThePageTellsItsOwnAddresses) {
  const std::string page = Page("", "", "var mid = \"2650000016\" || \"\" || \"\";\nvar idx = \"1\" || \"\";\n"
                                        "window.idx = '' || '' || '3';");
  const PageSources found = ReadPageSources(page, "https://mp.weixin.qq.com/s/Fetched_As_This");
  EXPECT_EQ(found.own, (std::vector<std::string>{"MzA5NzAxNjkxMw==|2650000016|1", "s/Fetched_As_This",
                                                 "s/OwnShortId_1"}));
  // Without the script's numbers: the address and the head's links.
  const PageSources plain = ReadPageSources(Page("", "", ""), kOwn);
  EXPECT_EQ(plain.own, (std::vector<std::string>{"MzA5NzAxNjkxMw==|2650000016|1", "s/OwnShortId_1"}));
}

TEST(PageSources, TheAccountComesFromTheAddressWhenThePageDoesNotSayIt) {
  const std::string page = "<div id=\"js_content\"><a href=\"" + kLongA + "\">a</a></div>";
  EXPECT_EQ(ReadPageSources(page, kOwn).articles, std::vector<std::string>{kLongA});
  // A short address names no account, and the page none either: long links
  // cannot be told apart from other accounts' and none is kept.
  const PageSources unknown = ReadPageSources(page, "https://mp.weixin.qq.com/s/OwnShortId_1");
  EXPECT_TRUE(unknown.biz.empty());
  EXPECT_TRUE(unknown.articles.empty());
  EXPECT_EQ(unknown.other_accounts, std::vector<std::string>{"MzA5NzAxNjkxMw==|2650000015|1"});
}

TEST(PageSources, CanonicalAddressAndKey) {
  struct Row {
    const char* link;
    const char* address;
    const char* key;
  };
  const Row rows[] = {
      {"http://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&amp;mid=26&amp;idx=1&amp;sn=bb&amp;scene=21#wechat_redirect",
       "https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&mid=26&idx=1&sn=bb", "MzA5NzAxNjkxMw==|26|1"},
      {"https://mp.weixin.qq.com/s/Abc-12_xyZ?scene=1#rd", "https://mp.weixin.qq.com/s/Abc-12_xyZ", "s/Abc-12_xyZ"},
      {"https://mp.weixin.qq.com/mp/appmsgalbum?__biz=Mz==&action=getalbum&album_id=1", "", ""},
      {"https://evil.example/mp.weixin.qq.com/s?__biz=Mz==&mid=1&idx=1", "", ""},
      {"https://notmp.weixin.qq.com/s/abc", "", ""},
      // Values that would say more than themselves once decoded: the link is
      // no link (biz), or loses the value (sn, chksm).
      {"https://mp.weixin.qq.com/s?__biz=Mz%26mid%3D9&mid=1&idx=1", "", ""},
      {"https://mp.weixin.qq.com/s?__biz=Mz==&mid=1&idx=1&sn=a%23b&chksm=c%20d",
       "https://mp.weixin.qq.com/s?__biz=Mz==&mid=1&idx=1", "Mz==|1|1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.link);
    EXPECT_EQ(CanonicalArticleAddress(row.link), row.address);
    EXPECT_EQ(ArticleLinkKey(row.link), row.key);
  }
}

}  // namespace
}  // namespace work
