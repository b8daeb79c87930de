#include "listing/album.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "recording_status.h"

namespace work {
namespace {

using nlohmann::json;

// An item as the platform writes one: every number as text, and fields we
// do not read.
json Item(const std::string& msgid, const std::string& itemidx, const std::string& title) {
  return {{"cover_img_1_1", "https://img.example/cover/300"},
          {"cover_theme_color", {{"r", "1"}, {"g", "2"}, {"b", "3"}}},
          {"create_time", "17000" + msgid.substr(msgid.size() - 5)},
          {"is_pay_subscribe", "0"},
          {"itemidx", itemidx},
          {"key", "999_" + msgid + "_" + itemidx},
          {"msgid", msgid},
          {"pos_num", "7"},
          {"title", title},
          {"url", "http://mp.weixin.qq.com/s?__biz=QUJD==&mid=" + msgid + "&idx=" + itemidx + "&sn=ab12#rd"},
          {"user_read_status", "0"}};
}

json Answer(json list, const std::string& continue_flag, json base_info = json::object()) {
  json answer = {{"base_resp", {{"exportkey_token", ""}, {"ret", 0}}},
                 {"getalbum_resp",
                  {{"base_info", base_info}, {"continue_flag", continue_flag}, {"reverse_continue_flag", "1"}}}};
  if (!list.is_null()) answer["getalbum_resp"]["article_list"] = list;
  return answer;
}

TEST(ReadAlbumPageTest, ArrayOfItemsWithTheAlbumFacts) {
  const json info = {{"title", "短篇集"}, {"nickname", "某某号"}, {"article_count", "42"}, {"is_first_screen", "1"}};
  const AlbumPage page =
      ReadAlbumPage(Answer({Item("2200000101", "1", "第一篇"), Item("2200000101", "2", "第二篇")}, "1", info).dump());
  ASSERT_TRUE(page.result.ok()) << page.result.reason;
  EXPECT_TRUE(page.more);
  EXPECT_TRUE(page.has_list);
  EXPECT_EQ(page.title, "短篇集");
  EXPECT_EQ(page.nickname, "某某号");
  EXPECT_EQ(page.article_count, 42);
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].article.title.listed(), "第一篇");
  EXPECT_EQ(page.items[0].article.Url, "https://mp.weixin.qq.com/s?__biz=QUJD==&mid=2200000101&idx=1&sn=ab12");
  EXPECT_EQ(page.items[0].article.Date, 1700000101);
  EXPECT_TRUE(page.items[0].article.Comment_id.empty());
  EXPECT_EQ(page.items[1].cursor, (AlbumCursor{"2200000101", "2"}));
}

TEST(ReadAlbumPageTest, ShapesOfTheList) {
  struct Case {
    const char* what;
    json answer;
    std::vector<std::string> titles;
    bool more;
    bool has_list;
  };
  json as_numbers = Item("2200000105", "1", "数字");
  as_numbers["msgid"] = 2200000105;
  as_numbers["itemidx"] = 1;
  as_numbers["create_time"] = 1700000105;
  json no_time = Item("2200000106", "1", "无时间");
  no_time.erase("create_time");
  const Case cases[] = {
      {"one item left comes as the object itself", Answer(Item("2200000102", "1", "独一"), "0"), {"独一"}, false, true},
      {"nothing left: no list at all", Answer(nullptr, "0"), {}, false, false},
      {"an empty list", Answer(json::array(), "0"), {}, false, true},
      {"numbers as numbers", Answer(json::array({as_numbers}), "1"), {"数字"}, true, true},
      {"continue_flag as a number", [] { json a = Answer(json::array({Item("2200000103", "1", "甲")}), "");
                                          a["getalbum_resp"]["continue_flag"] = 1;
                                          return a; }(),
       {"甲"}, true, true},
      {"items without title or url skipped, no time kept as 0",
       Answer({json{{"title", "无地址"}}, json{{"url", "http://h/s?x"}}, 5, no_time}, "1"), {"无时间"}, true, true},
      {"a list of another type is no list", [] { json a = Answer(nullptr, "1");
                                                 a["getalbum_resp"]["article_list"] = "none";
                                                 return a; }(),
       {}, true, false},
  };
  for (const Case& c : cases) {
    const AlbumPage page = ReadAlbumPage(c.answer.dump());
    ASSERT_TRUE(page.result.ok()) << c.what;
    std::vector<std::string> titles;
    for (const AlbumItem& item : page.items) titles.push_back(item.article.title.listed());
    EXPECT_EQ(titles, c.titles) << c.what;
    EXPECT_EQ(page.more, c.more) << c.what;
    EXPECT_EQ(page.has_list, c.has_list) << c.what;
    EXPECT_EQ(page.article_count, -1) << c.what;
  }
  const AlbumPage numbers = ReadAlbumPage(Answer(json::array({as_numbers}), "1").dump());
  EXPECT_EQ(numbers.items[0].cursor, (AlbumCursor{"2200000105", "1"}));
  EXPECT_EQ(numbers.items[0].article.Date, 1700000105);
}

