#include "article/page_rewrite.h"

#include <re2/re2.h>

#include <algorithm>
#include <iterator>

#include "settings.h"
#include "article/reading_style.h"
#include "base/find_text.h"
#include "base/mask.h"
#include "base/mutex.h"
#include "base/text.h"

namespace work {

// Compiled once, before the entry runs, and only read afterwards.

namespace {

constexpr std::string_view kPayGift = "class=\"pay__gift\"";
constexpr std::string_view kHidden = " style=\"display:none;\"";
constexpr std::string_view kTwitterSite = "<meta property=\"twitter:site\" content=\"微信公众平台\" />";
constexpr std::string_view kPublishDate = "f=new Date(1e3*e)";
constexpr std::string_view kPlainDate = "f=new Date()";
constexpr std::string_view kAccountLink = "href=\"javascript:void(0);\" id=\"js_name\"";
constexpr std::string_view kUserSelect = "user-select";
constexpr std::string_view kDataSrcHttp = "data-src=\"http://";
constexpr std::string_view kDataSrc = "data-src";
constexpr std::string_view kAmp = "&amp;";

// Appends text[from, to) to `out` with the four replace-all rewrites made:
// user-select, data-src="http://, data-src and &amp;. Returns how far the
// text is rewritten: `to`, or further when a replacement that starts before
// `to` ends after it; `text` must hold such a replacement whole. No two of
// the patterns can overlap, so one left-to-right pass gives what four passes
// in order give. "user-select" and "data-src" both have "-s" at index 4,
// "&amp;" has '&' and ';' four apart: the pass goes from one such pair of
// bytes to the next, found all at once (`pairs` is room for them).
std::size_t AppendReplaced(std::string_view text, std::size_t from, std::size_t to, PageText& out,
                           std::vector<std::size_t>& pairs) {
  // The "-s" of a match starting before `to`; the '&' of one.
  const std::size_t dash_end = std::min(to + 4, text.empty() ? 0 : text.size() - 1);
  const std::size_t amp_end = std::min(to, text.size() < kAmp.size() - 1 ? 0 : text.size() - (kAmp.size() - 1));
  pairs.clear();
  FindBytePairs(text, from, {{'-', 's', 1, dash_end}, {'&', ';', kAmp.size() - 1, amp_end}}, pairs);
  std::size_t copied = from;
  for (const std::size_t pair : pairs) {
    const std::size_t at = pair >> 1;
    if ((pair & 1) != 0) {
      if (at >= copied && text.substr(at).starts_with(kAmp)) {
        out.append(text.substr(copied, at - copied)).push_back('&');
        copied = at + kAmp.size();
      }
      continue;
    }
    if (at < copied + 4) continue;
    const std::size_t start = at - 4;
    if (text.substr(start).starts_with(kUserSelect)) {
      out.append(text.substr(copied, start - copied)).append("usr-select");
      copied = start + kUserSelect.size();
    } else if (text.substr(start).starts_with(kDataSrcHttp)) {
      out.append(text.substr(copied, start - copied)).append("src=\"https://");
      copied = start + kDataSrcHttp.size();
    } else if (text.substr(start).starts_with(kDataSrc)) {
      out.append(text.substr(copied, start - copied)).append("src");
      copied = start + kDataSrc.size();
    }
  }
  if (copied < to) {
    out.append(text.substr(copied, to - copied));
    copied = to;
  }
  return copied;
}

}  // namespace

namespace {

// The four first-only rewrites, as edits of the received text. No
// replace-all pattern can make, break or straddle one of their markers, and
// the texts they put in hold none of those patterns (the stylesheet's test
// checks it), so the edits and the replace-all rewrites can be made in the
// same pass with the result of the eight in order.
constexpr std::string_view kMarkers[] = {kPayGift, kTwitterSite, kPublishDate, kAccountLink};

// Made once: every page that has the head marker takes it, and every
// rewriter counts its size.
const std::string& StylesheetLink() {
  static const std::string link = "<meta name=\"referrer\" content=\"never\">" + ReadingStyleElement();
  return link;
}

// The address is outside text: it cannot end its attribute (a '&' stays,
// as the page's every "&amp;" becomes one), and only a web address becomes a
// link (the page's own void link stays otherwise).
std::string AccountLink(std::string_view article_url) {
  const std::string link = LinkAddress(article_url);
  if (link.empty()) return std::string(kAccountLink);
  return "href=\"" + EscapeAttribute(link) + "\" id=\"js_name\"";
}

// AccountLink's longest text, without reading the address: the kept address
// is at most one byte longer than it, and escaping makes a byte at most six.
std::size_t MostAccountLinkSize(std::string_view article_url) {
  return kAccountLink.size() + 6 * (article_url.size() + 1);
}

PageRewriter::Edit EditAt(std::size_t marker, std::size_t at) {
  switch (marker) {
    case 0: return {at + kPayGift.size(), 0, marker};  // the marker stays; the style goes after it
    case 1: return {at, kTwitterSite.size(), marker};
    case 2: return {at, kPublishDate.size(), marker};
    default: return {at, kAccountLink.size(), marker};
  }
}

// What an edit puts in; `account_link` is the page's AccountLink.
std::string_view EditText(std::size_t marker, const std::string& account_link) {
  switch (marker) {
    case 0: return kHidden;
    case 1: return StylesheetLink();
    case 2: return kPlainDate;
    default: return account_link;
  }
}

// Room for the whole rewritten page: of the replace-all rewrites only
// http -> https lengthens the text, by one byte per 17 at most; the edits add
// at most `most_added`. With it the page is written once, never moved.
std::size_t MostRewrittenSize(std::size_t page_size, std::size_t most_added) {
  return page_size + page_size / kDataSrcHttp.size() + 1 + most_added;
}

constexpr std::size_t kMostWatched = 8;

// Every marker and pattern is shorter than this.
constexpr std::size_t kLookahead = 64;
static_assert(kTwitterSite.size() < kLookahead && kAccountLink.size() < kLookahead &&
              kDataSrcHttp.size() < kLookahead);

// Rooms of rewritten pages that their rewriters are done with, for the next
// ones. A page is freed on whatever thread ends with it, so the rooms are
// shared, not kept per thread. A room larger than a big page is let go: a
// rare huge page must not stay held for the rest of the run.
class SpareRooms {
 public:
  PageText Take() {
    const MutexLock hold(&lock_);
    if (rooms_.empty()) return {};
    PageText room = std::move(rooms_.back());
    rooms_.pop_back();
    return room;
  }
  void Give(PageText& room) noexcept {
    if (room.capacity() < kLeastRoom || room.capacity() > kMostRoom) return;
    room.clear();
    const MutexLock hold(&lock_);
    if (rooms_.size() < rooms_.capacity()) rooms_.push_back(std::move(room));  // within capacity: cannot throw
  }
  SpareRooms() { rooms_.reserve(kMostRooms); }

