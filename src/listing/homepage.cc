/*
 * Collects the articles an account's homepage lists, column by column. CollectHomepage reads the
 * link and supplies the requests; PageThroughHomepage runs Collect and reports the outcome.
 * Collect fetches the page once, takes the column ids from it with HomepageColumns, then asks for
 * each column's list by position and reads the answers with ReadHomepagePage. One set of article
 * keys spans the columns, so an article found in two of them is kept where it came first. A failed
 * request or answer ends the whole run and keeps what was gathered.
 */
#include "listing/homepage.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "base/address.h"
#include "base/json_reading.h"
#include "base/text.h"
#include "listing/account_list.h"
#include "listing/link_sources.h"
#include "os/clock.h"
#include "settings.h"
#include "wechat/requests.h"

namespace work {

namespace {

using json = nlohmann::json;

constexpr int kPauseSeconds = 2;
// The number of items asked for, not the step: `begin` moves by the number that really arrived.
constexpr int kListCount = 30;
constexpr std::int64_t kNoSuchPage = 5;

// Parameters of a reader's session, or those the list request sets itself.
bool KeptOut(std::string_view name) {
  // HomepageListAddress writes these names itself; letting them into `extra` would put them in the
  // address twice.
  static constexpr std::string_view kListOwn[] = {"__biz", "hid", "cid", "begin", "count", "action", "f"};
  return IsSecretParameter(name) || std::find(std::begin(kListOwn), std::end(kListOwn), name) != std::end(kListOwn);
}

const json* Member(const json& node, const char* name) {
  if (!node.is_object()) return nullptr;
  const auto it = node.find(name);
  return it == node.end() ? nullptr : &*it;
}

std::string Text(const json* node) { return node != nullptr && node->is_string() ? node->get<std::string>() : ""; }

// A whole number as text or as a number.
bool Number(const json* node, std::int64_t* value) {
  if (node == nullptr) return false;
  // Lets has_more come as true or false as well as 1 or 0.
  if (node->is_boolean()) {
    *value = node->get<bool>() ? 1 : 0;
    return true;
  }
  if (node->is_string()) {
    const std::string& text = node->get_ref<const std::string&>();
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
    *value = ReadSignedDecimal(text);
    return true;
  }
  return !node->is_number_float() && ReadInteger(*node, value);
}

bool ReadItem(const json& node, const HomepageLink& link, Article* article) {
  article->title = Title(Text(Member(node, "title")));
  // The item's own link is preferred, and the first article link found in its text is used.
  const std::vector<std::string> found = ArticleLinksIn(Text(Member(node, "link")));
  if (!found.empty()) {
    article->Url = found.front();
  } else {
    std::int64_t mid = 0, idx = 0;
    // Without a link the address is built from the numbers: appmsgid 2650 and itemidx 1 give
    // "&mid=2650&idx=1" after the account. Both must be readable and mid above zero, else the item
    // is refused.
    if (!Number(Member(node, "appmsgid"), &mid) || !Number(Member(node, "itemidx"), &idx) || mid <= 0) return false;
    article->Url = std::string("https://") + settings::kPlatformHost + "/s?__biz=" + link.biz +
                   "&mid=" + std::to_string(mid) + "&idx=" + std::to_string(idx);
  }
  article->Cover = Text(Member(node, "cover"));
  article->Digest = Text(Member(node, "digest"));
  std::int64_t seconds = 0;
  // create_time is asked only when sendtime is missing or unreadable. A readable sendtime of 0 is
  // taken as it is and gives Date 0.
  if (Number(Member(node, "sendtime"), &seconds) || Number(Member(node, "create_time"), &seconds)) {
    article->Date = seconds > 0 ? seconds : 0;
  }
  return true;
}

HomepageResult Failed(HomepageResult result, Status failure) {
  result.result = std::move(failure);
  return result;
}

// A negative Number means no limit; 0 is enough at once, so Collect returns before fetching the
// homepage.
bool Enough(const HomepageResult& result, const Options& options) {
  return options.Number >= 0 && result.articles.size() >= static_cast<std::size_t>(options.Number);
}

HomepageResult Collect(const HomepageLink& link, const Options& options, RunStatus& status, const HomepageFetch& get_page,
                       const HomepageFetch& post_list, const std::function<void()>& pause,
                       const HomepageStopEarly& stop_early) {
  HomepageResult result;
  if (Enough(result, options)) {
    result.end = HomepageEnd::kNumberDone;
    return result;
  }
  const platform::HttpResponse page = get_page(HomepageAddress(link));
  if (!page.result.ok()) return Failed(std::move(result), page.result);
  const std::vector<std::string> columns = HomepageColumns(page.body);
  // Set before any list is asked for, so it counts the columns found, not the columns finished.
  result.columns = columns.size();
  // Declared outside the column loop so that repeats are recognised across columns, not just
  // within one.
  std::set<std::string> seen;
  for (const std::string& cid : columns) {
    // Has no step of its own: `begin` starts again at 0 for each column and moves only at the
    // bottom of the loop.
    for (std::int64_t begin = 0;;) {
      // Needed before the first list request as well, because the homepage itself was fetched just
      // before it.
      pause();
      const platform::HttpResponse response = post_list(HomepageListAddress(link, cid, begin));
      if (!response.result.ok()) return Failed(std::move(result), response.result);
      const HomepagePage answer = ReadHomepagePage(response.body, link);
      if (!answer.result.ok()) return Failed(std::move(result), answer.result);
      std::vector<Article> added;
      for (const Article& article : answer.articles) {
        if (Enough(result, options)) break;
        if (!seen.insert(ArticleKey(article.Url)).second) continue;
        result.articles.push_back(article);
        added.push_back(article);
      }
      status.ListingPageRead(result.articles.size(), std::nullopt);
      if (Enough(result, options)) {
        result.end = HomepageEnd::kNumberDone;
        return result;
      }
      // Leaves this column only; the next one still starts from 0. Reaching options.Number, in
      // contrast, returns from the whole run.
      if (stop_early && stop_early(added)) break;
      // An answer that does not move on would be asked for again and again.
      if (!answer.more || answer.item_count == 0) break;
      // Counts unreadable items and repeats too, since the platform's positions include them. With
      // 30 items of which 2 were refused, the next request begins at 30, not 28.
      begin += static_cast<std::int64_t>(answer.item_count);
    }
  }
  return result;
}

}  // namespace

bool IsHomepageLink(std::string_view url) {
  Address address;
  if (!ReadAddress(url, &address) || address.path != "/mp/homepage") return false;
  HomepageLink link;
  return ReadHomepageLink(url, &link);
}

bool ReadHomepageLink(std::string_view url, HomepageLink* link) {
  Address address;
  if (!ReadAddress(url, &address)) return false;
  HomepageLink read;
  for (QueryPair& pair : QueryPairs(address.query)) {
    // The first non-empty value wins if the link repeats a name.
    if (pair.name == "__biz" && read.biz.empty()) read.biz = pair.written_value;
    if (pair.name == "hid" && read.hid.empty()) read.hid = pair.written_value;
    // Moves the strings out of `pair`, so it has to stay after the two tests above, which still
    // read them.
    if (!KeptOut(pair.name)) read.extra.emplace_back(std::move(pair.name), std::move(pair.written_value));
  }
  // `link` is written only once both values are known; on false the caller's object is unchanged.
  if (read.biz.empty() || read.hid.empty()) return false;
  *link = std::move(read);
  return true;
}

std::string HomepageAddress(const HomepageLink& link) {
  std::string address = std::string("https://") + settings::kPlatformHost + "/mp/homepage?__biz=" + link.biz +
                        "&hid=" + link.hid;
  for (const auto& [name, value] : link.extra) address += "&" + name + "=" + value;
  return address;
}

std::string HomepageListAddress(const HomepageLink& link, std::string_view cid, std::int64_t begin) {
  std::string address = std::string("https://") + settings::kPlatformHost + "/mp/homepage?__biz=" + link.biz +
                        "&hid=" + link.hid + "&cid=" + std::string(cid) + "&begin=" + std::to_string(begin) +
                        "&count=" + std::to_string(kListCount) + "&action=appmsg_list&f=json";
  for (const auto& [name, value] : link.extra) address += "&" + name + "=" + value;
  return address;
}

std::vector<std::string> HomepageColumns(std::string_view page) {
  // Finds a column id written as an attribute (data-cid="12"), a query value (?cid=12), a quoted
  // key ("cid": 12) or a plain assignment (cid = 12), and captures the digits alone. Static, so
  // the pattern is compiled once.
  static const RE2 cid_reg(R"((?:data-cid=["']?|[?&]cid=|["']cid["']\s*:\s*["']?|\bcid\s*[:=]\s*["']?)(\d+))");
  // Starting with "0" gives Collect at least one column to ask for, whatever the page holds.
  std::vector<std::string> columns{"0"};
  re2::StringPiece rest(page.data(), page.size());
  std::string cid;
  // Each match moves `rest` past itself, which is what ends the loop. Leading zeros are cut before
  // comparing: a page naming 3, 0, 003 and 7 gives "0", "3", "7".
  while (RE2::FindAndConsume(&rest, cid_reg, &cid)) {
    while (cid.size() > 1 && cid.front() == '0') cid.erase(0, 1);
    if (std::find(columns.begin(), columns.end(), cid) == columns.end()) columns.push_back(cid);
  }
  return columns;
}

