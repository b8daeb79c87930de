/*
 * Pins down how a listing answer becomes articles: addresses are rewritten, a message document is
 * converted, a list page is read, and pages are followed one after another. The helpers build
 * answers in the platform's shape, where the message list is a JSON document held as a string
 * inside another one. The paging tests hand PageThrough a fetch function and a pause function, so
 * they run without network or waiting, and then compare the articles, the requested offsets and
 * the recorded events. Event texts are compared word for word and in order, so a change of wording
 * or sequence in the reports fails here too.
 */
#include "listing/account_list.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "recording_status.h"

namespace work {
namespace {

using nlohmann::json;

// The rewrite reaches further than the scheme at the front: a percent-encoded http inside the
// query becomes https as well, while an address already on https must not turn into httpss. A lone
// "&amp;" and the empty text show that no well-formed address is required.
TEST(RewriteContentUrlTest, UnescapesAndMakesEveryAddressHttps) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://mp.weixin.qq.com/s?__biz=B&amp;mid=1&amp;idx=2#rd", "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=2#rd"},
      {"https://mp.weixin.qq.com/s?a=1", "https://mp.weixin.qq.com/s?a=1"},
      {"http://x/?u=http%3A%2F%2F&v=https://y", "https://x/?u=https%3A%2F%2F&v=https://y"},
      {"&amp;", "&"},
      {"http", "https"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RewriteContentUrl(in), out) << in;
}

json Article(const std::string& title, const std::string& url, json copyright) {
  return {{"title", title}, {"content_url", url}, {"copyright_stat", copyright}};
}

// The sub-articles are stored inside the main article's object, as the converter expects them. The
// key is therefore present even for an empty list, and a test that needs it absent has to build
// its message by hand.
json Message(json datetime, json main, json subs) {
  main["multi_app_msg_item_list"] = subs;
  return {{"comm_msg_info", {{"datetime", datetime}, {"type", 49}}}, {"app_msg_ext_info", main}};
}

// Reduces the result to title and time, in the order the converter produced them. The converter's
// return value is not looked at, so a document it refuses shows up here as an empty list.
std::vector<std::pair<std::string, std::int64_t>> Converted(const json& document, bool original) {
  Options options;
  options.Original = original;
  std::vector<work::Article> articles;
  ConvertMessages(document.dump(), options, &articles);
  std::vector<std::pair<std::string, std::int64_t>> names;
  for (const auto& a : articles) {
    // The listing carries no comment id, so the field has to stay empty for each converted
    // article.
    EXPECT_TRUE(a.Comment_id.empty());
    names.emplace_back(a.title.listed(), a.Date);
  }
  return names;
}

TEST(ConvertMessagesTest, MainBeforeSubsWithTheMessageTime) {
  // The message at 300 shows that a main article without an address is dropped while its
  // sub-articles are still read. Of those, the one whose whole address is "&amp;" is dropped too.
  const json document = {{"list", json::array({
      Message(100, Article("主", "http://h/s?a=1&amp;b=2", 11),
              json::array({Article("副一", "http://h/s?c=3", 0), Article("副二", "http://h/s?d=4", 11)})),
      {{"comm_msg_info", {{"datetime", 200}}}},  // a text message: no article
      {{"comm_msg_info", {{"datetime", 250}}}, {"app_msg_ext_info", nullptr}},
      Message(300, Article("空地址", "", 11),
              json::array({Article("A &amp; B", "http://h/s?e=5", 11), Article("短", "&amp;", 11)})),
  })}};
  using V = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(Converted(document, true), (V{{"主", 100}, {"副二", 100}, {"A &amp; B", 300}}));
  EXPECT_EQ(Converted(document, false), (V{{"主", 100}, {"副一", 100}, {"副二", 100}, {"A &amp; B", 300}}));
}

TEST(ConvertMessagesTest, AddressIsRewrittenAndNothingMerged) {
  // Main and sub-article are identical in title and address, and both must survive: conversion is
  // not the place where duplicates are removed.
  const json twice = Message(1, Article("T", "http://h/s?a=1&amp;b=2", 11), json::array({Article("T", "http://h/s?a=1&amp;b=2", 11)}));
  Options options;
  std::vector<work::Article> articles;
  ConvertMessages(json{{"list", {twice}}}.dump(), options, &articles);
  ASSERT_EQ(articles.size(), 2u);
  EXPECT_EQ(articles[0].Url, "https://h/s?a=1&b=2");
  EXPECT_EQ(articles[1].Url, "https://h/s?a=1&b=2");
}

TEST(ConvertMessagesTest, NumbersReadFromTheirText) {
  // Built as text: a fraction, an exponent and a huge integer must reach the reader as written.
  const std::string document = R"({"list":[
    {"comm_msg_info":{"datetime":1.5},"app_msg_ext_info":{"title":"分数时间","content_url":"http://h/1","copyright_stat":11,"multi_app_msg_item_list":[]}},
    {"comm_msg_info":{"datetime":99999999999999999999},"app_msg_ext_info":{"title":"大时间","content_url":"http://h/2","copyright_stat":11,"multi_app_msg_item_list":[]}},
    {"comm_msg_info":{"datetime":5},"app_msg_ext_info":{"title":"指数版权","content_url":"http://h/3","copyright_stat":1.1e1,"multi_app_msg_item_list":[]}},
    {"comm_msg_info":{"datetime":6},"app_msg_ext_info":{"title":"引号版权","content_url":"http://h/4","copyright_stat":"11","multi_app_msg_item_list":[]}}
  ]} and whatever follows is ignored)";
  using V = std::vector<std::pair<std::string, std::int64_t>>;
  Options options;
  std::vector<work::Article> articles;
  ConvertMessages(document, options, &articles);
  V got;
  for (const auto& a : articles) got.emplace_back(a.title.listed(), a.Date);
  // A fraction as datetime reads as 0, and 99999999999999999999 is clamped to the largest signed
  // 64-bit value. The other two are filtered out: 1.1e1 equals 11 in value, but its exponent form
  // does not count as the integer 11, and "11" is a string.
  EXPECT_EQ(got, (V{{"分数时间", 0}, {"大时间", INT64_MAX}}));
  options.Original = false;
  articles.clear();
  ConvertMessages(document, options, &articles);
  ASSERT_EQ(articles.size(), 3u) << "a copyright_stat in quotes is not a number";
  EXPECT_EQ(articles[2].title.listed(), "指数版权");
}

