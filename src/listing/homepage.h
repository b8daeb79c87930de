// Homepage mode (页面模板): an account's homepage lists its articles by
// column, and answers without any session. The page itself names its
// columns (cid; cid 0 first); each column is paged thirty at a time with a
// POST, two seconds between requests, while the answer says it has more.
// Articles seen twice (in two columns) are kept once.
//
// Threads: everything here is called from the collecting thread only; the
// functions keep no state between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "net/http_client.h"
#include "model/records.h"
#include "model/status.h"

namespace work {

// Whether `url` is a homepage link: `/mp/homepage?` with __biz and hid.
bool IsHomepageLink(std::string_view url);

struct HomepageLink {
  std::string biz;
  std::string hid;
  // The other parameters the link carries (sn, scene, …), as written, but
  // for those that belong to a reader's session, which are never sent.
  std::vector<std::pair<std::string, std::string>> extra;
};
// False when `url` lacks a non-empty __biz or hid.
bool ReadHomepageLink(std::string_view url, HomepageLink* link);

// The homepage itself (its columns), without any session.
std::string HomepageAddress(const HomepageLink& link);
// The list request of column `cid` from position `begin`.
std::string HomepageListAddress(const HomepageLink& link, std::string_view cid, std::int64_t begin);

// The columns the page names, in page order, each once, "0" first (also when
// the page names none).
std::vector<std::string> HomepageColumns(std::string_view page);

struct HomepagePage {
  Status result;  // kUnreadable, with what to tell the user, when it is no list
  std::vector<Article> articles;  // Date 0 when the item gives no time
  std::size_t item_count = 0;     // items in the answer, read or not: the next begin moves by it
  bool more = false;              // has_more
};
// Reads one list answer. base_resp.ret other than 0 is a problem (5: the
// account has no such page).
HomepagePage ReadHomepagePage(std::string_view body, const HomepageLink& link);

// How paging ended, when it did not fail.
enum class HomepageEnd { kComplete, kNumberDone };

struct HomepageResult {
  std::vector<Article> articles;  // in column order, then list order, each once
  std::size_t columns = 0;
  HomepageEnd end = HomepageEnd::kComplete;
  // Not ok when a request, an answer or the link stopped paging (the
  // request's kind, else kUnreadable): what came before is kept.
  Status result;
};

using HomepageFetch = std::function<platform::HttpResponse(const std::string& address)>;
// Told the new articles of each list answer; true ends that column.
using HomepageStopEarly = std::function<bool(const std::vector<Article>& page_articles)>;

// The paging loop: `get_page` fetches the homepage, `post_list` a list
// request, `pause` waits between two requests. At most options.Number
// articles (negative: all). Tells `status` of each answer, a failure that
// ends paging, and the end.
HomepageResult PageThroughHomepage(const HomepageLink& link, const Options& options, RunStatus& status,
                                   const HomepageFetch& get_page,
                                   const HomepageFetch& post_list, const std::function<void()>& pause,
                                   const HomepageStopEarly& stop_early = nullptr);

// The real run for options.Url: anonymous requests (the platform's header set,
// no cookie), two seconds apart.
HomepageResult CollectHomepage(const Options& options, RunStatus& status, const HomepageStopEarly& stop_early = nullptr);

}  // namespace work
