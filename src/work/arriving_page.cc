#include "work/arriving_page.h"

#include <re2/re2.h>

#include <algorithm>


namespace work {

namespace {

constexpr std::string_view kPaidNotice = "class=\"pay__notice-btn-wrp\"";
constexpr std::string_view kCommentIdLead = kOlderCommentIdLead;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void LookForNotice(ArrivingPage& page, std::string_view received) {
  if (!page.paid) page.paid = FindInGrowingText(page.notice, received) != std::string_view::npos;
}

// The expression is tried only where its leading text stands, and only once a
// byte other than a digit follows the digits after it, when the text so far
// decides the match; the first success is the expression's first match.
void LookForCommentId(ArrivingPage& page, bool complete) {
  const std::string_view text = page.rewrite.out;
  while (!page.has_comment_id) {
    const std::size_t at = FindInGrowingText(page.comment_id_lead, text);
    if (at == std::string_view::npos) return;
    page.older_id_form = true;
    std::size_t end = std::max(at + kCommentIdLead.size(), page.digits_checked);
    while (end < text.size() && IsDigit(text[end])) ++end;
    page.digits_checked = end;
    if (end == text.size() && !complete) return;
    re2::StringPiece rest(text.data() + at, text.size() - at);
    page.has_comment_id = RE2::Consume(&rest, CMT_ID_REG, &page.comment_id);
    page.comment_id_lead.from = at + 1;
    page.digits_checked = 0;
  }
}

void LookThroughRewritten(ArrivingPage& page, bool complete) {
  LookForCommentId(page, complete);
  if (page.comments_at == std::string_view::npos) {
    page.comments_at = FindInGrowingText(page.comments_place, page.rewrite.out);
  }
}

}  // namespace

ArrivingPage StartPage(std::string_view article_url) {
  ArrivingPage page;
  page.rewrite = StartRewrite(article_url);
  page.notice.needle = kPaidNotice;
  page.comment_id_lead.needle = kCommentIdLead;
  page.comments_place.needle = kCommentsPlace;
  return page;
}

void PageArrived(ArrivingPage& page, std::string_view received, std::int64_t announced_length) {
  LookForNotice(page, received);
  ContinueRewrite(page.rewrite, received, announced_length);
  LookThroughRewritten(page, false);
}

// What only the whole page tells: today's forms are read where the older
// ones are absent, and whether the page is an article at all.
void ReadCompletePage(ArrivingPage& page) {
  const std::string_view text = page.rewrite.out;
  if (!page.has_comment_id && !page.older_id_form) {
    page.comment_id = ReadCurrentCommentId(text);
    page.has_comment_id = !page.comment_id.empty();
  }
  if (page.comments_at == std::string_view::npos) page.comments_at = CommentsPlaceWithoutToast(text);
  page.is_article = IsArticlePage(text);
  if (!page.is_article) page.notice_text = NoticeText(text);
  page.share_content = ShareContent(text);
  if (!page.share_content.empty()) {
    page.share_at = SharePlace(text);
    if (page.share_at == std::string_view::npos) page.share_at = page.comments_at;
  }
}

void PageComplete(ArrivingPage& page, std::string_view received) {
  LookForNotice(page, received);
  FinishRewrite(page.rewrite, received);
  LookThroughRewritten(page, true);
  ReadCompletePage(page);
}

}  // namespace work
