// A page, as the platform or a broken proxy may send it, into the reader of
// the sources it names (whole-account mode, -a).
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "check.h"
#include "wechat/page_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  // The page's own address is fixed, so the input bytes vary only the page text.
  const work::PageSources found =
      work::ReadPageSources(page, "https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&mid=1&idx=1");
  // Filled by the first loop and read by the second, so their order matters.
  std::set<std::string> keys;
  for (const std::string& article : found.articles) {
    FUZZ_CHECK(article.rfind("https://mp.weixin.qq.com/s", 0) == 0, "an article link of another host");
    FUZZ_CHECK(work::CanonicalArticleAddress(article) == article, "an article link not in its canonical form");
    // insert().second is false when the key is already there, so two links that differ as text but
    // share a key fail here.
    FUZZ_CHECK(keys.insert(work::ArticleLinkKey(article)).second, "an article kept twice");
  }
  for (const std::string& other : found.other_accounts) {
    // Entries are looked up as they stand and not inserted, so one repeated within other_accounts
    // passes.
    FUZZ_CHECK(keys.count(other) == 0, "an article both of this account and of another");
  }
  for (const work::AlbumSource& album : found.albums) {
    FUZZ_CHECK(album.biz == found.biz, "an album of another account");
    // An empty id needs its own test: find_first_not_of gives npos for it too, as it does for
    // "123".
    FUZZ_CHECK(!album.album_id.empty() && album.album_id.find_first_not_of("0123456789") == std::string::npos,
               "an album id that is not a number");
  }
  for (const work::HomepageSource& homepage : found.homepages) {
    FUZZ_CHECK(homepage.biz == found.biz && !homepage.hid.empty(), "a homepage of another account or without hid");
  }
  return 0;
}
