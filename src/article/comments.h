// Renders the platform's comment response as the page's block of selected
// reader comments ("精选留言"), each with its replies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/status.h"

namespace work {

// `cmt_byte` is the comment response body. A body that is no JSON, or holds
// no "elected_comment" array, gives the empty frame. A comment that is not
// an object or lacks one of its texts is left out, and so is a reply that
// is not an object or has no content; a reply without a name shows as the
// author's (作者). Replies come from "reply_new", or from the older "reply"
// where a comment has no "reply_new". The avatar address is escaped for its
// attribute; every other text stands as the response gives it.
//
// What the response may add is shown where it gives it, in elements of
// their own (the elements and classes above stay as they are): a comment
// marked "is_top" (non-zero) gets <span class="discuss_top">置顶</span>
// after its name; a comment's "like_num" and a reply's "reply_like_num" (or
// "like_num") above 0 and a "create_time" after 1970 (as 2024年5月1日, China
// time) follow the text in <div class="discuss_extra">, as
// <span class="discuss_time"> and <span class="discuss_like">. Numbers are
// read from JSON numbers or strings of digits. The avatar has alt="", so one
// that cannot load shows the stylesheet's neutral circle.
std::string CommentsHtml(std::string_view cmt_byte);

// What became of an article's selected comments, as the folder's record
// keeps it: a later run with a session (-c) asks again for the states that
// may still get them (CommentsMayCome).
enum class CommentsState {
  kUnknown,      // saved by a version that did not keep it
  kSaved,        // in the page, with their count
  kNoneElected,  // asked: the platform elected none
  kClosed,       // the page names no comment thread
  kNoSession,    // not asked: the run had no reader's session
  kExpired,      // the session was refused (ret -3, or its page that asks for the client)
  kLimited,      // the platform limited the network
  kFailed,       // the answer failed or could not be read
};
// The state's name in the record ("" for kUnknown), and back (an unknown
// name reads as kUnknown).
std::string_view CommentsStateName(CommentsState state);
CommentsState CommentsStateNamed(std::string_view name);
// Whether a page in that state may gain comments from another request.
bool CommentsMayCome(CommentsState state);

// A comment response read for saving: the rendered block and how many
// selected comments it holds, or, when the response is an error (no JSON,
// or the platform's ret other than 0, such as an expired session), no block
// and a result of kind kUnreadable with the reason in Chinese. `state` says
// which: kSaved or kNoneElected with a block; kExpired for a refused
// session, in JSON or as the page the endpoint answers in its place
// ("请在微信客户端打开链接", "失效的验证页面"); kFailed otherwise.
struct RenderedComments {
  Status result;
  std::string html;
  CommentsState state = CommentsState::kFailed;
  std::size_t count = 0;
};
RenderedComments RenderComments(std::string_view cmt_byte);

// Whether a saved page shows a comment block of ours already, and how many
// selected comments it holds.
bool HasCommentBlock(std::string_view page);
std::size_t CommentsInBlock(std::string_view page);

// Where a saved page takes its comment block: where a save with its
// comments puts them (before the older pages' like toast, else after the
// element that closes the article's body, else before </body>).
std::size_t SavedCommentsPlace(std::string_view page);

}  // namespace work