TEST(ReadAlbumPageTest, TheCursorIsTheLastItemsEvenWhenItIsNotRead) {
  json unread = Item("2200000102", "2", "");
  unread.erase("url");
  const AlbumPage page = ReadAlbumPage(Answer({Item("2200000101", "1", "甲"), unread}, "1").dump());
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.last, (AlbumCursor{"2200000102", "2"}));
  json no_id = Item("2200000103", "1", "乙");
  no_id["msgid"] = "";
  EXPECT_EQ(ReadAlbumPage(Answer({Item("2200000101", "1", "甲"), no_id}, "1").dump()).last, AlbumCursor{});
}

TEST(ReadAlbumPageTest, RefusalsAndOtherTextAreExplained) {
  struct Case {
    std::string body;
    const char* says;
  };
  const Case cases[] = {
      {R"({"base_resp":{"ret":10004,"errmsg":"invalid album"}})", "合集不存在或已被删除（ret=10004）"},
      {R"({"base_resp":{"ret":"10004"}})", "合集不存在或已被删除（ret=10004）"},
      {R"({"base_resp":{"ret":-6,"errmsg":"freq"},"getalbum_resp":{}})", "ret=-6，freq"},
      {R"({"base_resp":{"ret":"-3"}})", "ret=-3，没有说明"},
      {"<html><body>请在微信客户端打开链接</body></html>", "不是合集文章列表（无法解析）"},
      {"", "不是合集文章列表（无法解析）"},
      {"[1,2]", "不是合集文章列表（无法解析）"},
      {R"({"base_resp":{"ret":0}})", "不是合集文章列表，可能是链接有误"},
  };
  for (const Case& c : cases) {
    const AlbumPage page = ReadAlbumPage(c.body);
    EXPECT_EQ(page.result.kind, Status::Kind::kUnreadable) << c.body;
    EXPECT_NE(page.result.reason.find(c.says), std::string::npos) << c.body << " → " << page.result.reason;
  }
}

TEST(ReadAlbumPageTest, InvalidUtf8InATitleCostsNothingElse) {
  std::string body = Answer({Item("2200000101", "1", "BAD"), Item("2200000102", "1", "好")}, "0").dump();
  body.replace(body.find("BAD"), 3, "A\xFF\xFE");
  const AlbumPage page = ReadAlbumPage(body);
  ASSERT_TRUE(page.result.ok()) << page.result.reason;
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].article.title.listed(), "A\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(page.items[1].article.title.listed(), "好");
}

TEST(AlbumArticleAddressTest, HttpsWithoutFragmentOrEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://mp.weixin.qq.com/s?__biz=QUJD==&mid=1&idx=2&sn=c#rd", "https://mp.weixin.qq.com/s?__biz=QUJD==&mid=1&idx=2&sn=c"},
      {"http://mp.weixin.qq.com/s?__biz=B&amp;mid=1&amp;idx=1#rd", "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1"},
      {"https://mp.weixin.qq.com/s/AbC", "https://mp.weixin.qq.com/s/AbC"},
      {"http://h/s?u=http://x", "https://h/s?u=http://x"},
      {"#rd", ""},
      {"http:/eixin.qq.com/s?__biz=B", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AlbumArticleAddress(in), out) << in;
}

