// An album list answer into ReadAlbumPage, and a link into the album link
// reading, the way they come from outside.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "listing/album.h"
#include "listing/link_list.h"

// Reads the same bytes three times, as an album answer, an album link and a link list, and aborts
// through FUZZ_CHECK when a result breaks a rule.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const work::AlbumPage page = work::ReadAlbumPage(body);
  FUZZ_CHECK(page.result.ok() == page.result.reason.empty(), "an album page is either ok or says what is wrong");
  for (const work::AlbumItem& item : page.items) {
    // With position 0, rfind can match only at the start, so this tests a prefix.
    FUZZ_CHECK(item.article.Url.rfind("https://", 0) == 0, "an album article address that is not https");
    FUZZ_CHECK(item.article.Url.find('#') == std::string::npos, "an album article address keeps its fragment");
  }
  work::AlbumLink link;
  if (work::ReadAlbumLink(body, &link)) {
    const std::string address = work::AlbumPageAddress(link, nullptr);
    // The prefix runs through the '?', fixing host and path: a longer host name that merely begins
    // alike fails at the '/'.
    FUZZ_CHECK(address.rfind("https://mp.weixin.qq.com/mp/appmsgalbum?", 0) == 0, "an album page elsewhere");
  }
  const work::LinkList list = work::ReadLinkList(body);
  for (const std::string& link_text : list.links) {
    FUZZ_CHECK(link_text.rfind("https://", 0) == 0, "a listed link that is not https");
  }
  return 0;
}
