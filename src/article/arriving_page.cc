#include "article/arriving_page.h"

#include <re2/re2.h>

#include <algorithm>

#include "net/http_client.h"
#include "wechat/page_forms.h"

namespace work {

namespace {

constexpr std::string_view kPaidNotice = "class=\"pay__notice-btn-wrp\"";
constexpr std::string_view kCommentIdLead = kOlderCommentIdLead;
// Looked for by the rewriter, in its pass over the received text. No rewrite
// makes, breaks or straddles the last two, so they stand in the rewritten
// page only where the received text shows them, from where it did.
constexpr std::string_view kWatched[] = {kPaidNotice, kCommentIdLead, kCommentsPlace};
enum Watched : std::size_t { kSawNotice, kSawLead, kSawPlace };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ArrivingPage::ArrivingPage(std::string_view article_url, std::int64_t most_bytes)
    : most_bytes_(most_bytes), rewriter_(article_url, most_bytes, kWatched) {
  comment_id_lead_.needle = kCommentIdLead;
  comments_place_.needle = kCommentsPlace;
}

bool ArrivingPage::Take(std::string_view piece, std::int64_t announced_length) {
  if (!failure_.empty()) return false;
  received_ += static_cast<std::int64_t>(piece.size());
  if (most_bytes_ > 0 && (announced_length > most_bytes_ || received_ > most_bytes_)) {
    failure_ = platform::TooLargeReason(most_bytes_);
    return false;
  }
  rewriter_.Take(piece, announced_length);
  LookThroughRewritten(false);
  return true;
}

bool ArrivingPage::paid() const { return rewriter_.saw(kSawNotice); }

void ArrivingPage::Finish() {
  rewriter_.Finish();
  LookThroughRewritten(true);
  ReadWholePage();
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

// What only the whole page tells: today's forms are read where the older
// ones are absent, and whether the page is an article at all.
void ArrivingPage::ReadWholePage() {
  const std::string_view text = rewriter_.out();
  if (!has_comment_id_ && !older_id_form_) {
    comment_id_ = ReadCurrentCommentId(text);
    has_comment_id_ = !comment_id_.empty();
  }
  if (comments_at_ == std::string_view::npos) comments_at_ = CommentsPlaceWithoutToast(text);
  is_article_ = IsArticlePage(text);
  if (!is_article_) notice_text_ = NoticeText(text);
  share_content_ = ShareContent(text);
  if (!share_content_.empty()) {
    share_at_ = SharePlace(text);
    if (share_at_ == std::string_view::npos) share_at_ = comments_at_;
  }
  repost_ = ReadRepost(text);
}

}  // namespace work
