/*
 * Sorts a link by case-sensitive substring tests, where the first match wins.
 */
#include "listing/link_kind.h"

#include "listing/album.h"
#include "listing/homepage.h"

namespace work {

LinkKind ClassifyLink(std::string_view url) {
  if (url.find("profile_ext?action=home") != std::string_view::npos) return LinkKind::kAccount;
  // `__biz` must come first in the query: "/s?mid=1&__biz=x" does not match here.
  if (url.find("/s?__biz=") != std::string_view::npos) return LinkKind::kArticle;
  if (url.find("/s/") != std::string_view::npos) return LinkKind::kArticle;
  if (IsAlbumLink(url)) return LinkKind::kAlbum;
  if (IsHomepageLink(url)) return LinkKind::kHomepage;
  return LinkKind::kNeither;
}

}  // namespace work
