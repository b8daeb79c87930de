// What an article page names of its own account's other sources: the albums
// (合集) it belongs to, the account's homepage (页面模板) where one is linked,
// and every link to another article of the same account. Whole-account mode
// (-a) gathers an account from these.
//
// Read by text, in every form today's pages write them:
//  - albums: `appmsgalbum?__biz=…&action=getalbum&album_id=…` links, and
//    `album_id: '…'` / `album_id: JsDecode('…')` in the page's scripts;
//  - the homepage: `mp/homepage?__biz=…&hid=…` links;
//  - articles: long links `…/s?__biz=…&mid=…&idx=…` anywhere in the page
//    (with `&amp;`, `&amp;amp;` or `\x26amp;` between parameters, `\/`,
//    `scene=21`, `#rd`, `#wechat_redirect`), and short `/s/<id>` links where
//    the body links them (an href in js_content, or in the script copy of the
//    body, `href=\x22…`): the platform's scripts carry short links of its own
//    that are no article of the account.
// Long links name their account; those of another account are counted, not
// kept. A short link names none and is kept (its page tells whose it is).
// The page's own addresses (its address, og:url, msg_link) are left out.
//
// Pure: keeps no state; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace work {

struct AlbumSource {
  std::string biz;       // percent-decoded (`…==`)
  std::string album_id;  // digits
  bool operator==(const AlbumSource&) const = default;
};

struct HomepageSource {
  std::string biz;  // percent-decoded
  std::string hid;
  bool operator==(const HomepageSource&) const = default;
};

struct PageSources {
  // The page's account: its scripts' `biz`, else its address's `__biz`;
  // percent-decoded. "" when neither tells it (nothing below is kept then
  // but short links).
  std::string biz;
  std::vector<AlbumSource> albums;        // each once, in page order
  std::vector<HomepageSource> homepages;  // each once, in page order
  // Article addresses of the same account, each article once, in page order:
  // `https://mp.weixin.qq.com/s?__biz=…&mid=…&idx=…&sn=…` (and `&chksm=…`
  // when the link had it), or `https://mp.weixin.qq.com/s/<id>`.
  std::vector<std::string> articles;
  // The identity keys (ArticleLinkKey) of the articles of other accounts the
  // page links to, each once.
  std::vector<std::string> other_accounts;
  // The page's own identity keys: of its address, its og:url and msg_link
  // (today's pages give their short link there) and its scripts' biz, mid
  // and idx, so that a short link to an article saved through its long one
  // (or the other way round) is known as that article.
  std::vector<std::string> own;
};

// Reads `page` (as sent, or as rewritten: both keep the forms above), the
// article page fetched from `page_address`.
PageSources ReadPageSources(std::string_view page, std::string_view page_address);

// The canonical address of an article link in any of the forms above (long:
// __biz, mid, idx, sn and chksm only; short: the id), and its identity key
// ("biz|mid|idx" or "s/<id>"); both "" when `link` is no article link of the
// platform. For the walk's own de-duplication.
std::string CanonicalArticleAddress(std::string_view link);
std::string ArticleLinkKey(std::string_view link);

}  // namespace work
