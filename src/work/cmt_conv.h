// Renders the platform's comment response as the page's block of selected
// reader comments ("精选留言"), each with its replies.
#pragma once

#include <string>
#include <string_view>

namespace work {

// `cmt_byte` is the comment response body. A body that is no JSON, or holds
// no "elected_comment" array, gives the empty frame. A comment or reply that
// is not an object or lacks one of its texts is left out.
std::string Cmt_conv(std::string_view cmt_byte);

}  // namespace work
