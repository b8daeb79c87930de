// An article page while it arrives: rewritten piece by piece and looked
// through for what the download needs to know of it (the paid notice in the
// received text; the comment id and the comments' place in the rewritten
// one). Each piece is handled right after it came in, while the processor
// still has it at hand, instead of in passes over megabytes that have left
// its caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "work/find_text.h"
#include "work/page_forms.h"
#include "work/page_rewrite.h"

namespace work {

struct ArrivingPage {
  PageRewrite rewrite;  // rewrite.out: the rewritten page, so far
  // The received text shows the paid-article notice.
  bool paid = false;
  GrowingSearch notice;
  // The page's comment id: group 1 of CMT_ID_REG's first match in the
  // rewritten page, or, on a page without the older form, today's form.
  bool has_comment_id = false;
  std::string comment_id;
  GrowingSearch comment_id_lead;
  bool older_id_form = false;  // the rewritten page holds kOlderCommentIdLead
  std::size_t digits_checked = 0;
  // Where the comments go in the rewritten page: before kCommentsPlace, or
  // (known once the page is complete) where a page without it takes them.
  std::size_t comments_at = std::string_view::npos;
  GrowingSearch comments_place;
  // Known once the page is complete: whether it is an article at all, what a
  // notice page says, and what a share post shows only through its scripts
  // (empty for other pages), with its place in the rewritten page.
  bool is_article = false;
  std::string notice_text;
  std::string share_content;
  std::size_t share_at = std::string_view::npos;
};

ArrivingPage StartPage(std::string_view article_url);

// `received` is all of the page that has arrived so far; `announced_length`
// the length announced for it, or -1.
void PageArrived(ArrivingPage& page, std::string_view received, std::int64_t announced_length);

// `received` is the whole page. Afterwards `rewrite.out` is the whole
// rewritten page and every finding is final.
void PageComplete(ArrivingPage& page, std::string_view received);

}  // namespace work
