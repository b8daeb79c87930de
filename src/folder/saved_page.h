// What a page saved in the folder says about the article it holds, so that a
// file found by name and date alone is taken for an article only when the
// page in it is that article's, never another article's of the same title
// and publish time.
//
// Pure functions; any thread may call them.
#pragma once

#include <string>
#include <string_view>

#include "folder/folder_record.h"

namespace work {

// Who the page says it is: the page's own `mid`, `idx`, `sn` and `__biz` from
// its scripts (`var mid = "…" || …`, `window.mid = '' || '…'`, the first of
// each), else from the account-name link we write (`href="…" id="js_name"`)
// or the page's `msg_link`; and the link's own identity.
struct SavedPageIdentity {
  std::string biz, mid, idx, sn;
  ArticleId linked;  // IdOfAddress of the account-name link; empty without one
};
SavedPageIdentity IdentityOfSavedPage(std::string_view page);

// The long address of the article a page shows itself to be, from its own
// `__biz`, `mid`, `idx` (and `sn`, when it shows one) as IdentityOfSavedPage
// reads them; "" unless it shows all three. Who a page read through a short
// link is, where the page names no long address of its own (og:url).
std::string OwnAddressOf(const SavedPageIdentity& page);

// Whether `page` holds the article known as `id` whose address carries `sn`
// ("" when it carries none):
// - an article with mid and idx: the page shows the same mid and idx (and
//   no other account), or, where it shows no mid, the same sn;
// - a short link: the page's account-name link is that link, or, where the
//   page has no such link, nothing in it says otherwise (a short link names
//   no mid, idx or sn the page could show);
// - an article without identity: every page.
bool SavedPageIsArticle(const SavedPageIdentity& page, const ArticleId& id, std::string_view sn);

}  // namespace work