TEST(AlbumLinkTest, RecognisedAndRead) {
  struct Case {
    const char* url;
    bool album;
    const char* biz;
    const char* album_id;
  };
  const Case cases[] = {
      {"https://mp.weixin.qq.com/mp/appmsgalbum?__biz=QUJDRA==&action=getalbum&album_id=1234567890123456789"
       "&scene=173&from_msgid=2200000101&from_itemidx=1&count=3&nolastread=1#wechat_redirect",
       true, "QUJDRA==", "1234567890123456789"},
      {"https://mp.weixin.qq.com/mp/appmsgalbum?action=getalbum&__biz=QUJDRA%3D%3D&album_id=77", true,
       "QUJDRA%3D%3D", "77"},
      {"https://mp.weixin.qq.com/mp/appmsgalbum?__biz=QUJD&amp;action=getalbum&amp;album_id=88#wechat_redirect", true,
       "QUJD", "88"},
      // Not albums: an account's history, articles, an album page of another action, no id.
      {"https://mp.weixin.qq.com/mp/profile_ext?action=home&__biz=QUJD==&scene=124#wechat_redirect", false, "", ""},
      {"https://mp.weixin.qq.com/s?__biz=QUJD==&mid=1&idx=1&sn=c#rd", false, "", ""},
      {"https://mp.weixin.qq.com/s/AbCdEf", false, "", ""},
      {"https://mp.weixin.qq.com/mp/appmsgalbum?action=paylist&__biz=QUJD&album_id=9", false, "QUJD", "9"},
      {"https://mp.weixin.qq.com/mp/appmsgalbum?action=getalbum&__biz=QUJD&album_id=", false, "", ""},
      {"https://mp.weixin.qq.com/mp/appmsgalbum?__biz=QUJD&action=getalbum#album_id=9", false, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAlbumLink(c.url), c.album) << c.url;
    AlbumLink link;
    const bool read = ReadAlbumLink(c.url, &link);
    EXPECT_EQ(read, c.biz[0] != '\0') << c.url;
    if (read) {
      EXPECT_EQ(link.biz, c.biz) << c.url;
      EXPECT_EQ(link.album_id, c.album_id) << c.url;
    }
  }
}

TEST(AlbumPageAddressTest, FirstAndLaterPagesWithoutAnySession) {
  const AlbumLink link{"QUJD%3D%3D", "4242"};
  EXPECT_EQ(AlbumPageAddress(link, nullptr),
            "https://mp.weixin.qq.com/mp/appmsgalbum?action=getalbum&__biz=QUJD%3D%3D&album_id=4242&count=20&f=json");
  const AlbumCursor after{"2200000150", "2"};
  EXPECT_EQ(AlbumPageAddress(link, &after),
            "https://mp.weixin.qq.com/mp/appmsgalbum?action=getalbum&__biz=QUJD%3D%3D&album_id=4242&count=20&f=json"
            "&begin_msgid=2200000150&begin_itemidx=2");
}

using Events = std::vector<std::string>;

// An album of `total` items that pages like the platform: twenty after the
// cursor in the address, one item as a bare object, none as no list.
struct FakeAlbum {
  explicit FakeAlbum(int total) : total(total) {}

  int total;
  json base_info = {{"title", "短篇集"}, {"nickname", "某某号"}, {"article_count", "45"}};
  bool more_at_end = false;  // says "1" on the last page too
  std::vector<std::string> requested;
  int pauses = 0;

  static std::string Msgid(int i) { return std::to_string(2200000100 + i / 2); }
  static std::string Itemidx(int i) { return std::to_string(1 + i % 2); }

  // Index of the first item after the address's cursor.
  int Start(const std::string& address) const {
    const std::size_t at = address.find("&begin_msgid=");
    if (at == std::string::npos) return 0;
    for (int i = 0; i < total; ++i) {
      if (address.compare(at, std::string::npos, "&begin_msgid=" + Msgid(i) + "&begin_itemidx=" + Itemidx(i)) == 0) {
        return i + 1;
      }
    }
    return total;
  }

  platform::HttpResponse Fetch(const std::string& address) {
    requested.push_back(address);
    const int start = Start(address);
    const int end = std::min(total, start + 20);
    json list = json::array();
    for (int i = start; i < end; ++i) list.push_back(Item(Msgid(i), Itemidx(i), "第" + std::to_string(i) + "篇"));
    if (list.size() == 1) list = list[0];
    if (list.empty()) list = nullptr;
    platform::HttpResponse response;
    response.body = Answer(list, end < total || more_at_end ? "1" : "0", start == 0 ? base_info : json{{"is_first_screen", "0"}}).dump();
    return response;
  }
};