TEST(ConvertMessagesTest, MalformedItemsAreSkippedNotFatal) {
  // Each item breaks one expectation: no object, no comm_msg_info, a datetime that is text, no
  // sub-article list, a title that is a number. The last message still yields 好的, because a bad
  // main article or a bad neighbour in the list does not cost the sound sub-articles.
  const json document = {{"list", json::array({
      "not an object",
      {{"app_msg_ext_info", Article("无时间信息", "http://h/1", 11)}},
      Message("not a number", Article("时间是文本", "http://h/2", 11), json::array()),
      {{"comm_msg_info", {{"datetime", 1}}}, {"app_msg_ext_info", Article("无子列表", "http://h/3", 11)}},
      Message(2, {{"title", 5}, {"content_url", "http://h/4"}, {"copyright_stat", 11}},
              json::array({7, Article("好的", "http://h/5", 11), {{"title", "无地址"}, {"copyright_stat", 11}}})),
  })}};
  EXPECT_EQ(Converted(document, true), (std::vector<std::pair<std::string, std::int64_t>>{{"好的", 2}}));
  EXPECT_TRUE(Converted(json{{"nolist", 1}}, true).empty());
  // Here "list" is an object instead of an array, which counts as having no messages.
  EXPECT_TRUE(Converted(json{{"list", {{"k", 1}}}}, true).empty());
  Options options;
  std::vector<work::Article> articles;
  // The return value tells unreadable text from a readable document without messages: text that is
  // no JSON or breaks off midway gives false, while "{}" gives true and adds nothing.
  EXPECT_FALSE(ConvertMessages("not json", options, &articles));
  EXPECT_FALSE(ConvertMessages("{\"list\":[", options, &articles));
  EXPECT_TRUE(ConvertMessages("{}", options, &articles));
  EXPECT_TRUE(articles.empty());
}

