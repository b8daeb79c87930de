// A page, as the platform or a broken proxy may send it, into everything the
// program reads off a page: comment id, token, time, title, notice, the
// comments' place and a share post's text and pictures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "model/title.h"
#include "wechat/page_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const std::string id = work::ReadCommentId(page);
  FUZZ_CHECK(id.find_first_not_of("0123456789") == std::string::npos, "a comment id that is not a number");
  FUZZ_CHECK(id.empty() || id.find_first_not_of('0') != std::string::npos, "a comment id of 0");
  std::string text;
  std::int64_t seconds;
  work::ReadHistoryToken(page, &text);
  if (work::ReadArticleToken(page, &text)) {
    FUZZ_CHECK(text.find("\" ||") == std::string::npos, "a token that runs past its quotes");
  }
  const bool article = work::ReadTitle(page, &text) || work::ReadPublishTime(page, &seconds);
  FUZZ_CHECK(article == work::IsArticlePage(page), "IsArticlePage disagrees with the readers");
  FUZZ_CHECK(!work::NoticeText(page).empty(), "a notice without a text");
  FUZZ_CHECK(work::CommentsPlaceWithoutToast(page) <= page.size(), "the comments' place past the page");
  const std::size_t share_at = work::SharePlace(page);
  FUZZ_CHECK(share_at == std::string_view::npos || share_at <= page.size(), "the share place past the page");
  const std::string share = work::ShareContent(page);
  FUZZ_CHECK(share.find("<script") == std::string::npos, "a share post's text turned into a script");
  for (const std::string& picture : work::SharePictures(page)) {
    FUZZ_CHECK(picture.rfind("http://", 0) == 0 || picture.rfind("https://", 0) == 0, "a picture that is no web address");
  }
  work::ReadableTitle(page);
  return 0;
}