struct Paged {
  AlbumResult result;
  Events events;
};

Paged PageThrough(FakeAlbum& fake, SignedWord number = -1, const AlbumStopEarly& stop_early = nullptr) {
  Options options;
  options.Number = number;
  EventRecorder status;
  Paged run;
  run.result = PageThroughAlbum(
      AlbumLink{"QUJD", "4242"}, options, status, [&](const std::string& address) { return fake.Fetch(address); },
      [&] { ++fake.pauses; }, stop_early);
  run.events = status.Events();
  return run;
}

std::vector<std::string> Names(const std::vector<Article>& articles) {
  std::vector<std::string> names;
  for (const Article& a : articles) names.push_back(a.title.listed());
  return names;
}

TEST(PageThroughAlbumTest, PagesWithTheLastItemAsCursorUntilTheLastPage) {
  FakeAlbum fake{41};  // 20 + 20 + a single item
  const Paged run = PageThrough(fake);
  EXPECT_EQ(run.result.end, AlbumEnd::kComplete);
  ASSERT_EQ(run.result.articles.size(), 41u);
  EXPECT_EQ(run.result.articles[0].title.listed(), "第0篇");
  EXPECT_EQ(run.result.articles[40].title.listed(), "第40篇");
  // Every article knows its album, told on the first page only.
  EXPECT_EQ(run.result.articles[0].Album, "短篇集");
  EXPECT_EQ(run.result.articles[40].Album, "短篇集");
  ASSERT_EQ(fake.requested.size(), 3u);
  EXPECT_EQ(fake.requested[1], AlbumPageAddress({"QUJD", "4242"}, nullptr) + "&begin_msgid=2200000109&begin_itemidx=2");
  EXPECT_EQ(fake.requested[2], AlbumPageAddress({"QUJD", "4242"}, nullptr) + "&begin_msgid=2200000119&begin_itemidx=2");
  EXPECT_EQ(fake.pauses, 2) << "a pause between pages, none after the last";
  EXPECT_EQ(run.result.title, "短篇集");
  EXPECT_EQ(run.result.nickname, "某某号");
  EXPECT_EQ(run.result.article_count, 45);
  EXPECT_EQ(run.events, (Events{"collected 20", "collected 40", "collected 41", "album ended with 41"}));
}

TEST(PageThroughAlbumTest, AnEmptyLastPageEndsPaging) {
  FakeAlbum fake{40};  // the second page says "more" but the third has nothing
  fake.more_at_end = true;
  fake.base_info["article_count"] = "40";
  const Paged run = PageThrough(fake);
  EXPECT_EQ(run.result.end, AlbumEnd::kComplete);
  EXPECT_EQ(run.result.articles.size(), 40u);
  EXPECT_EQ(fake.requested.size(), 3u);
  EXPECT_EQ(run.result.article_count, 40);
  EXPECT_EQ(run.events, (Events{"collected 20", "collected 40", "collected 40", "album ended with 40"}));
}

TEST(PageThroughAlbumTest, ACursorThatDoesNotMoveStopsAndDuplicatesAreDropped) {
  // The platform ignores the cursor: the same page again and again.
  int calls = 0;
  Options options;
  EventRecorder status;
  const AlbumResult result = PageThroughAlbum(
      AlbumLink{"QUJD", "1"}, options, status,
      [&](const std::string&) {
        ++calls;
        platform::HttpResponse response;
        // Bounded, so a missing guard fails the test instead of hanging it.
        response.body = Answer({Item("2200000101", "1", "甲"), Item("2200000101", "2", "乙"),
                                Item("2200000101", "1", "甲again")},
                               calls > 5 ? "0" : "1")
                            .dump();
        return response;
      },
      [] {});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Names(result.articles), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(result.result.kind, Status::Kind::kUnreadable);
  EXPECT_NE(result.result.reason.find("翻页没有前进"), std::string::npos);
  EXPECT_EQ(status.Events(),
            (Events{"collected 2", "collected 2", "failed album stopped: " + result.result.reason, "album ended with 2"}));
}

