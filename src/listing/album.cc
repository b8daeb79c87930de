/*
 * Collects the articles of an album by asking for page after page, each request naming the last
 * item of the page before. CollectAlbum reads the link and supplies the network fetch and the
 * pause; PageThroughAlbum runs Collect and reports how it ended. Inside Collect, ReadAlbumPage
 * turns a body into an AlbumPage, KeepAlbumFacts stores the album's names, and TakeItems adds the
 * items not seen before. A failure travels in the same AlbumResult as the articles gathered before
 * it, so those are kept.
 */
#include "listing/album.h"

#include <set>
#include <utility>

#include "os/clock.h"
#include "settings.h"
#include "base/address.h"
#include "base/json_reading.h"
#include "listing/account_list.h"
#include "wechat/requests.h"
#include "base/text.h"

namespace work {

namespace {

using json = nlohmann::json;

constexpr int kPagePauseSeconds = 2;
constexpr std::int64_t kNoSuchAlbum = 10004;

const json* Member(const json& node, const char* key) {
  if (!node.is_object()) return nullptr;
  const auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// Accepts digits alone: no sign, no spaces, and not the empty text.
bool IsDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A whole number the platform writes as text ("105", "-3") or, now and
// then, as a JSON number.
bool ReadCount(const json* node, std::int64_t* value) {
  if (node == nullptr) return false;
  if (node->is_string()) {
    const auto& text = node->get_ref<const std::string&>();
    // The sign is set aside before the digit test, so "-3" passes, while "-" leaves an empty text
    // and fails.
    const bool negative = !text.empty() && text.front() == '-';
    if (!IsDecimal(std::string_view(text).substr(negative ? 1 : 0))) return false;
    *value = ReadSignedDecimal(text);
    return true;
  }
  // A JSON number with a fraction part, even 3.0, is refused before ReadInteger is asked.
  return !node->is_number_float() && ReadInteger(*node, value);
}

// A flag that is missing or unreadable counts as off, as does any value other than 1.
bool ReadFlag(const json* node) {
  std::int64_t flag;
  return ReadCount(node, &flag) && flag == 1;
}

// A cursor value as decimal text, as it goes into the next address; "" when
// the node holds none.
std::string CursorValue(const json* node) {
  if (node != nullptr && node->is_string()) {
    // Text made of digits is passed on unchanged, so leading zeros and numbers too long for 64
    // bits survive.
    const auto& text = node->get_ref<const std::string&>();
    return IsDecimal(text) ? text : std::string();
  }
  // Only nodes that are not text get this far. Negative numbers are refused, which keeps a cursor
  // value to digits.
  std::int64_t value;
  return ReadCount(node, &value) && value >= 0 ? std::to_string(value) : std::string();
}

std::string Text(const json* node) { return node != nullptr && node->is_string() ? node->get<std::string>() : ""; }

// A cursor is whole or empty: when either part is missing, both are cleared. TakeItems and Collect
// rely on this when they test `msgid` alone.
AlbumCursor ReadCursor(const json& node) {
  AlbumCursor cursor{CursorValue(Member(node, "msgid")), CursorValue(Member(node, "itemidx"))};
  if (cursor.msgid.empty() || cursor.itemidx.empty()) return {};
  return cursor;
}

// One item of article_list; false when it names no article.
bool ReadItem(const json& node, AlbumItem* item) {
  const json* title = Member(node, "title");
  const json* url = Member(node, "url");
  if (title == nullptr || !title->is_string() || url == nullptr || !url->is_string()) return false;
  item->article.title = Title(title->get<std::string>());
  item->article.Url = AlbumArticleAddress(url->get_ref<const std::string&>());
  if (item->article.Url.empty()) return false;
  // The first cover with a non-empty text wins, and an item without one is still an article.
  for (const char* cover : {"cover_img_1_1", "cover"}) {
    const json* address = Member(node, cover);
    if (address != nullptr && address->is_string() && !address->get_ref<const std::string&>().empty()) {
      item->article.Cover = address->get<std::string>();
      break;
    }
  }
  std::int64_t created = 0;
  // An unreadable time leaves the date at its default and does not cost the item. The same holds
  // for the cursor below, which may come back empty.
  if (ReadCount(Member(node, "create_time"), &created)) item->article.Date = created;
  item->cursor = ReadCursor(node);
  return true;
}

void ReadBaseInfo(const json* base_info, AlbumPage* page) {
  if (base_info == nullptr) return;
  page->title = Text(Member(*base_info, "title"));
  page->nickname = Text(Member(*base_info, "nickname"));
  if (page->nickname.empty()) page->nickname = Text(Member(*base_info, "nick_name"));
  std::int64_t count;
  // A count that is negative or unreadable leaves the page's own default in place.
  if (ReadCount(Member(*base_info, "article_count"), &count) && count >= 0) page->article_count = count;
}

std::string Refusal(const json& base_resp, std::int64_t ret) {
  if (ret == kNoSuchAlbum) return "合集不存在或已被删除（ret=10004），请检查链接是否完整";
  std::string said = Text(Member(base_resp, "errmsg"));
  if (said.empty()) said = "没有说明";
  return "平台拒绝了合集请求（ret=" + std::to_string(ret) + "，" + said + "），可能是访问过于频繁，请稍后重试";
}

// A negative options.Number means no limit. With 0 this holds before anything is collected, so
// Collect returns without a request.
bool Ended(const AlbumResult& result, const Options& options) {
  return options.Number >= 0 && result.articles.size() >= static_cast<std::size_t>(options.Number);
}

// Adds the page's new items to `result`, at most up to options.Number; returns
// the articles added.
std::vector<Article> TakeItems(const std::vector<AlbumItem>& items, const Options& options,
                               std::set<std::pair<std::string, std::string>>* seen, AlbumResult* result) {
  // The limit is tested before each item, so it is met exactly: with Number 25 and two pages of 20
  // new items, the second page adds 5.
  std::vector<Article> added;
  for (const AlbumItem& item : items) {
    if (Ended(*result, options)) break;
    const bool has_cursor = !item.cursor.msgid.empty();
    // The pair of msgid and itemidx identifies an item, and a pair already in `seen` is passed
    // over without counting towards the limit. Items without a cursor cannot be compared, so they
    // are added each time they appear.
    if (has_cursor && !seen->emplace(item.cursor.msgid, item.cursor.itemidx).second) continue;
    Article article = item.article;
    // The album names its account once, for every article in it.
    if (article.Account.empty()) article.Account = result->nickname;
    // And the album itself, which the index can show its articles by.
    if (article.Album.empty()) article.Album = result->title;
    result->articles.push_back(article);
    added.push_back(std::move(article));
  }
  return added;
}

// The first page that gives a title or nickname settles it, and later pages fill only what is
// still empty. A negative article_count stands for one not known yet.
void KeepAlbumFacts(const AlbumPage& page, AlbumResult* result) {
  if (result->title.empty()) result->title = page.title;
  if (result->nickname.empty()) result->nickname = page.nickname;
  if (result->article_count < 0) result->article_count = page.article_count;
}

AlbumResult Ending(AlbumResult result, AlbumEnd end) {
  result.end = end;
  return result;
}

// Takes the result by value and returns it with the failure set, so articles collected before the
// failure stay in it.
AlbumResult Failed(AlbumResult result, Status failure) {
  result.result = std::move(failure);
  return result;
}

AlbumResult Failed(AlbumResult result, std::string reason) {
  return Failed(std::move(result), Status(Status::Kind::kUnreadable, std::move(reason)));
}

// Pages through the album; prints the progress lines only.
AlbumResult Collect(const AlbumLink& link, const Options& options, RunStatus& status, const AlbumFetch& fetch,
                    const std::function<void()>& pause, const AlbumStopEarly& stop_early) {
  AlbumResult result;
  if (Ended(result, options)) return Ending(std::move(result), AlbumEnd::kNumberDone);
  std::set<std::pair<std::string, std::string>> seen;
  AlbumCursor cursor;
  for (bool first = true;; first = false) {
    if (!first) pause();
    const platform::HttpResponse response = fetch(AlbumPageAddress(link, first ? nullptr : &cursor));
    if (!response.result.ok()) return Failed(std::move(result), response.result);
    const AlbumPage page = ReadAlbumPage(response.body);
    if (!page.result.ok()) return Failed(std::move(result), page.result);
    // Must run before TakeItems, which copies the album's title and nickname from `result` into
    // the new articles.
    KeepAlbumFacts(page, &result);
    const std::vector<Article> added = TakeItems(page.items, options, &seen, &result);
    // Albums are paged by cursor, so there is no offset to report.
    status.ListingPageRead(result.articles.size(), std::nullopt);
    if (Ended(result, options)) return Ending(std::move(result), AlbumEnd::kNumberDone);
    // Asked after the limit test, so a page that fills the limit is not shown to `stop_early`. It
    // gets the newly added articles, a list that is empty when the page brought nothing new.
    if (stop_early && stop_early(added)) return Ending(std::move(result), AlbumEnd::kStoppedEarly);
    // The ordinary end of the album, which leaves `end` at its default. A page without usable
    // items also ends here, even when its flag says more follow.
    if (!page.more || !page.has_list || page.items.empty()) return result;
    // More pages are announced, but without the last item's cursor the next address cannot be
    // built.
    if (page.last.msgid.empty()) {
      return Failed(std::move(result), "平台返回的合集文章缺少编号（msgid），无法继续翻页");
    }
    // A page that starts where the last one did, or brings only items seen
    // before, would be asked for again and again.
    if ((!first && page.last == cursor) || added.empty()) {
      return Failed(std::move(result), "平台返回的下一页与之前的相同，翻页没有前进");
    }
    // The next request starts after this item. Should the next page also end at it, the check
    // above stops the loop.
    cursor = page.last;
  }
}

}  // namespace

bool IsAlbumLink(std::string_view url) {
  Address address;
  if (!ReadAddress(url, &address) || address.path != "/mp/appmsgalbum") return false;
  const std::optional<std::string> action = WrittenQueryValue(url, "action");
  const std::optional<std::string> album_id = WrittenQueryValue(url, "album_id");
  return action == "getalbum" && album_id && !album_id->empty();
}

// `link` is written only when both values are present and not empty; on false it is unchanged.
bool ReadAlbumLink(std::string_view url, AlbumLink* link) {
  std::optional<std::string> biz = WrittenQueryValue(url, "__biz");
  std::optional<std::string> album_id = WrittenQueryValue(url, "album_id");
  if (!biz || biz->empty() || !album_id || album_id->empty()) return false;
  link->biz = std::move(*biz);
  link->album_id = std::move(*album_id);
  return true;
}

// A null `after` asks for the first page. The values are joined in as they are, without escaping.
// Cursor parts are digits by the time they arrive here, as ReadCursor lets nothing else through.
std::string AlbumPageAddress(const AlbumLink& link, const AlbumCursor* after) {
  std::string address = std::string("https://") + settings::kPlatformHost +
                        "/mp/appmsgalbum?action=getalbum&__biz=" + link.biz + "&album_id=" + link.album_id +
                        "&count=20&f=json";
  if (after != nullptr) address += "&begin_msgid=" + after->msgid + "&begin_itemidx=" + after->itemidx;
  return address;
}

std::string AlbumArticleAddress(std::string_view url) {
  std::string_view rest = url.substr(0, url.find('#'));
  std::string address;
  if (rest.substr(0, 7) == "http://") {
    address = "https://";
    rest.remove_prefix(7);
  } else if (rest.substr(0, 8) != "https://") {
    return "";  // no web address: the item is passed over
  }
  return address + ReplaceAll(rest, "&amp;", "&");
}

AlbumPage ReadAlbumPage(std::string_view body) {
  AlbumPage page;
  const json document = ReadFirstJsonValue(RepairUtf8(body));
  if (!document.is_object()) {
    page.result = {Status::Kind::kUnreadable, "平台返回的内容不是合集文章列表（无法解析），可能是网络被拦截，请稍后重试"};
    return page;
  }
  const json* base_resp = Member(document, "base_resp");
  std::int64_t ret = 0;
  // Only a readable `ret` other than 0 is a refusal. Without one, the presence of `getalbum_resp`
  // decides below.
  if (base_resp != nullptr && ReadCount(Member(*base_resp, "ret"), &ret) && ret != 0) {
    page.result = {Status::Kind::kUnreadable, Refusal(*base_resp, ret)};
    return page;
  }
  const json* answer = Member(document, "getalbum_resp");
  if (answer == nullptr || !answer->is_object()) {
    page.result = {Status::Kind::kUnreadable, "平台返回的内容不是合集文章列表，可能是链接有误，请重新复制合集链接后重试"};
    return page;
  }
  ReadBaseInfo(Member(*answer, "base_info"), &page);
  page.more = ReadFlag(Member(*answer, "continue_flag"));
  const json* list = Member(*answer, "article_list");
  // The page stays ok but has_list is false, which Collect takes as the end of the album.
  if (list == nullptr || !(list->is_array() || list->is_object())) return page;
  page.has_list = true;
  // One item left comes as the item itself, not as a list of one.
  const json single = list->is_object() ? json::array({*list}) : json::array();
  // `single` is a named value so that both choices refer to something that outlives the loop, and
  // the full list is not copied.
  for (const json& node : list->is_object() ? single : *list) {
    AlbumItem item;
    if (ReadItem(node, &item)) page.items.push_back(std::move(item));
    // Set for each node, even one that gives no article, so the next page starts after the last
    // node sent. A final node without a cursor clears it, and Collect then reports the missing
    // msgid instead of resuming from an earlier item.
    page.last = ReadCursor(node);
  }
  return page;
}

// A failed run is reported twice, first as the failure and then as the end of the list with what
// was collected.
AlbumResult PageThroughAlbum(const AlbumLink& link, const Options& options, RunStatus& status, const AlbumFetch& fetch,
                             const std::function<void()>& pause, const AlbumStopEarly& stop_early) {
  AlbumResult result = Collect(link, options, status, fetch, pause, stop_early);
  if (!result.result.ok()) {
    status.ListingFailed(ListingKind::kAlbum, result.result.reason, true);
  }
  status.AlbumListEnded(result);
  return result;
}

AlbumResult CollectAlbum(const Options& options, RunStatus& status, const AlbumStopEarly& stop_early) {
  AlbumLink link;
  // A link without both values ends here, before any request, and AlbumListEnded is not called.
  if (!ReadAlbumLink(options.Url, &link)) {
    AlbumResult result = Failed({}, "合集链接中缺少 __biz 或 album_id，请重新复制完整的合集链接");
    status.ListingFailed(ListingKind::kAlbum, result.result.reason, false);
    return result;
  }
  const auto fetch = [](const std::string& address) {
    // Anonymous on purpose: the album list needs no session, and none is sent.
    platform::HttpResponse response = platform::HttpGet(address, PlatformHeaders());
    if (!response.result.ok()) response.result = DescribeFailure(response.result, address);
    return response;
  };
  return PageThroughAlbum(link, options, status, fetch, [] { platform::PauseSeconds(kPagePauseSeconds); }, stop_early);
}

}  // namespace work
