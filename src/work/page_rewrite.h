// What a saved article becomes: its file name, the rewrites that make its
// page show offline, the comment request's address and the comments' place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace work {

// The title with each of / \ : * ? | turned into "_" and " < > removed.
std::string CleanTitle(std::string_view title);

// The article address without its key and pass_ticket query parameters,
// for the account-name link of a saved page.
std::string AddressWithoutSecrets(std::string_view url);

// The eight rewrites of a saved page, in order. `article_url` is the
// article's own address, the target of the account-name link.
std::string RewritePage(std::string_view page, std::string_view article_url);

// The same rewrites made while the page arrives, so that each piece is
// rewritten right after it came in, while the processor still has it at hand,
// instead of in passes over megabytes that have left its caches.
struct PageEdit {
  std::size_t at;      // in the received text
  std::size_t length;  // of the received text that `by` replaces
  std::string by;
};
struct PageRewrite {
  std::string article_url;
  std::string out;                    // the rewritten page so far
  std::size_t done = 0;               // received bytes already rewritten into `out`
  std::size_t searched = 0;           // the first-only markers are looked for from here
  bool marker_found[4] = {};
  std::vector<PageEdit> edits;        // found, not made yet; in the order they are made
};
PageRewrite StartRewrite(std::string_view article_url);
// `received` is all of the page that has arrived; `expected_size` the length
// announced for it, or -1.
void ContinueRewrite(PageRewrite& rewrite, std::string_view received, std::int64_t expected_size);
// `page` is the whole page; `rewrite.out` becomes RewritePage(page, article_url).
void FinishRewrite(PageRewrite& rewrite, std::string_view page);

// The address of the comment request.
std::string CommentAddress(std::string_view biz, std::string_view mid, std::string_view idx,
                           std::string_view comment_id, std::string_view token);

// The selected comments go right before the first occurrence of this text,
// the like-toast element, in the rewritten page; a page without it gets none.
inline constexpr std::string_view kCommentsPlace = "<div id=\"js_like_toast\" style=\"display: none;\">";

// The saved page in three pieces: the rewritten page up to the comments'
// place (`comments_at`, npos for none), the comments, the rest of the page.
// Written one after the other, the page need not move to make room; a page
// without the place gets no comments.
std::array<std::string_view, 3> PageWithComments(std::string_view page, std::size_t comments_at,
                                                 std::string_view comments);

}  // namespace work
