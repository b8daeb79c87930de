/*
 * Pages through an account's message list and turns the JSON of each page into articles.
 * ReadMessageList gives PageThrough a network fetch and a timed pause; PageThrough runs the loop
 * and reports to `status`. A response body passes through ReadListPage for the paging fields, then
 * ConvertMessages parses the message list, which is a second JSON document carried as a string
 * inside the first. The offset moves on after a page has been converted, so a run that breaks off
 * ends with the offset of the page it could not finish.
 */
#include "listing/account_list.h"

#include <cmath>
#include <limits>

#include "os/clock.h"
#include "base/json_reading.h"
#include "wechat/requests.h"
#include "base/text.h"

namespace work {

namespace {

using json = nlohmann::json;

constexpr int kPagePauseSeconds = 2;
constexpr int kSessionExpired = -3;

// Drops the fraction and clamps to the range of Integer: 12.9 gives 12, -3.7 gives -3, and 1e30
// gives the maximum. The bounds are tested with <= and >= because the largest 64-bit value rounds
// up to 2^63 as a double, which the cast could not represent.
template <typename Integer>
Integer TruncateToInteger(double value) {
  const double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
  if (truncated >= static_cast<double>(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(truncated);
}

// Returns a pointer into `node`, valid while `node` lives and is not changed. Anything but an
// object gives null, including the discarded value of a failed parse, so callers may look up keys
// without testing the parse first.
const json* Member(const json& node, const char* key) {
  if (!node.is_object()) return nullptr;
  const auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

const std::string* TextMember(const json& node, const char* key) {
  const json* member = Member(node, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

// Appends one article (main or sub) when it is whole and passes the tests.
void ConvertArticle(const json& item, std::int64_t date, const Options& options, std::vector<Article>* articleList) {
  const std::string* content_url = TextMember(item, "content_url");
  const std::string* title = TextMember(item, "title");
  if (content_url == nullptr || title == nullptr) return;
  Article article;
  article.Date = date;
  article.Url = RewriteContentUrl(*content_url);
  article.title = Title(*title);
  // Tested after the rewriting, so an empty or stub address drops the article here.
  if (article.Url.size() <= 4) return;
  const json* copyright = Member(item, "copyright_stat");
  std::int64_t copyright_stat;
  if (copyright == nullptr || !ReadInteger(*copyright, &copyright_stat)) return;
  if (options.Original && copyright_stat != 11) return;
  article.Original = copyright_stat == 11;
  if (const std::string* digest = TextMember(item, "digest")) article.Digest = *digest;
  if (const std::string* cover = TextMember(item, "cover")) article.Cover = RewriteContentUrl(*cover);
  articleList->push_back(std::move(article));
}

// Turns one message into its main article followed by its sub-articles, all with the message's
// date. The checks come before the first append, so a message without a readable date or without
// the sub-article array adds nothing, not even its main article. An empty array gives the main
// article alone.
void ConvertItem(const json& item, const Options& options, std::vector<Article>* articleList) {
  const json* comm_msg_info = Member(item, "comm_msg_info");
  if (comm_msg_info == nullptr || !comm_msg_info->is_object()) return;
  const json* ext = Member(item, "app_msg_ext_info");
  if (ext == nullptr || ext->is_null()) return;
  const json* subs = Member(*ext, "multi_app_msg_item_list");
  if (subs == nullptr || !subs->is_array()) return;
  const json* datetime = Member(*comm_msg_info, "datetime");
  std::int64_t date;
  if (datetime == nullptr || !ReadInteger(*datetime, &date)) return;
  ConvertArticle(*ext, date, options, articleList);
  for (const json& sub : *subs) ConvertArticle(sub, date, options, articleList);
}

// Builds the user's message from `ret` and `errmsg`. A body without `ret` is reported as 0, and an
// empty or missing `errmsg` gets a stock phrase. The value -3 selects the advice to copy a new
// link.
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

// Since 2026 the platform answers some links with a plain "ok" and an empty
// home_page_list: no general_msg_list, no next_offset.
bool IsEmptyAnswer(const json& body) {
  const json* ret = Member(body, "ret");
  std::int64_t value = -1;
  return ret != nullptr && ReadInteger(*ret, &value) && value == 0 && Member(body, "general_msg_list") == nullptr;
}

constexpr const char* kNoListText =
    "平台没有返回这个链接的文章列表（该接口可能已对此链接关闭）。单篇文章链接和合集链接仍可下载。"
    // What still works, named: the routes that need no account list.
    "仍可使用的办法：合集链接（在文章底部的合集名称上打开，复制链接）、"
    "公众号主页链接（公众号菜单中的主页，链接含 mp/homepage），"
    "或用 -f 指定 RSS/Atom 订阅地址、导出的 JSON/CSV 列表、保存的网页或链接列表文件";

// The well-formed sequence at the start of `text`: its length, or 0 when it
// is ill-formed, with `*bad` the length of its maximal ill-formed part.
std::size_t Utf8Sequence(std::string_view text, std::size_t* bad) {
  // `text` must not be empty; the loop in RepairUtf8 sees to that. The byte is read as unsigned so
  // that the range tests work for values from 0x80 up.
  const auto lead = static_cast<unsigned char>(text[0]);
  *bad = 1;
  if (lead < 0x80) return 1;
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    // Stray continuation bytes, 0xC0, 0xC1 and anything above 0xF4 cannot start a sequence, so one
    // byte is given up.
    return 0;
  }
  // `*bad` grows with each byte that fits. For E2 82 41 the 82 fits and 41 does not, so the result
  // is 0 with `*bad` 2: both bytes become one U+FFFD and reading goes on at 41, the letter A. Text
  // that ends inside a sequence is handled the same way.
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= text.size()) return 0;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
    *bad = i + 1;
  }
  return need + 1;
}

}  // namespace

// Each pass removes at least one byte, since both `good` and `bad` are 1 or more when used, so the
// loop ends. The three bytes appended for a bad part are U+FFFD in UTF-8.
std::string RepairUtf8(std::string_view text) {
  std::string repaired;
  repaired.reserve(text.size());
  while (!text.empty()) {
    std::size_t bad;
    const std::size_t good = Utf8Sequence(text, &bad);
    if (good > 0) {
      repaired.append(text.substr(0, good));
      text.remove_prefix(good);
    } else {
      repaired.append("\xEF\xBF\xBD");
      text.remove_prefix(bad);
    }
  }
  return repaired;
}

std::string RewriteContentUrl(std::string_view content_url) {
  std::string url = ReplaceAll(content_url, "&amp;", "&");
  url = ReplaceAll(url, "https", "http");
  return ReplaceAll(url, "http", "https");
}

ListPage ReadListPage(std::string_view body) {
  ListPage page;
  const std::string text = RepairUtf8(body);
  // With exceptions off, a body that is no JSON gives a discarded value. The lookups below then
  // find nothing and the last message is chosen.
  const json document = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  const json* next_offset = Member(document, "next_offset");
  const json* can_continue = Member(document, "can_msg_continue");
  const std::string* messages = TextMember(document, "general_msg_list");
  if (next_offset != nullptr && next_offset->is_number() && can_continue != nullptr && can_continue->is_number() &&
      messages != nullptr) {
    // Both numbers are read as doubles, so 10 and 10.0 are taken alike, and values out of range
    // are clamped.
    page.next_offset = TruncateToInteger<SignedWord>(next_offset->get<double>());
    page.can_msg_continue = TruncateToInteger<std::int64_t>(can_continue->get<double>());
    page.general_msg_list = *messages;
    return page;
  }
  // This test must come before the one for `ret`: an empty answer also carries `ret`, with the
  // value 0, and would otherwise be reported as a refusal.
  if (IsEmptyAnswer(document)) {
    page.result = {Status::Kind::kEmpty, std::string(kNoListText)};
  } else if (Member(document, "ret") != nullptr) {
    page.result = {Status::Kind::kUnreadable, PlatformRefusal(document)};
  } else {
    page.result = {Status::Kind::kUnreadable, "平台返回的内容不是文章列表，可能是链接已失效或网络被拦截，请重新获取链接后重试"};
  }
  return page;
}

bool ConvertMessages(std::string_view general_msg_list, const Options& options, std::vector<Article>* articleList) {
  const json document = ReadFirstJsonValue(RepairUtf8(general_msg_list));
  if (document.is_discarded()) return false;
  const json* list = Member(document, "list");
  // Valid JSON without a `list` array counts as a page with no articles, not as a failure, so
  // paging can go on.
  if (list == nullptr || !list->is_array()) return true;
  for (const json& item : *list) ConvertItem(item, options, articleList);
  return true;
}

// Failures are told to `status` and end the loop, and the articles gathered so far are still
// returned. A negative options.Number means no limit. The limit is tested between pages, so the
// result can exceed it: with Number 5 and a first page of 8 articles, all 8 come back. Number 0
// fetches nothing.
std::vector<Article> PageThrough(const Options& options, RunStatus& status, const PageFetch& fetch, const std::function<void()>& pause,
                                 const PageStop& stop_early, ListReading* reading) {
  ListReading read;
  SignedWord offset = options.Offset;
  std::int64_t can_msg_continue = 1;
  std::vector<Article> articleList;
  while (can_msg_continue == 1 &&
         (options.Number < 0 || articleList.size() < static_cast<std::size_t>(options.Number))) {
    const platform::HttpResponse response = fetch(offset);
    if (!response.result.ok()) {
      status.ListingFailed(ListingKind::kAccount, response.result.reason, true);
      break;
    }
    const ListPage page = ReadListPage(response.body);
    if (!page.result.ok()) {
      if (page.result.kind == Status::Kind::kEmpty) {
        read.closed = true;
        status.ListEmpty(page.result.reason);
      } else {
        status.ListingFailed(ListingKind::kAccount, page.result.reason, false);
      }
      break;
    }
    const std::size_t page_start = articleList.size();
    // A broken message document would lose its page's articles without a
    // word; stopping keeps the offset at that page, so -off retries it.
    if (!ConvertMessages(page.general_msg_list, options, &articleList)) {
      status.ListUnreadable(offset);
      break;
    }
    // An offset that does not move would bring the same page forever; the
    // articles of this one are kept.
    if (page.can_msg_continue == 1 && page.next_offset <= offset) {
      status.ListOffsetStuck(page.next_offset, offset, articleList.size());
      break;
    }
    // Reached when the page was converted and the offset is not stuck. The breaks above leave
    // `offset` at the page they stopped on.
    offset = page.next_offset;
    can_msg_continue = page.can_msg_continue;
    read.reached_end = can_msg_continue != 1;
    status.ListingPageRead(articleList.size(), offset);
    // Holds what this page added, without the articles of earlier pages, because `stop_early`
    // judges one page at a time.
    const std::vector<Article> on_page(articleList.begin() + static_cast<std::ptrdiff_t>(page_start),
                                       articleList.end());
    // Nothing further is asked, so no pause is owed.
    if (stop_early && !read.reached_end && stop_early(on_page)) {
      read.stopped_early = true;
      status.ListingStoppedEarly();
      break;
    }
    pause();
  }
  // After an early stop this is already the offset of the following page, since it moved on before
  // `stop_early` was asked.
  read.offset = offset;
  if (reading != nullptr) *reading = read;
  // A closed list read nothing: an -off to resume from would mislead.
  if (!read.closed || !articleList.empty()) status.AccountListEnded(offset);
  return articleList;
}

std::vector<Article> ReadMessageList(const std::string& baseUrl, const Options& options, RunStatus& status,
                           const PageStop& stop_early, ListReading* reading) {
  return PageThrough(
      options, status,
      [&](SignedWord offset) {
        // The offset is appended as plain digits, so `baseUrl` must end exactly where they belong.
        const std::string address = baseUrl + std::to_string(offset);
        platform::HttpResponse response = platform::HttpGet(AddressForFetch(address), PlatformHeaders());
        if (!response.result.ok()) response.result = DescribeFailure(response.result, address);
        return response;
      },
      [] { platform::PauseSeconds(kPagePauseSeconds); }, stop_early, reading);
}

}  // namespace work
