// What a saved article becomes: its file name, the rewrites that make its
// page show offline, the comment request's address and the comments' place.
#pragma once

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

// A text to place into the rewritten page, right before its byte `at`.
struct Insertion {
  std::size_t at;
  std::string_view text;
};

// The saved page as pieces written one after another: the rewritten page
// with each insertion's text at its place (in order of place; insertions at
// the same place in the order given). The page need not move to make room.
// An insertion past the end of the page goes nowhere.
std::vector<std::string_view> PageWithInsertions(std::string_view page, std::vector<Insertion> insertions);

}  // namespace work