HomepagePage ReadHomepagePage(std::string_view body, const HomepageLink& link) {
  HomepagePage page;
  const json document = ReadFirstJsonValue(RepairUtf8(body));
  if (!document.is_object()) {
    page.result = {Status::Kind::kUnreadable, "平台返回的内容不是主页文章列表（无法解析），可能是网络被拦截，请稍后重试"};
    return page;
  }
  std::int64_t ret = 0;
  const json* base_resp = Member(document, "base_resp");
  if (base_resp != nullptr && Number(Member(*base_resp, "ret"), &ret) && ret != 0) {
    if (ret == kNoSuchPage) {
      page.result = {Status::Kind::kUnreadable, "这个公众号没有这样的主页（ret=5），请检查主页链接是否完整，或改用合集链接"};
    } else {
      std::string said = Text(Member(*base_resp, "errmsg"));
      if (said.empty()) said = "没有说明";
      page.result = {Status::Kind::kUnreadable, "平台拒绝了主页文章列表请求（ret=" + std::to_string(ret) + "，" + said +
                             "），可能是访问过于频繁，请稍后重试"};
    }
    return page;
  }
  std::int64_t more = 0;
  // Any readable value but 0 means more; a missing or unreadable has_more means this is the
  // column's last answer.
  page.more = Number(Member(document, "has_more"), &more) && more != 0;
  const json* list = Member(document, "appmsg_list");
  // No list is not a failure: item_count stays 0, and Collect goes on to the next column.
  if (list == nullptr || !list->is_array()) return page;
  // Taken from the raw list, before ReadItem drops anything, because Collect pages by it.
  page.item_count = list->size();
  for (const json& node : *list) {
    Article article;
    if (ReadItem(node, link, &article)) page.articles.push_back(std::move(article));
  }
  return page;
}

