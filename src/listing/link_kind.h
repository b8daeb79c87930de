// What kind of link the user gave: an account's history page, an article,
// an album, a homepage, or none of them. Pure; any thread.
#pragma once

#include <string_view>

namespace work {

// Account and article links are told first, so every link that worked
// before goes where it went; album and homepage links after them.
enum class LinkKind { kAccount, kArticle, kAlbum, kHomepage, kNeither };
LinkKind ClassifyLink(std::string_view url);

}  // namespace work
