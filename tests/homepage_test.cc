/*
 * Checks how a homepage link is read, how its list addresses are built, how one JSON list answer
 * becomes articles, and how the paging loop joins these steps. Item and Answer build the JSON that
 * the last two tests feed in. The paging test replaces the network with two callbacks: one returns
 * the page that names the columns, the other looks up list answers by their exact address. Both
 * append to one request log, so the test can check how many requests were made as well as what was
 * found.
 */
#include "listing/homepage.h"

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "recording_status.h"

namespace work {
namespace {

using nlohmann::json;

const HomepageLink kLink{"QUJD==", "7", {{"sn", "ab12"}, {"scene", "18"}}};

// The link is deliberately raw, with http, "&amp;" and a "#rd" fragment, so that the tests can see
// it normalized.
json Item(int mid, int idx, const std::string& title, bool with_time = true) {
  json item = {{"title", title},
               {"link", "http://mp.weixin.qq.com/s?__biz=QUJD==&amp;mid=" + std::to_string(mid) + "&amp;idx=" +
                            std::to_string(idx) + "&amp;sn=s" + std::to_string(mid) + "#rd"},
               {"cover", "https://mmbiz.qpic.cn/c" + std::to_string(mid)},
               {"digest", "摘要" + title},
               {"appmsgid", mid},
               {"itemidx", idx}};
  // Derived from mid so that each item's date is predictable: mid 11 gives 1700000011. Without the
  // field the article's Date is expected to be 0.
  if (with_time) item["sendtime"] = 1700000000 + mid;
  return item;
}

std::string Answer(json list, bool more) {
  return json{{"base_resp", {{"ret", 0}}}, {"appmsg_list", list}, {"has_more", more ? 1 : 0}}.dump();
}

// The input mixes "&amp;" with plain "&". key, uin and pass_ticket must be gone from both built
// addresses, while sn and scene stay in their order.
TEST(HomepageLinkTest, KeepsTheLinksOwnParametersButNoSession) {
  HomepageLink link;
  ASSERT_TRUE(ReadHomepageLink(
      "https://mp.weixin.qq.com/mp/homepage?__biz=QUJD==&amp;hid=7&sn=ab12&key=SECRETKEY&uin=U&pass_ticket=P&scene=18"
      "#wechat_redirect",
      &link));
  EXPECT_EQ(HomepageListAddress(link, "2", 30),
            "https://mp.weixin.qq.com/mp/homepage?__biz=QUJD==&hid=7&cid=2&begin=30&count=30&action=appmsg_list&f=json"
            "&sn=ab12&scene=18");
  EXPECT_EQ(HomepageAddress(link), "https://mp.weixin.qq.com/mp/homepage?__biz=QUJD==&hid=7&sn=ab12&scene=18");
  // Without hid the link is rejected.
  EXPECT_FALSE(ReadHomepageLink("https://mp.weixin.qq.com/mp/homepage?__biz=QUJD==&sn=1", &link));
}

TEST(HomepageColumnsTest, ThePageNamesItsColumnsColumnZeroFirst) {
  // Either quote style counts, a repeated id is listed once, and the order is that of appearance,
  // not numeric.
  EXPECT_EQ(HomepageColumns("<li data-cid=\"3\">A</li><li data-cid='1'>B</li><a href=\"?cid=3\">"),
            (std::vector<std::string>{"0", "3", "1"}));
  EXPECT_EQ(HomepageColumns("<html>no columns</html>"), (std::vector<std::string>{"0"}));
}

TEST(ReadHomepagePageTest, ItemsRefusalsAndMissingTimes) {
  const HomepagePage page = ReadHomepagePage(
      Answer({Item(11, 1, "一"), Item(12, 2, "二", false), json{{"title", "无链接"}}}, true), kLink);
  ASSERT_TRUE(page.result.ok()) << page.result.reason;
  EXPECT_TRUE(page.more);
  // The item without a link still counts here, though it yields no article: 3 items, 2 articles.
  EXPECT_EQ(page.item_count, 3u);
  ASSERT_EQ(page.articles.size(), 2u);
  EXPECT_EQ(page.articles[0].Url, "https://mp.weixin.qq.com/s?__biz=QUJD==&mid=11&idx=1&sn=s11");
  EXPECT_EQ(page.articles[0].Date, 1700000011);
  EXPECT_EQ(page.articles[0].Cover, "https://mmbiz.qpic.cn/c11");
  EXPECT_EQ(page.articles[0].Digest, "摘要一");
  EXPECT_EQ(page.articles[1].Date, 0);

  const struct {
    std::string body;
    std::string problem_part;
  } refusals[] = {
      {R"({"base_resp":{"ret":5}})", "没有这样的主页"},
      {R"({"base_resp":{"ret":"200013","errmsg":"freq"}})", "ret=200013，freq"},
      {"<html>", "无法解析"},
  };
  for (const auto& r : refusals) {
    const HomepagePage refused = ReadHomepagePage(r.body, kLink);
    EXPECT_EQ(refused.result.kind, Status::Kind::kUnreadable);
    EXPECT_NE(refused.result.reason.find(r.problem_part), std::string::npos) << refused.result.reason;
  }
}

// Two columns: cid 0 in two pages, cid 4 repeating one article of cid 0.
TEST(PageThroughHomepageTest, EveryColumnPagedWithAPauseBeforeEachListRequest) {
  // A wrong offset or column finds no key and gets the 404 below. The second page of cid 0 starts
  // at 2 because the first held two items.
  std::map<std::string, std::string> answers = {
      {HomepageListAddress(kLink, "0", 0), Answer({Item(1, 1, "a"), Item(1, 2, "b")}, true)},
      {HomepageListAddress(kLink, "0", 2), Answer({Item(2, 1, "c")}, false)},
      {HomepageListAddress(kLink, "4", 0), Answer({Item(1, 2, "b"), Item(3, 1, "d")}, false)},
  };
  std::vector<std::string> asked;
  int pauses = 0;
  const auto get_page = [&](const std::string& address) {
    asked.push_back(address);
    return platform::HttpResponse{{}, 200, "<div data-cid=\"4\"></div>", {}, ""};
  };
  const auto post_list = [&](const std::string& address) {
    asked.push_back(address);
    const auto it = answers.find(address);
    return it == answers.end() ? platform::HttpResponse{{work::Status::Kind::kHttpStatus, "unknown"}, 404, "", {}, ""}
                               : platform::HttpResponse{{}, 200, it->second, {}, ""};
  };
  Options options;
  EventRecorder status;
  HomepageResult result = PageThroughHomepage(kLink, options, status, get_page, post_list, [&] { ++pauses; });
  EXPECT_TRUE(result.result.ok()) << result.result.reason;
  EXPECT_EQ(result.end, HomepageEnd::kComplete);
  // Five items arrive and b comes twice, leaving a, b, c, d. Since a and b share mid 1 and differ
  // in idx, mid alone can't identify an article.
  ASSERT_EQ(result.articles.size(), 4u);
  EXPECT_EQ(result.articles[3].title.listed(), "d");
  // One page request plus three lists; only the lists are preceded by a pause.
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(status.Events(), (std::vector<std::string>{"collected 2", "collected 3", "collected 4",
                                                       "homepage ended 2 columns 4"}));

  options.Number = 3;
  asked.clear();
  result = PageThroughHomepage(kLink, options, status, get_page, post_list, [] {});
  EXPECT_TRUE(result.result.ok()) << result.result.reason;
  EXPECT_EQ(result.end, HomepageEnd::kNumberDone);
  EXPECT_EQ(result.articles.size(), 3u);
  // The third article comes with the second list, so column 4 is never asked for: one page and two
  // lists.
  EXPECT_EQ(asked.size(), 3u);

  // A refusal ends the paging with what was found so far.
  answers[HomepageListAddress(kLink, "4", 0)] = R"({"base_resp":{"ret":5}})";
  // Lifts the cap of 3, which would otherwise end the run before the refused column is reached.
  options.Number = -1;
  result = PageThroughHomepage(kLink, options, status, get_page, post_list, [] {});
  EXPECT_EQ(result.result.kind, Status::Kind::kUnreadable);
  EXPECT_EQ(result.articles.size(), 3u);
  // The same recorder has served all three runs, so only its last two entries are compared.
  const std::vector<std::string> events = status.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "failed homepage stopped: " + result.result.reason);
  EXPECT_EQ(events.back(), "homepage ended 2 columns 3");
}

}  // namespace
}  // namespace work
