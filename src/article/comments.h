// Renders the platform's comment response as the page's block of selected
// reader comments ("精选留言"), each with its replies.
#pragma once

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

// A comment response read for saving: the rendered block, or, when the
// response is an error (no JSON, or the platform's ret other than 0, such as
// an expired session), no block and a result of kind kUnreadable with the
// reason in Chinese.
struct RenderedComments {
  Status result;
  std::string html;
};
RenderedComments RenderComments(std::string_view cmt_byte);

}  // namespace work