TEST(ReadListPageTest, NumbersTruncatedAndRefusalsExplained) {
  ListPage page = ReadListPage(R"({"ret":0,"next_offset":20.9,"can_msg_continue":1,"general_msg_list":"{}"})");
  EXPECT_TRUE(page.result.ok());
  EXPECT_EQ(page.next_offset, 20);
  EXPECT_EQ(page.can_msg_continue, 1);
  // Truncation goes toward zero, so -3.7 becomes -3 and not -4, and 0.5 becomes 0, which means no
  // further page. This differs from datetime, where a fraction reads as 0 altogether.
  page = ReadListPage(R"({"next_offset":-3.7,"can_msg_continue":0.5,"general_msg_list":""})");
  EXPECT_EQ(page.next_offset, -3);
  EXPECT_EQ(page.can_msg_continue, 0);
  page = ReadListPage(R"({"ret":-3,"errmsg":"no session","cookie_count":0})");
  EXPECT_EQ(page.result.kind, Status::Kind::kUnreadable);
  // The reason has to carry both the explanation for the user and the platform's own errmsg.
  EXPECT_NE(page.result.reason.find("登录信息已过期"), std::string::npos);
  EXPECT_NE(page.result.reason.find("no session"), std::string::npos);
  page = ReadListPage(R"({"ret":-6,"errmsg":"操作频繁，请稍后再试"})");
  EXPECT_EQ(page.result.kind, Status::Kind::kUnreadable);
  EXPECT_NE(page.result.reason.find("操作频繁，请稍后再试"), std::string::npos);
  // Besides text that is no JSON object, two well-formed answers are refused for their types: an
  // offset in quotes, and a message list given as an object instead of a string holding JSON.
  for (const char* bad : {"<html></html>", "", R"({"next_offset":"10","can_msg_continue":1,"general_msg_list":""})",
                          R"({"next_offset":10,"can_msg_continue":1,"general_msg_list":{}})", "[1]"}) {
    EXPECT_EQ(ReadListPage(bad).result.kind, Status::Kind::kUnreadable) << bad;
  }
}

// A platform of `pages` pages of ten original articles each.
struct FakeList {
  int pages;
  std::vector<SignedWord> requested;
  int pauses = 0;

  platform::HttpResponse Fetch(SignedWord offset) {
    requested.push_back(offset);
    json list = json::array();
    for (int i = 0; i < 10; ++i) {
      list.push_back(Message(1000 + offset + i, Article("t" + std::to_string(offset + i), "http://h/s?x", 11), json::array()));
    }
    // Counts requests rather than offsets, so a run that starts at 20 also gets the full number of
    // pages. The request was recorded above, which makes the answer to the last one say 0.
    const bool more = static_cast<int>(requested.size()) < pages;
    platform::HttpResponse response;
    // The list is dumped to text first and that text is placed in the outer object, which is then
    // dumped again.
    response.body = json{{"ret", 0}, {"can_msg_continue", more ? 1 : 0}, {"next_offset", offset + 10},
                         {"general_msg_list", json{{"list", list}}.dump()}}.dump();
    return response;
  }
};

using Events = std::vector<std::string>;

std::vector<work::Article> Collected(FakeList& fake, SignedWord number, SignedWord offset, Events* events) {
  Options options;
  options.Number = number;
  options.Offset = offset;
  EventRecorder status;
  // The fake is captured by reference, so its requested offsets and its pause count can be checked
  // after the call.
  auto articles = PageThrough(options, status, [&](SignedWord o) { return fake.Fetch(o); }, [&] { ++fake.pauses; });
  *events = status.Events();
  return articles;
}

TEST(PageThroughTest, NumberZeroFetchesNothing) {
  FakeList fake{3, {}};
  Events events;
  EXPECT_TRUE(Collected(fake, 0, 20, &events).empty());
  EXPECT_TRUE(fake.requested.empty());
  // The end is still reported, with the starting offset 20, although nothing was requested.
  EXPECT_EQ(events, Events{"account ended at 20"});
}

TEST(PageThroughTest, StopsOnlyBetweenPages) {
  FakeList fake{3, {}};
  Events events;
  // The wanted number is compared between pages: asking for 3 yields the whole first page of ten,
  // and no second request follows.
  EXPECT_EQ(Collected(fake, 3, 0, &events).size(), 10u);
  EXPECT_EQ(fake.requested, std::vector<SignedWord>{0});
  EXPECT_EQ(fake.pauses, 1);
  EXPECT_EQ(events, (Events{"collected 10 offset 10", "account ended at 10"}));
}

