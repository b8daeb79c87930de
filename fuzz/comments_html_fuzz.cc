// The comment response body, as the platform sends it, into CommentsHtml.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "article/comments.h"

namespace {

constexpr std::string_view kOpening =
    "<div class=\"discuss_container\" id=\"js_cmt_main\" style=\"display: block;\">"
    "<div class=\"mod_title_context\"><strong class=\"mod_title\">精选留言</strong></div>"
    "<div class=\"discuss_list_wrp\">"
    "<ul class=\"discuss_list\" id=\"js_cmt_list\">";
constexpr std::string_view kClosing = "</ul></div></div>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::string block = work::CommentsHtml(body);
  // Whatever the body, the page gets a whole frame.
  FUZZ_CHECK(block.size() >= kOpening.size() + kClosing.size(), "comment block shorter than its frame");
  FUZZ_CHECK(block.starts_with(kOpening), "comment block does not open with the frame");
  FUZZ_CHECK(block.ends_with(kClosing), "comment block does not close the frame");
  return 0;
}
