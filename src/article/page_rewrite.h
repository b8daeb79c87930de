// What a saved article becomes: its file name, the rewrites that make its
// page show offline, the comment request's address and the comments' place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/address.h"
#include "base/find_text.h"
#include "base/page_text.h"

namespace work {

// The eight rewrites of a saved page, in order. `article_url` is the
// article's own address, the target of the account-name link.
std::string RewritePage(std::string_view page, std::string_view article_url);

// The same rewrites made while the page arrives, each piece right after it
// came in, while the processor still has it at hand. A piece is rewritten
// where it lies, copied once, into the rewritten page; only its last few
// dozen bytes are kept (a marker may straddle two pieces).
//
// The rewritten page's room comes from buffers that earlier rewriters left
// (any thread's; at most a few, each of at most 32 MB), so a run of many
// articles writes into memory it already holds instead of fresh pages.
//
// One thread at a time per rewriter; rewriters on any threads at once.
class PageRewriter {
 public:
  // `most_page_bytes`, when above 0, is the most the page may bring: the
  // rewritten page's room grows towards what that gives and never past it.
  // `watched` are texts (of 2 to 64 bytes, at most 8; they must outlive the
  // rewriter) looked for in the received text in the same pass as the
  // markers the rewrites look for.
  explicit PageRewriter(std::string_view article_url, std::int64_t most_page_bytes = 0,
                        std::span<const std::string_view> watched = {});
  // Leaves the rewritten page's room (unless handed over) for the next.
  ~PageRewriter();
  PageRewriter(PageRewriter&&) = default;
  PageRewriter& operator=(PageRewriter&&) = default;

  // The next piece of the page; `announced_length` is the length announced
  // for the whole page, or -1.
  void Take(std::string_view piece, std::int64_t announced_length);
  // The page is whole: out() becomes RewritePage(page, article_url).
  void Finish();
  // The rewritten page so far. Its room starts where a disk can take it
  // (PageText).
  std::string_view out() const { return out_; }
  // Each value overwritten in the rewritten page (ConcealValues): session
  // values, which no saved page holds. Places found in it stay.
  void Conceal(const std::vector<std::string>& values);
  // The page had the head marker the reading stylesheet replaces; an older
  // page without it takes the stylesheet from its saver.
  bool styled() const { return marker_found_[1]; }
  // Whether the received text holds watched text `k`: final after Finish.
  bool saw(std::size_t k) const { return watched_[k].at != std::string_view::npos; }
  // Once seen: a place in the rewritten page at or before where the text
  // first stands in it (a few dozen bytes before where the pass that found
  // it began in the rewritten page). A text that no rewrite can make,
  // break or straddle (neither its first nor its last bytes can belong to a
  // pattern, nor can it hold a text put in, such as the comment id's lead or
  // the like toast) stands in the rewritten page only if in the received
  // text, first at or after this.
  std::size_t seen_from(std::size_t k) const { return seen_from_[k]; }

  // A first-only rewrite found in the received text, not made yet.
  struct Edit {
    std::size_t at;      // in the received text, from its start
    std::size_t length;  // of the received text that the edit's text replaces
    std::size_t marker;  // whose edit: its text is made once per page at most
  };

 private:
  void MakeRoom(std::size_t piece_size);
  // `received` is the received text from its byte `base` on.
  void RewriteUpTo(std::string_view received, std::size_t base, std::size_t end, bool complete);

  std::string article_url_;
  std::int64_t most_page_bytes_;
  std::size_t most_added_;      // what the first-only edits may add, at most
  PageText out_;
  // Positions below count from the start of the received text.
  std::string pending_;         // received from base_ on, not yet rewritten (or still looked at)
  std::size_t base_ = 0;
  std::size_t done_ = 0;        // rewritten into out_ up to here
  std::size_t searched_ = 0;    // the first-only markers are looked for from here
  bool marker_found_[4] = {};
  std::size_t marker_print_[4] = {std::string_view::npos, std::string_view::npos, std::string_view::npos,
                                  std::string_view::npos};
  std::vector<Search> watched_;  // `at` counts from the start of the received text
  std::vector<std::size_t> seen_from_;
  std::vector<Edit> edits_;     // found, not made yet; in the order they are made
  std::string account_link_;    // what the account-name link becomes, once found
  std::vector<std::size_t> pairs_;  // room for the byte pairs a piece's rewrite steps through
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
