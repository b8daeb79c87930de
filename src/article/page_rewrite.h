// What a saved article becomes: its file name, the rewrites that make its
// page show offline, the comment request's address and the comments' place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/address.h"

namespace work {

// The title with each of / \ : * ? | turned into "_" and " < > removed.
std::string CleanTitle(std::string_view title);

// The eight rewrites of a saved page, in order. `article_url` is the
// article's own address, the target of the account-name link.
std::string RewritePage(std::string_view page, std::string_view article_url);

// The same rewrites made while the page arrives, each piece right after it
// came in, while the processor still has it at hand. Only the last few dozen
// received bytes are kept (a marker may straddle two pieces); the rest of
// the received text is dropped once rewritten.
class PageRewriter {
 public:
  // `most_page_bytes`, when above 0, is the most the page may bring: the
  // rewritten page's room grows towards what that gives and never past it.
  explicit PageRewriter(std::string_view article_url, std::int64_t most_page_bytes = 0);

  // The next piece of the page; `announced_length` is the length announced
  // for the whole page, or -1.
  void Take(std::string_view piece, std::int64_t announced_length);
  // The page is whole: out() becomes RewritePage(page, article_url).
  void Finish();
  // The rewritten page so far.
  const std::string& out() const { return out_; }
  // Each value overwritten in the rewritten page (ConcealValues): session
  // values, which no saved page holds. Places found in it stay.
  void Conceal(const std::vector<std::string>& values);
  // The rewritten page, handed over; the rewriter is done with it.
  std::string TakeOut() { return std::move(out_); }
  // The page had the head marker the reading stylesheet replaces; an older
  // page without it takes the stylesheet from its saver.
  bool styled() const { return marker_found_[1]; }

  // A first-only rewrite found in pending_, not made yet.
  struct Edit {
    std::size_t at;      // in pending_
    std::size_t length;  // of pending_ that `by` replaces
    std::string by;
  };

 private:
  void MakeRoom(std::size_t piece_size);
  void RewriteUpTo(std::size_t end, bool complete);
  void DropRewritten();

  std::string article_url_;
  std::int64_t most_page_bytes_;
  std::string out_;
  std::string pending_;         // received, not yet rewritten (or still looked at)
  std::size_t done_ = 0;        // bytes of pending_ already rewritten into out_
  std::size_t searched_ = 0;    // the first-only markers are looked for from here in pending_
  bool marker_found_[4] = {};
  std::vector<Edit> edits_;     // found, not made yet; in the order they are made
};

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