 private:
  static constexpr std::size_t kLeastRoom = 64 * 1024;  // smaller ones cost nothing to make
  static constexpr std::size_t kMostRoom = 32 * 1024 * 1024;
  static constexpr std::size_t kMostRooms = 16;  // more than the most workers at once
  Mutex lock_;
  std::vector<PageText> rooms_ GUARDED_BY(lock_);
};

SpareRooms& Spares() {
  static SpareRooms spares;
  return spares;
}

}  // namespace

PageRewriter::PageRewriter(std::string_view article_url, std::int64_t most_page_bytes,
                           std::span<const std::string_view> watched)
    : article_url_(article_url),
      most_page_bytes_(most_page_bytes),
      most_added_(kHidden.size() + StylesheetLink().size() + kPlainDate.size() + MostAccountLinkSize(article_url)),
      out_(Spares().Take()) {
  pending_.reserve(4 * kLookahead);
  edits_.reserve(std::size(kMarkers));
  watched_.reserve(std::min(watched.size(), kMostWatched));
  for (const std::string_view text : watched.first(std::min(watched.size(), kMostWatched))) watched_.push_back({text});
  seen_from_.assign(watched_.size(), std::string_view::npos);
}

PageRewriter::~PageRewriter() { Spares().Give(out_); }

// Once a doubling or two of the room would reach what the largest page
// allowed needs, that is reserved at once: a page growing towards its limit
// is copied once more instead of twice, and never held twice at full size.
void PageRewriter::MakeRoom(std::size_t piece_size) {
  const std::size_t needed = out_.size() + pending_.size() + MostRewrittenSize(piece_size, most_added_);
  if (needed <= out_.capacity() || most_page_bytes_ <= 0) return;
  const std::size_t most = MostRewrittenSize(static_cast<std::size_t>(most_page_bytes_), most_added_);
  if (out_.capacity() * 4 > most) out_.reserve(std::max(needed, most));
}

// The first bytes of the piece join the kept tail, so that what straddles
// the two is rewritten there; the rest is rewritten where it lies, and its
// own last bytes become the kept tail.
void PageRewriter::Take(std::string_view piece, std::int64_t announced_length) {
  // An announced length is only a claim: a reservation stays within bounds.
  constexpr std::int64_t kMostReserved = 64 * 1024 * 1024;
  if (out_.empty() && announced_length > 0) {
    const auto size = static_cast<std::size_t>(std::min(announced_length, kMostReserved));
    out_.reserve(MostRewrittenSize(size, most_added_));
  }
  MakeRoom(piece.size());
  const std::size_t piece_base = base_ + pending_.size();
  pending_.append(piece.substr(0, kLookahead));
  if (pending_.size() > kLookahead) RewriteUpTo(pending_, base_, base_ + pending_.size() - kLookahead, false);
  std::size_t keep = std::min(done_, searched_);
  if (piece.size() > kLookahead) {
    // Done up to the piece's start at least: its first kLookahead bytes
    // were the tail's look-ahead.
    RewriteUpTo(piece, piece_base, piece_base + piece.size() - kLookahead, false);
    keep = std::min(done_, searched_);
    pending_.assign(piece.substr(keep - piece_base));
  } else {
    pending_.erase(0, keep - base_);
  }
  base_ = keep;
}

void PageRewriter::Conceal(const std::vector<std::string>& values) { ConcealValues(out_, values); }

void PageRewriter::Finish() {
  RewriteUpTo(pending_, base_, base_ + pending_.size(), true);
  base_ += pending_.size();
  pending_.clear();
}

// Rewrites the received text at positions before `end` (all of `received`
// when `complete`), reading up to kLookahead bytes past `end`. Edits wait at
// or after done_ and searched_, and `received` starts at or before both.
void PageRewriter::RewriteUpTo(std::string_view received, std::size_t base, std::size_t end, bool complete) {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t local_end = end - base;
  // The markers not found yet and the watched texts not seen yet, in one
  // pass: occurrences that start before `end`.
  Search searches[std::size(kMarkers) + kMostWatched];
  std::size_t source[std::size(searches)];  // the marker, or the watched text
  std::size_t count = 0;
  for (std::size_t marker = 0; marker < std::size(kMarkers); ++marker) {
    if (marker_found_[marker]) continue;
    source[count] = marker;
    searches[count++] = {kMarkers[marker], searched_ - base, npos, marker_print_[marker]};
  }
  const std::size_t markers = count;
  for (std::size_t w = 0; w < watched_.size(); ++w) {
    if (watched_[w].at != npos) continue;
    source[count] = w;
    searches[count++] = {watched_[w].needle, searched_ - base, npos, watched_[w].print};
  }
  if (count > 0) FindEach(received, local_end, std::span<Search>(searches, count));
  for (std::size_t k = markers; k < count; ++k) {
    Search& watched = watched_[source[k]];
    watched.print = searches[k].print;
    if (searches[k].at == npos) continue;
    watched.at = base + searches[k].at;
    // done_ is past the place only where a replacement straddled the last
    // search's end, and what that made is shorter than kLookahead.
    seen_from_[source[k]] = out_.size() - std::min(out_.size(), kLookahead);
  }
  for (std::size_t k = 0; k < markers; ++k) {
    marker_print_[source[k]] = searches[k].print;
    if (searches[k].at == npos) continue;
    marker_found_[source[k]] = true;
    if (source[k] == 3) account_link_ = AccountLink(article_url_);
    edits_.push_back(EditAt(source[k], base + searches[k].at));
  }
  // An insertion goes before a replacement that starts where it stands.
  std::sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) {
    return a.at != b.at ? a.at < b.at : a.length < b.length;
  });
  searched_ = end;
  while (!edits_.empty() && (edits_.front().at < end || complete)) {
    const Edit& edit = edits_.front();
    const std::size_t local_at = edit.at - base;
    AppendReplaced(received.substr(0, local_at), done_ - base, local_at, out_, pairs_);
    out_ += EditText(edit.marker, account_link_);
    done_ = edit.at + edit.length;
    edits_.erase(edits_.begin());
  }
  if (done_ < end) {
    const std::size_t next_edit = edits_.empty() ? received.size() : edits_.front().at - base;
    done_ = base + AppendReplaced(received.substr(0, next_edit), done_ - base, local_end, out_, pairs_);
  }
}