TEST(PageThroughAlbumTest, APageOfOnlyKnownItemsStops) {
  // Two pages that swap: each new cursor, never anything new.
  std::vector<std::string> requested;
  Options options;
  EventRecorder status;
  const AlbumResult result = PageThroughAlbum(
      AlbumLink{"QUJD", "1"}, options, status,
      [&](const std::string& address) {
        requested.push_back(address);
        const bool odd = requested.size() % 2 == 1;
        platform::HttpResponse response;
        response.body = Answer({Item(odd ? "2200000101" : "2200000102", "1", odd ? "甲" : "乙"),
                                Item(odd ? "2200000102" : "2200000101", "1", odd ? "乙" : "甲")},
                               requested.size() > 5 ? "0" : "1")
                            .dump();
        return response;
      },
      [] {});
  EXPECT_EQ(requested.size(), 2u);
  EXPECT_EQ(Names(result.articles), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(result.result.kind, Status::Kind::kUnreadable);
}

TEST(PageThroughAlbumTest, FailuresEndPagingAndKeepWhatCameBefore) {
  struct Case {
    const char* what;
    platform::HttpResponse second;
    const char* says;
    Status::Kind kind;
  };
  platform::HttpResponse refused;
  refused.body = R"({"base_resp":{"ret":10004,"errmsg":"invalid"}})";
  platform::HttpResponse html;
  html.body = "<html>验证</html>";
  platform::HttpResponse broken;
  broken.result = {work::Status::Kind::kNetwork, "传输中断，收到的内容不完整"};
  const Case cases[] = {
      {"no such album", refused, "合集不存在或已被删除（ret=10004）", Status::Kind::kUnreadable},
      {"not JSON", html, "无法解析", Status::Kind::kUnreadable},
      {"a failed request", broken, "传输中断，收到的内容不完整", Status::Kind::kNetwork},
  };
  for (const Case& c : cases) {
    FakeAlbum fake{45};
    Options options;
    EventRecorder status;
    const AlbumResult result = PageThroughAlbum(
        AlbumLink{"QUJD", "4242"}, options, status,
        [&](const std::string& address) { return fake.requested.empty() ? fake.Fetch(address) : c.second; }, [] {});
    EXPECT_EQ(result.result.kind, c.kind) << c.what;
    EXPECT_EQ(result.articles.size(), 20u) << c.what;
    EXPECT_NE(result.result.reason.find(c.says), std::string::npos) << c.what << ": " << result.result.reason;
    EXPECT_EQ(status.Events(),
              (Events{"collected 20", "failed album stopped: " + result.result.reason, "album ended with 20"}))
        << c.what;
  }
}

TEST(PageThroughAlbumTest, NumberLimitsTheArticlesAndThePages) {
  struct Case {
    SignedWord number;
    std::size_t articles;
    std::size_t pages;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {20, 20, 1}, {21, 21, 2}, {-1, 45, 3}, {100, 45, 3}};
  for (const Case& c : cases) {
    FakeAlbum fake{45};
    const Paged run = PageThrough(fake, c.number);
    EXPECT_EQ(run.result.articles.size(), c.articles) << c.number;
    EXPECT_EQ(fake.requested.size(), c.pages) << c.number;
    EXPECT_EQ(run.result.end, c.number >= 0 && c.number < 45 ? AlbumEnd::kNumberDone : AlbumEnd::kComplete)
        << c.number;
  }
  FakeAlbum fake{45};
  EXPECT_EQ(PageThrough(fake, 21).events, (Events{"collected 20", "collected 21", "album ended with 21"}));
}

TEST(PageThroughAlbumTest, StopEarlySeesEachPagesNewArticles) {
  FakeAlbum fake{45};
  std::vector<std::size_t> seen;
  const Paged run = PageThrough(fake, -1, [&](const std::vector<Article>& page) {
    seen.push_back(page.size());
    return seen.size() == 2;
  });
  EXPECT_EQ(seen, (std::vector<std::size_t>{20, 20}));
  EXPECT_EQ(run.result.articles.size(), 40u);
  EXPECT_EQ(run.result.end, AlbumEnd::kStoppedEarly);
  EXPECT_EQ(fake.requested.size(), 2u);
}

}  // namespace
}  // namespace work
