#include "article/arriving_page.h"

#include <re2/re2.h>

#include <algorithm>

#include "net/http_client.h"
#include "wechat/page_forms.h"

namespace work {

namespace {

constexpr std::string_view kPaidNotice = "class=\"pay__notice-btn-wrp\"";
constexpr std::string_view kCommentIdLead = kOlderCommentIdLead;
// Looked for by the rewriter, in its pass over the received text, so that a
// page without them costs no search of its own. No rewrite makes or breaks
// any but the first (a member key may begin at the 'c' that ends data-src,
// which stays), so they stand in the rewritten page only where the received
// text shows them, from where it did. The share marker is read off the
// received text on purpose: the rewritten page's reading stylesheet names
// it too.
constexpr std::string_view kWatched[] = {kPaidNotice,         kCommentIdLead, kCommentsPlace, kCurrentCommentIdLead,
                                         kCommentIdMemberKey, kShareMarker,   kShareNotice};
enum Watched : std::size_t { kSawNotice, kSawLead, kSawPlace, kSawCurrentLead, kSawMemberKey, kSawShare, kSawRepost };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the last `tag` (ASCII, lower case) stands in text[0, end), in any
// letter case; npos when nowhere.
std::size_t LastTag(std::string_view text, std::string_view tag, std::size_t end) {
  for (std::size_t at = end; at >= tag.size(); --at) {
    const std::string_view here = text.substr(at - tag.size(), tag.size());
    if (std::equal(here.begin(), here.end(), tag.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
        })) {
      return at - tag.size();
    }
  }
  return std::string_view::npos;
}

// A page that closes its body and then its document was sent to its end.
bool EndsItsDocument(std::string_view text) {
  const std::size_t html_end = LastTag(text, "</html>", text.size());
  return html_end != std::string_view::npos && LastTag(text, "</body>", html_end) != std::string_view::npos;
}

}  // namespace

ArrivingPage::ArrivingPage(std::string_view article_url, std::int64_t most_bytes)
    : most_bytes_(most_bytes), rewriter_(article_url, most_bytes, kWatched) {
  comment_id_lead_.needle = kCommentIdLead;
  comments_place_.needle = kCommentsPlace;
}

bool ArrivingPage::Take(std::string_view piece, std::int64_t announced_length) {
  if (!failure_.empty()) return false;
  received_ += static_cast<std::int64_t>(piece.size());
  announced_length_ = announced_length;
  if (most_bytes_ > 0 && (announced_length > most_bytes_ || received_ > most_bytes_)) {
    failure_ = platform::TooLargeReason(most_bytes_);
    return false;
  }
  rewriter_.Take(piece, announced_length);
  LookThroughRewritten(false);
  return true;
}

bool ArrivingPage::paid() const { return rewriter_.saw(kSawNotice); }

bool ArrivingPage::Finish() {
  rewriter_.Finish();
  LookThroughRewritten(true);
  ReadWholePage();
  // With an announced length the transfer itself knows a cut body; without
  // one, only the page's own end tells.
  if (failure_.empty() && announced_length_ < 0 && !EndsItsDocument(rewriter_.out())) failure_ = "内容不完整";
  return failure_.empty();
}

// The expression is tried only where its leading text stands, and only once a
// byte other than a digit follows the digits after it, when the text so far
// decides the match; the first success is the expression's first match.
void ArrivingPage::LookForCommentId(bool complete) {
  const std::string_view text = rewriter_.out();
  while (!has_comment_id_) {
    const std::size_t at = FindInGrowingText(comment_id_lead_, text);
    if (at == std::string_view::npos) return;
    older_id_form_ = true;
    std::size_t end = std::max(at + kCommentIdLead.size(), digits_checked_);
    while (end < text.size() && IsDigit(text[end])) ++end;
    digits_checked_ = end;
    if (end == text.size() && !complete) return;
    re2::StringPiece rest(text.data() + at, text.size() - at);
    has_comment_id_ = RE2::Consume(&rest, CMT_ID_REG, &comment_id_);
    comment_id_lead_.from = at + 1;
    digits_checked_ = 0;
  }
}

// The rewritten page is looked through only from where the received text
// showed what is looked for: a page without it costs no search of its own.
void ArrivingPage::LookThroughRewritten(bool complete) {
  if (!has_comment_id_ && rewriter_.saw(kSawLead)) {
    comment_id_lead_.from = std::max(comment_id_lead_.from, rewriter_.seen_from(kSawLead));
    LookForCommentId(complete);
  }
  if (comments_at_ == std::string_view::npos && rewriter_.saw(kSawPlace)) {
    comments_place_.from = std::max(comments_place_.from, rewriter_.seen_from(kSawPlace));
    comments_at_ = FindInGrowingText(comments_place_, rewriter_.out());
  }
}

std::size_t ArrivingPage::SeenFrom(std::size_t watched) const {
  return rewriter_.saw(watched) ? rewriter_.seen_from(watched) : std::string_view::npos;
}

// What only the whole page tells: today's forms are read where the older
// ones are absent, and whether the page is an article at all. What the
// received text did not show is not looked for again.
void ArrivingPage::ReadWholePage() {
  const std::string_view text = rewriter_.out();
  if (!has_comment_id_ && !older_id_form_) {
    comment_id_ = ReadCurrentCommentIdFrom(text, SeenFrom(kSawCurrentLead), SeenFrom(kSawMemberKey));
    has_comment_id_ = !comment_id_.empty();
  }
  if (comments_at_ == std::string_view::npos) comments_at_ = CommentsPlaceWithoutToast(text);
  is_article_ = IsArticlePage(text);
  if (!is_article_) notice_text_ = NoticeText(text);
  if (rewriter_.saw(kSawShare)) share_content_ = ShareContent(text);
  if (!share_content_.empty()) {
    share_at_ = SharePlace(text);
    if (share_at_ == std::string_view::npos) share_at_ = comments_at_;
  }
  if (rewriter_.saw(kSawRepost)) repost_ = ReadRepost(text);
}

}  // namespace work