HomepageResult PageThroughHomepage(const HomepageLink& link, const Options& options, RunStatus& status,
                                   const HomepageFetch& get_page,
                                   const HomepageFetch& post_list, const std::function<void()>& pause,
                                   const HomepageStopEarly& stop_early) {
  HomepageResult result = Collect(link, options, status, get_page, post_list, pause, stop_early);
  if (!result.result.ok()) {
    status.ListingFailed(ListingKind::kHomepage, result.result.reason, true);
  }
  // Also runs after a failure, with the counts reached by then.
  status.HomepageListEnded(result.columns, result.articles.size());
  return result;
}

HomepageResult CollectHomepage(const Options& options, RunStatus& status, const HomepageStopEarly& stop_early) {
  HomepageLink link;
  if (!ReadHomepageLink(options.Url, &link)) {
    HomepageResult result = Failed({}, {Status::Kind::kUnreadable, "主页链接中缺少 __biz 或 hid，请重新复制完整的主页链接"});
    status.ListingFailed(ListingKind::kHomepage, result.result.reason, false);
    return result;
  }
  // Takes the response by value so that it can replace a failure with the described one; a good
  // response passes through unchanged.
  const auto checked = [](platform::HttpResponse response, const std::string& address) {
    if (!response.result.ok()) response.result = DescribeFailure(response.result, address);
    return response;
  };
  // Anonymous on purpose: the homepage needs no session, and none is sent.
  const auto get_page = [&](const std::string& address) {
    return checked(platform::HttpGet(address, PlatformHeaders()), address);
  };
  const auto post_list = [&](const std::string& address) {
    platform::HeaderList headers = PlatformHeaders();
    // The parameters all travel in the address and the body is empty, but the POST still states a
    // form content type.
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return checked(platform::HttpPost(address, headers, ""), address);
  };
  return PageThroughHomepage(link, options, status, get_page, post_list, [] { platform::PauseSeconds(kPauseSeconds); },
                             stop_early);
}

}  // namespace work
