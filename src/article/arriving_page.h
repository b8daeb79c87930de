// An article page while it arrives, fed piece by piece as the connection
// delivers it: rewritten for saving and looked through for what the download
// needs to know of it (the paid notice in the received text; the comment id
// and the comments' place in the rewritten one). Each piece is handled right
// after it came in, while the processor still has it at hand, and the
// received text is not kept: the rewritten page is the one copy.
//
// It owns the page's size limit: a page whose announced length or received
// bytes (as unpacked) go past it is refused.
//
// One thread at a time; each download has its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings.h"
#include "base/find_text.h"
#include "article/page_rewrite.h"
#include "wechat/page_forms.h"

namespace work {

class ArrivingPage {
 public:
  explicit ArrivingPage(std::string_view article_url, std::int64_t most_bytes = settings::kMostPageBytes);

  // The next piece of the page (unpacked), and the length announced for the
  // page or -1. False once the page is past its size limit: the download
  // must end, and failure() says why.
  bool Take(std::string_view piece, std::int64_t announced_length);
  // The transfer ended without failing: every finding below is final. False
  // when the page cannot be whole: no length was announced for it (the
  // connection's end was its end) and it does not end its document with
  // "</html>" after "</body>"; failure() is then "内容不完整".
  bool Finish();

  // Why Take refused the page or Finish found it cut (in Chinese), or empty.
  const std::string& failure() const { return failure_; }
  // The rewritten page: whole after Finish.
  std::string_view rewritten() const { return rewriter_.out(); }
  // The rewritten page holds the reading stylesheet (see PageRewriter::styled).
  bool styled() const { return rewriter_.styled(); }
  // Each value overwritten in the rewritten page, every place found in it
  // kept (PageRewriter::Conceal).
  void Conceal(const std::vector<std::string>& values) { rewriter_.Conceal(values); }
  // The received text shows the paid-article notice: final after Finish.
  bool paid() const;
  // The page's comment id: group 1 of CMT_ID_REG's first match in the
  // rewritten page, or, on a page without the older form, today's form.
  bool has_comment_id() const { return has_comment_id_; }
  const std::string& comment_id() const { return comment_id_; }
  // Where the comments go in the rewritten page: before kCommentsPlace, or
  // (known once the page is whole) where a page without it takes them.
  std::size_t comments_at() const { return comments_at_; }
  // Known once the page is whole: whether it is an article at all, what a
  // notice page says, and what a share post shows only through its scripts
  // (empty for other pages), with its place in the rewritten page.
  bool is_article() const { return is_article_; }
  const std::string& notice_text() const { return notice_text_; }
  const std::string& share_content() const { return share_content_; }
  std::size_t share_at() const { return share_at_; }
  // A repost's words, body and source line (wechat/page_forms.h ReadRepost).
  const RepostParts& repost() const { return repost_; }

 private:
  void LookForCommentId(bool complete);
  void LookThroughRewritten(bool complete);
  void ReadWholePage();
  // Where watched text `watched` first stands at the earliest in the
  // rewritten page, or npos when the received text did not show it.
  std::size_t SeenFrom(std::size_t watched) const;

  std::int64_t most_bytes_;
  std::int64_t received_ = 0;
  std::int64_t announced_length_ = -1;
  std::string failure_;
  PageRewriter rewriter_;

  bool has_comment_id_ = false;
  std::string comment_id_;
  GrowingSearch comment_id_lead_;
  bool older_id_form_ = false;  // the rewritten page holds kOlderCommentIdLead
  std::size_t digits_checked_ = 0;

  std::size_t comments_at_ = std::string_view::npos;
  GrowingSearch comments_place_;

  bool is_article_ = false;
  std::string notice_text_;
  std::string share_content_;
  std::size_t share_at_ = std::string_view::npos;
  RepostParts repost_;
};

}  // namespace work
