/*
 * Checks which article a saved HTML page is taken for. Sample pages go through
 * IdentityOfSavedPage, and the resulting identity is then read field by field, compared with a
 * wanted article by SavedPageIsArticle, or turned back into an address by OwnAddressOf. The
 * samples are constants shared by the tests, so no test depends on another having run.
 */
#include "folder/saved_page.h"

#include <gtest/gtest.h>

#include <string>

#include "base/address.h"

namespace work {
namespace {

constexpr const char* kBiz = "MzA5NzQ0";
// Leaves the fourth member empty, so the id rests on account, mid and idx. The short-link rows
// below do the reverse: three empty strings and the link in fourth place.
ArticleId Id(std::string mid, std::string idx) { return {kBiz, std::move(mid), std::move(idx), ""}; }

// Pages in the shapes saved pages have: the scripts of older and of today's
// pages, our account-name link, the page's msg_link, and links to other
// articles of the account in the body.
const std::string kOlderPage =
    "<html><head></head><body><script>\n"
    "    var biz = \"MzA5NzQ0\"||\"\";\n"
    "    var sn = \"5a1b\" || \"\"|| \"\";\n"
    "    var mid = \"2650\" || \"\"|| \"\";\n"
    "    var idx = \"2\" || \"\" || \"\";\n"
    "</script><a href=\"https://mp.weixin.qq.com/s?__biz=MzA5NzQ0&amp;mid=2650&amp;idx=2&amp;sn=5a1b\" "
    "id=\"js_name\">号</a>"
    "<p><a href=\"https://mp.weixin.qq.com/s?__biz=MzA5NzQ0&amp;mid=2650&amp;idx=1&amp;sn=77\">往期</a></p>"
    "</body></html>";
// The body link comes before the script and carries mid 9, idx 1, so taking the first ids found
// would give the wrong article. Each script value is the last alternative of its || chain, behind
// empty ones.
const std::string kTodaysPage =
    "<html><body><div id=\"js_content\"><a href=\"https://mp.weixin.qq.com/s?__biz=MzA5NzQ0&amp;mid=9&amp;"
    "idx=1&amp;sn=99\">往期</a></div><script>\n"
    "    window.idx = '' || '' || '3';\n"
    "    window.biz = '' || 'MzA5NzQ0';\n"
    "    window.mid = '' || '' || '2651';\n"
    "    window.sn = '' || '' || 'c0ffee';\n"
    "</script></body></html>";
// No separate id variables here: the ids have to come out of the address, with &amp; decoded
// first. The sn must stop before the fragment, giving "beef" and not "beef#rd".
const std::string kMessageLinkOnly =
    "<html><script>var msg_link = \"http://mp.weixin.qq.com/s?__biz=MzA5NzQ0&amp;mid=2652&amp;idx=1&amp;"
    "sn=beef#rd\";</script></html>";
// Both alternatives of mid are empty, which must count as no mid, so the js_name link is what
// identifies this page.
const std::string kShortLinked =
    "<html><a href=\"https://mp.weixin.qq.com/s/AbCdEf\" id=\"js_name\">号</a>"
    "<script>var mid = \"\" || \"\";</script></html>";
const std::string kNoIdentity = "<html><body><p>saved by hand</p></body></html>";

TEST(SavedPageTest, APageIsTheArticleItsOwnIdentitySays) {
  struct Case {
    const char* name;
    const std::string* page;
    ArticleId id;
    std::string sn;
    bool is_it;
  };
  // The account decides as much as the numbers do: mid 2650 and idx 2 under "MzOther" is no match.
  // For a short link, a page linking to a different one is refused, while a page with no such link
  // is accepted, since nothing in it contradicts the wanted article.
  const Case cases[] = {
      {"older page, its own mid and idx", &kOlderPage, Id("2650", "2"), "5a1b", true},
      {"older page, a sibling of the same message", &kOlderPage, Id("2650", "1"), "77", false},
      {"older page, the same ids of another account", &kOlderPage, {"MzOther", "2650", "2", ""}, "", false},
      {"today's page, its own ids after a body link to another article", &kTodaysPage, Id("2651", "3"), "c0ffee",
       true},
      {"today's page, the article its body links to", &kTodaysPage, Id("9", "1"), "99", false},
      {"a page known by its msg_link", &kMessageLinkOnly, Id("2652", "1"), "beef", true},
      {"a page known by its msg_link, another idx", &kMessageLinkOnly, Id("2652", "2"), "", false},
      {"a page without any identity", &kNoIdentity, Id("2650", "2"), "5a1b", false},
      {"a short link, the page linking to it", &kShortLinked, {"", "", "", "https://mp.weixin.qq.com/s/AbCdEf"}, "",
       true},
      {"a short link, the page linking to another", &kShortLinked, {"", "", "", "https://mp.weixin.qq.com/s/Other"},
       "", false},
      {"a short link, a page without a link to it", &kTodaysPage, {"", "", "", "https://mp.weixin.qq.com/s/AbCdEf"},
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SavedPageIsArticle(IdentityOfSavedPage(*c.page), c.id, c.sn), c.is_it);
  }
}

TEST(SavedPageTest, ThePageShowsWhoItIs) {
  const SavedPageIdentity older = IdentityOfSavedPage(kOlderPage);
  EXPECT_EQ(older.biz, kBiz);
  EXPECT_EQ(older.mid, "2650");
  EXPECT_EQ(older.idx, "2");
  EXPECT_EQ(older.sn, "5a1b");
  // Comes from the js_name link with idx 2, not from the body link with idx 1.
  EXPECT_EQ(older.linked, Id("2650", "2"));
  const SavedPageIdentity todays = IdentityOfSavedPage(kTodaysPage);
  EXPECT_EQ(todays.mid, "2651");
  EXPECT_EQ(todays.idx, "3");
  EXPECT_EQ(todays.sn, "c0ffee");
  // This page does link to an article, but from its body and without the js_name id, so that link
  // must not count as the page's own.
  EXPECT_TRUE(todays.linked.empty());
  // Only the sn: the page is known by it.
  const SavedPageIdentity by_sn = IdentityOfSavedPage("<script>var sn = \"abc\";</script>");
  // The page shows no account, mid or idx, so the ids asked for can be neither confirmed nor
  // denied and the sn alone decides.
  EXPECT_TRUE(SavedPageIsArticle(by_sn, Id("1", "1"), "abc"));
  EXPECT_FALSE(SavedPageIsArticle(by_sn, Id("1", "1"), "abd"));
  // Without an sn on the wanted side there is nothing left to compare, and that has to mean no
  // match.
  EXPECT_FALSE(SavedPageIsArticle(by_sn, Id("1", "1"), ""));
}

// A page read through a short link, without a long address of its own (no
// og:url), is known by the ids its scripts show: the same identity as the
// long link an account run saved it by.
TEST(SavedPageTest, APageWithoutItsLongAddressIsKnownByItsOwnIds) {
  struct Case {
    const char* name;
    std::string page;
    std::string long_link;  // the article it is; "" for none known
    std::string sn;
  };
  // The first row's link has sn "other" while the page has "5a1b", and the ids must still be
  // equal: the sn is no part of the id and is checked apart.
  const Case cases[] = {
      {"older page", kOlderPage, "https://mp.weixin.qq.com/s?__biz=MzA5NzQ0&mid=2650&idx=2&sn=other", "5a1b"},
      {"today's page", kTodaysPage, "https://mp.weixin.qq.com/s?__biz=MzA5NzQ0&mid=2651&idx=3", "c0ffee"},
      {"only its msg_link", kMessageLinkOnly, "http://mp.weixin.qq.com/s?__biz=MzA5NzQ0&mid=2652&idx=1", "beef"},
      {"no account", "<script>var mid = \"7\";var idx = \"1\";</script>", "", ""},
      {"no position", "<script>var biz = \"MzA5NzQ0\";var mid = \"7\";</script>", "", ""},
      {"a page of no article", kNoIdentity, "", ""},
      // Whatever a script holds stays one value: it adds no parameter of its own.
      {"a value with query text",
       "<script>var biz = \"MzA5NzQ0\";var mid = \"7&idx=9\";var idx = \"1\";var sn = \"a#b\";</script>",
       "https://mp.weixin.qq.com/s?__biz=MzA5NzQ0&mid=7%26idx%3D9&idx=1", "a#b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string own = OwnAddressOf(IdentityOfSavedPage(c.page));
    // An address needs account, mid and idx together; if one is missing the result is empty, not a
    // partial link.
    if (c.long_link.empty()) {
      EXPECT_EQ(own, "");
      continue;
    }
    EXPECT_EQ(IdOfAddress(own), IdOfAddress(c.long_link)) << own;
    EXPECT_EQ(QueryValue(own, "sn").value_or(""), c.sn) << own;
  }
}

}  // namespace
}  // namespace work
