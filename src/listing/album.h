// Album mode (合集): paging through an album's article list, twenty items a
// page, two seconds apart, with the anonymous list request the platform
// serves without any session (no cookie, key, pass_ticket or token).
//
// Each page after the first starts after the previous page's last item (an
// exclusive cursor: its msgid and itemidx). Paging ends when the platform
// says there is no more, sends no list, or the cursor does not move; items
// seen twice are kept once.
//
// Threads: everything here is called from the collecting thread only; the
// functions keep no state between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "net/http_client.h"
#include "model/records.h"
#include "model/status.h"

namespace work {

// Whether `url` is an album link as the client or a browser copies it:
// `/mp/appmsgalbum?` with `action=getalbum` and an `album_id`, whatever
// else it holds (`#wechat_redirect` and all).
bool IsAlbumLink(std::string_view url);

// The account and album an album link names, as the link writes them (a
// `__biz` of `…%3D%3D` stays so, as does one of `…==`).
struct AlbumLink {
  std::string biz;
  std::string album_id;
};
// False when `url` lacks a non-empty `__biz` or `album_id`.
bool ReadAlbumLink(std::string_view url, AlbumLink* link);

// Where a page starts: after the item with these values (decimal text).
struct AlbumCursor {
  std::string msgid;
  std::string itemidx;
  bool operator==(const AlbumCursor&) const = default;
};

// The list request for the page after `after` (the first page when null).
std::string AlbumPageAddress(const AlbumLink& link, const AlbumCursor* after);

// One album item: the article to save and where it stands in the list. An
// item without a usable msgid/itemidx has an empty cursor.
struct AlbumItem {
  Article article;
  AlbumCursor cursor;
};

// One list answer, read.
struct AlbumPage {
  Status result;  // kUnreadable, with what to tell the user, when it is no list
  std::vector<AlbumItem> items;
  AlbumCursor last;       // of the list's last item, read or not; empty when unusable
  bool more = false;      // continue_flag "1"
  bool has_list = false;  // article_list present (an array or one object)
  // From base_info, when the answer has them (the first page does).
  std::string title;
  std::string nickname;
  std::int64_t article_count = -1;  // -1: not told
};
// Reads a list answer. Numbers may come as text or as numbers; unknown
// fields are ignored, as are items without a title or url.
AlbumPage ReadAlbumPage(std::string_view body);

// The article address from an item's `url`: "&amp;" unescaped, http made
// https, the fragment (`#rd`) dropped; "" for an address that is neither
// http nor https.
std::string AlbumArticleAddress(std::string_view url);

// How paging ended, when it did not fail.
enum class AlbumEnd {
  kComplete,      // the platform had no more
  kNumberDone,    // Options.Number articles are in
  kStoppedEarly,  // the caller's stop_early said so
};

struct AlbumResult {
  std::vector<Article> articles;  // in list order, each once
  std::string title;              // the album's, "" when never told
  std::string nickname;           // the account's, "" when never told
  std::int64_t article_count = -1;  // the album's own count; -1: not told
  AlbumEnd end = AlbumEnd::kComplete;
  // Not ok when a request, an answer or the link stopped paging (the
  // request's kind, else kUnreadable): what came before is kept.
  Status result;
};

// Fetches the answer at `address`.
using AlbumFetch = std::function<platform::HttpResponse(const std::string& address)>;
// Told the new articles of each page (after de-duplication); true ends paging
// after that page. Null: never.
using AlbumStopEarly = std::function<bool(const std::vector<Article>& page_articles)>;

// The paging loop, with the fetch and the pause between pages passed in.
// Takes at most options.Number articles (negative: all; 0 fetches nothing).
// Tells `status` of each page, a failure when one ends paging, and the end
// with what was found against the album's own count.
AlbumResult PageThroughAlbum(const AlbumLink& link, const Options& options, RunStatus& status, const AlbumFetch& fetch,
                             const std::function<void()>& pause, const AlbumStopEarly& stop_early = nullptr);

// The real run: pages through the album that options.Url names with anonymous
// requests (the platform's header set, no cookies), two seconds apart.
AlbumResult CollectAlbum(const Options& options, RunStatus& status, const AlbumStopEarly& stop_early = nullptr);

}  // namespace work