TEST(PageThroughTest, NegativeNumberPagesUntilThePlatformStops) {
  FakeList fake{3, {}};
  Events events;
  // A negative number sets no limit. Starting at 20, the three pages lead to 30, 40 and 50, and
  // paging ends because the third answer says there is no more.
  const auto articles = Collected(fake, -1, 20, &events);
  EXPECT_EQ(articles.size(), 30u);
  EXPECT_EQ(fake.requested, (std::vector<SignedWord>{20, 30, 40}));
  EXPECT_EQ(fake.pauses, 3) << "the last page is followed by a pause too";
  EXPECT_EQ(articles.front().title.listed(), "t20");
  EXPECT_EQ(articles.back().title.listed(), "t49");
  EXPECT_EQ(events, (Events{"collected 10 offset 30", "collected 20 offset 40", "collected 30 offset 50",
                            "account ended at 50"}));
}

TEST(PageThroughTest, ARefusalEndsPagingAndKeepsWhatWasCollected) {
  int calls = 0;
  FakeList fake{5, {}};
  Options options;
  EventRecorder status;
  const auto articles = PageThrough(
      options, status,
      [&](SignedWord offset) {
        // The first page succeeds and the second request gets the refusal, so there is something
        // collected that must not be lost.
        if (++calls == 2) {
          platform::HttpResponse expired;
          expired.body = R"({"ret":-3,"errmsg":"no session","cookie_count":0})";
          return expired;
        }
        return fake.Fetch(offset);
      },
      [] {});
  const Events events = status.Events();
  EXPECT_EQ(articles.size(), 10u);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "collected 10 offset 10");
  EXPECT_EQ(events[1].rfind("failed account: ", 0), 0u) << events[1];
  EXPECT_NE(events[1].find("登录信息已过期"), std::string::npos) << events[1];
  // The reported end is the offset whose request was refused, so a later run can resume there
  // without a gap.
  EXPECT_EQ(events[2], "account ended at 10");
}

TEST(PageThroughTest, AFailedRequestEndsPaging) {
  Options options;
  EventRecorder status;
  const auto articles = PageThrough(
      options, status,
      [](SignedWord) {
        platform::HttpResponse none;
        none.result = {work::Status::Kind::kNetwork, "无法连接到服务器"};
        return none;
      },
      [] {});
  EXPECT_TRUE(articles.empty());
  EXPECT_EQ(status.Events(), (Events{"failed account stopped: 无法连接到服务器", "account ended at 0"}));
}

// A list page whose fetch is given by the test.
std::vector<work::Article> PagedThrough(const std::function<platform::HttpResponse(SignedWord)>& fetch,
                                        Events* events) {
  Options options;
  options.Original = false;
  EventRecorder status;
  auto articles = PageThrough(options, status, fetch, [] {});
  *events = status.Events();
  return articles;
}

platform::HttpResponse Answered(std::string body) {
  platform::HttpResponse response;
  response.body = std::move(body);
  return response;
}

// Unlike FakeList, this lets a test choose the next offset and the continue flag freely, including
// combinations that contradict each other.
std::string ListBody(SignedWord next_offset, int more, const std::vector<std::string>& titles) {
  json list = json::array();
  for (const std::string& title : titles) list.push_back(Message(1, Article(title, "http://h/s?x", 11), json::array()));
  return json{{"ret", 0}, {"can_msg_continue", more}, {"next_offset", next_offset},
              {"general_msg_list", json{{"list", list}}.dump()}}.dump();
}

std::vector<std::string> Names(const std::vector<work::Article>& articles) {
  std::vector<std::string> names;
  for (const auto& a : articles) names.push_back(a.title.listed());
  return names;
}

TEST(PageThroughTest, AnOffsetThatDoesNotAdvanceEndsPagingAndKeepsThePage) {
  // The second request is made at offset 10, so these stand for an offset that repeats, one that
  // goes back and one below zero. Following any of them would read the same pages again.
  for (const SignedWord stuck : {SignedWord{10}, SignedWord{3}, SignedWord{-5}}) {
    std::vector<SignedWord> requested;
    Events events;
    const auto articles = PagedThrough(
        [&](SignedWord offset) {
          requested.push_back(offset);
          // Bounded, so a missing guard fails the test instead of hanging it.
          if (requested.size() > 5) return Answered(ListBody(0, 0, {}));
          return Answered(offset == 0 ? ListBody(10, 1, {"甲"}) : ListBody(stuck, 1, {"乙"}));
        },
        &events);
    EXPECT_EQ(requested, (std::vector<SignedWord>{0, 10})) << stuck;
    EXPECT_EQ(Names(articles), (std::vector<std::string>{"甲", "乙"})) << stuck;
    // The second page is reported through the stuck event, which gives the returned offset, the
    // current one and the total of 2, in place of a second "collected" event.
    EXPECT_EQ(events, (Events{"collected 1 offset 10", "offset stuck " + std::to_string(stuck) + " at 10 with 2",
                              "account ended at 10"}))
        << stuck;
  }
}

