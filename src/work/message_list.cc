/*
 * Collects an account's articles by paging through the platform's history list. For each page,
 * PageThrough calls fetch, ReadListPage checks the outer JSON document, and ConvertMessages parses
 * the second JSON document that sits as text inside general_msg_list and appends its articles. The
 * page's next_offset and can_msg_continue then decide where and whether to go on. parse plugs real
 * requests and waits into that loop. A page that fails ends the loop, but the articles gathered
 * before it are still returned.
 */
#include "work/message_list.h"

#include <cmath>
#include <limits>

#include "platform/clock.h"
#include "platform/console.h"
#include "work/json_reading.h"
#include "work/platform_request.h"
#include "work/text.h"

namespace work {

namespace {

using json = nlohmann::json;

constexpr int kPagePauseSeconds = 2;
// The one ret value for which PlatformRefusal asks for a fresh link; other values get the advice
// to retry later.
constexpr int kSessionExpired = -3;

// Drops the fraction toward zero (20.9 gives 20, -3.7 gives -3) and clamps before the cast,
// because casting an out-of-range double to an integer is undefined.
template <typename Integer>
Integer TruncateToInteger(double value) {
  const double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
  // Needs >= rather than >: as a double the 64-bit maximum rounds up to 2^63, which no longer fits
  // the integer.
  if (truncated >= static_cast<double>(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(truncated);
}

// Points into `node`, so the result lives no longer than the node does. A member whose value is
// JSON null still gives a non-null pointer; callers that care must test for it.
const json* Member(const json& node, const char* key) {
  if (!node.is_object()) return nullptr;
  const auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// A member of another type counts as absent, so callers need only one null test.
const std::string* TextMember(const json& node, const char* key) {
  const json* member = Member(node, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

// Appends one article (main or sub) when it is whole and passes the tests.
void ConvertArticle(const json& item, std::int64_t date, const MainConf& conf, std::vector<Article>* articleList) {
  const std::string* content_url = TextMember(item, "content_url");
  const std::string* title = TextMember(item, "title");
  if (content_url == nullptr || title == nullptr) return;
  Article article;
  article.Date = date;
  article.Url = RewriteContentUrl(*content_url);
  article.Name = *title;
  // Measured after the rewrite: "&amp;" has five bytes but has become "&" here, so it is dropped
  // just like an empty address.
  if (article.Url.size() <= 4) return;
  const json* copyright = Member(item, "copyright_stat");
  std::int64_t copyright_stat;
  if (copyright == nullptr || !ReadInteger(*copyright, &copyright_stat)) return;
  if (conf.Original && copyright_stat != 11) return;
  articleList->push_back(std::move(article));
}

// Appends the main article, then the subs in their order, all with the message's one date. The
// message is skipped whole unless its time and its sub list are usable; an empty sub list is fine,
// an absent one is not.
void ConvertItem(const json& item, const MainConf& conf, std::vector<Article>* articleList) {
  const json* comm_msg_info = Member(item, "comm_msg_info");
  if (comm_msg_info == nullptr || !comm_msg_info->is_object()) return;
  const json* ext = Member(item, "app_msg_ext_info");
  if (ext == nullptr || ext->is_null()) return;
  const json* subs = Member(*ext, "multi_app_msg_item_list");
  if (subs == nullptr || !subs->is_array()) return;
  const json* datetime = Member(*comm_msg_info, "datetime");
  std::int64_t date;
  if (datetime == nullptr || !ReadInteger(*datetime, &date)) return;
  ConvertArticle(*ext, date, conf, articleList);
  for (const json& sub : *subs) ConvertArticle(sub, date, conf, articleList);
}

// ret stays 0 in the text when the member is absent or no number, since ReadInteger then leaves it
// untouched.
std::string PlatformRefusal(const json& body) {
  std::int64_t ret = 0;
  const json* ret_node = Member(body, "ret");
  if (ret_node != nullptr) ReadInteger(*ret_node, &ret);
  const std::string* errmsg = TextMember(body, "errmsg");
  std::string said = errmsg != nullptr && !errmsg->empty() ? *errmsg : "没有说明";
  if (ret == kSessionExpired) {
    return "登录信息已过期（平台返回：" + said + "），请在微信中重新打开公众号的历史消息页面，复制新的链接后重试";
  }
  return "平台拒绝了请求（ret=" + std::to_string(ret) + "，" + said + "），可能是访问过于频繁，请稍后重试";
}

}  // namespace

std::string RewriteContentUrl(std::string_view content_url) {
  std::string url = ReplaceAll(content_url, "&amp;", "&");
  // Goes down to http first so that the last step cannot turn an existing "https" into "httpss".
  // Both steps act on the whole string, including addresses inside query parameters.
  url = ReplaceAll(url, "https", "http");
  return ReplaceAll(url, "http", "https");
}

ListPage ReadListPage(std::string_view body) {
  ListPage page;
  // Without exceptions a malformed body becomes a discarded value. That is no object, so each
  // Member call below gives null and the last message is chosen.
  const json document = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  const json* next_offset = Member(document, "next_offset");
  const json* can_continue = Member(document, "can_msg_continue");
  const std::string* messages = TextMember(document, "general_msg_list");
  if (next_offset != nullptr && next_offset->is_number() && can_continue != nullptr && can_continue->is_number() &&
      messages != nullptr) {
    page.ok = true;
    page.next_offset = TruncateToInteger<SignedWord>(next_offset->get<double>());
    page.can_msg_continue = TruncateToInteger<std::int64_t>(can_continue->get<double>());
    page.general_msg_list = *messages;
    return page;
  }
  // Reached only when the list members are not all there with the right types, so a ret next to a
  // complete list is no refusal.
  if (Member(document, "ret") != nullptr) {
    page.problem = PlatformRefusal(document);
  } else {
    page.problem = "平台返回的内容不是文章列表，可能是链接已失效或网络被拦截，请重新获取链接后重试";
  }
  return page;
}

// False means only that the text does not begin with a JSON value. A valid document without a list
// array adds nothing and still counts as success.
bool ConvertMessages(std::string_view general_msg_list, const MainConf& conf, std::vector<Article>* articleList) {
  const json document = ReadFirstJsonValue(general_msg_list);
  if (document.is_discarded()) return false;
  const json* list = Member(document, "list");
  if (list == nullptr || !list->is_array()) return true;
  for (const json& item : *list) ConvertItem(item, conf, articleList);
  return true;
}

std::vector<Article> PageThrough(const MainConf& conf, const PageFetch& fetch, const std::function<void()>& pause) {
  SignedWord offset = conf.Offset;
  // Starts at 1 so the first page is requested; after that only an answer of exactly 1 continues.
  std::int64_t can_msg_continue = 1;
  std::vector<Article> articleList;
  // The limit is tested between pages, so the result can exceed conf.Number: with 3 wanted and ten
  // on a page, ten come back. A negative Number means no limit and must be tested before the cast
  // to unsigned.
  while (can_msg_continue == 1 &&
         (conf.Number < 0 || articleList.size() < static_cast<std::size_t>(conf.Number))) {
    const platform::HttpResponse response = fetch(offset);
    if (!response.ok) {
      platform::Print("\n获取文章列表失败：" + response.error + "，已停止收集\n");
      break;
    }
    const ListPage page = ReadListPage(response.body);
    if (!page.ok) {
      platform::Print("\n获取文章列表失败：" + page.problem + "\n");
      break;
    }
    // A broken message document would lose its page's articles without a
    // word; stopping keeps the offset at that page, so -off retries it.
    if (!ConvertMessages(page.general_msg_list, conf, &articleList)) {
      platform::Print("\n获取文章列表失败：平台返回的消息列表无法解析（偏移量" + std::to_string(offset) +
                      "），已停止收集，请稍后重试\n");
      break;
    }
    // Moves on only once the page is converted, so after any break above the closing hint names
    // the page that failed.
    offset = page.next_offset;
    can_msg_continue = page.can_msg_continue;
    platform::Print("正在收集文章，已收集" + std::to_string(articleList.size()) + "篇，偏移量" +
                    std::to_string(offset) + "\r");
    pause();
  }
  platform::Print("\n收集完毕,在命令行中添加 -off " + std::to_string(offset) +
                  " 可以从（接近）当前位置处继续下载\n\n");
  return articleList;
}

std::vector<Article> parse(const std::string& baseUrl, const MainConf& conf) {
  return PageThrough(
      conf,
      [&](SignedWord offset) {
        // The offset is appended as it is, so baseUrl must end exactly where the offset's value
        // belongs.
        const std::string address = baseUrl + std::to_string(offset);
        platform::HttpResponse response = platform::HttpGet(address, PlatformHeaders());
        if (!response.ok) response.error = DescribeFailure(response, address);
        return response;
      },
      [] { platform::PauseSeconds(kPagePauseSeconds); });
}

}  // namespace work