std::string RewritePage(std::string_view page, std::string_view article_url) {
  PageRewriter rewriter(article_url);
  rewriter.Take(page, static_cast<std::int64_t>(page.size()));
  rewriter.Finish();
  return std::string(rewriter.out());
}

std::string CommentAddress(std::string_view biz, std::string_view mid, std::string_view idx,
                           std::string_view comment_id, std::string_view token) {
  std::string address = std::string("https://") + settings::kPlatformHost;
  address += "/mp/appmsg_comment?action=getcomment&scene=0&appmsgid=";
  address.append(mid).append("&idx=").append(idx).append("&comment_id=").append(comment_id);
  address += "&offset=0&limit=100&send_time=&uin=777&key=777&pass_ticket=&wxtoken=777&devicetype=android-28";
  address += "&clientversion=27001543&__biz=";
  address.append(biz).append("&appmsg_token=").append(token).append("&x5=0&f=json");
  return address;
}

std::vector<std::string_view> PageWithInsertions(std::string_view page, std::vector<Insertion> insertions) {
  std::stable_sort(insertions.begin(), insertions.end(),
                   [](const Insertion& a, const Insertion& b) { return a.at < b.at; });
  std::vector<std::string_view> pieces;
  std::size_t done = 0;
  for (const Insertion& insertion : insertions) {
    if (insertion.at > page.size()) continue;
    pieces.push_back(page.substr(done, insertion.at - done));
    pieces.push_back(insertion.text);
    done = insertion.at;
  }
  pieces.push_back(page.substr(done));
  return pieces;
}

}  // namespace work