TEST(PageThroughTest, ALastPageMayRepeatItsOffset) {
  Events events;
  // The answer to offset 0 names 0 again but also says there is no more. Since nothing would be
  // requested after it, this must not be reported as stuck.
  const auto articles = PagedThrough([](SignedWord) { return Answered(ListBody(0, 0, {"甲"})); }, &events);
  EXPECT_EQ(articles.size(), 1u);
  EXPECT_EQ(events, (Events{"collected 1 offset 0", "account ended at 0"}));
}

TEST(PageThroughTest, InvalidUtf8CostsOnlyItsOwnCharacters) {
  // Raw FF FE in a title, inside the inner document, inside the outer one.
  std::string first = ListBody(10, 1, {"前BAD", "同页"});
  // The bytes are put in after the JSON was dumped, because the library's dump throws on strings
  // that are not valid UTF-8.
  first.replace(first.find("BAD"), 3, "\xFF\xFE");
  std::vector<SignedWord> requested;
  Events events;
  const auto articles = PagedThrough(
      [&](SignedWord offset) {
        requested.push_back(offset);
        return Answered(offset == 0 ? first : ListBody(20, 0, {"下一页"}));
      },
      &events);
  EXPECT_EQ(requested, (std::vector<SignedWord>{0, 10}));
  // Each of the two stray bytes becomes one U+FFFD. The rest of the title, the other article on
  // the page and the next page are unaffected.
  EXPECT_EQ(Names(articles), (std::vector<std::string>{"前\xEF\xBF\xBD\xEF\xBF\xBD", "同页", "下一页"}));
  EXPECT_EQ(events, (Events{"collected 2 offset 10", "collected 3 offset 20", "account ended at 20"}));
}

TEST(RepairUtf8Test, IllFormedPartsBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  // The number of replacements is the point: a sequence cut short, such as E6 96, gives one for
  // the whole part, while bytes that cannot begin or continue a valid character give one each. The
  // second input is split before "b" because the hex escape would otherwise take that letter as a
  // further digit.
  const std::pair<std::string, std::string> cases[] = {
      {"plain 文字 \xF0\x9F\x98\x80", "plain 文字 \xF0\x9F\x98\x80"},
      {"a\xFF\xFE" "b", "a" + r + r + "b"},
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},         // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xE6\x96x", r + "x"},                // cut short: one replacement for the part
      {"\xE6\x96", r},
      {"\x80", r},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RepairUtf8(in), out) << in;
}

TEST(PageThroughTest, AnEmptyAnswerSaysTheListIsNotServed) {
  Events events;
  const auto articles = PagedThrough(
      [](SignedWord) {
        return Answered(R"({"ret":0,"errmsg":"ok","msg_count":0,"can_msg_continue":0,"home_page_list":[]})");
      },
      &events);
  EXPECT_TRUE(articles.empty());
  // This text is the only event: neither a failure nor an account end is reported along with it.
  EXPECT_EQ(events,
            (Events{"list empty: 平台没有返回这个链接的文章列表（该接口可能已对此链接关闭）。单篇文章链接和合集链接仍可下载。"
            "仍可使用的办法：合集链接（在文章底部的合集名称上打开，复制链接）、公众号主页链接（公众号菜单中的主页，链接含 "
            "mp/homepage），或用 -f 指定 RSS/Atom 订阅地址、导出的 JSON/CSV 列表、保存的网页或链接列表文件"}))
      << "a closed list tells no -off to resume from";
  const ListPage page = ReadListPage(R"({"ret":0,"errmsg":"ok","msg_count":0,"can_msg_continue":0,"home_page_list":[]})");
  EXPECT_EQ(page.result.kind, Status::Kind::kEmpty);
  // A refusal has no message list either, but its ret other than 0 keeps it from being taken for
  // an empty answer.
  EXPECT_EQ(ReadListPage(R"({"ret":-3,"errmsg":"no session"})").result.kind, Status::Kind::kUnreadable);
}

}  // namespace
}  // namespace work
