// Saving one article: fetch (again with the session cookies when it is
// paid), rewrite, add the selected comments, write under the cleaned title
// and stamp with the publish time. An article saved before is skipped.
#pragma once

#include <string>
#include <string_view>

#include "work/data_structure.h"

namespace work {

// Holds one of `t_queue`'s slots from its first step to its last, whatever
// happens in between.
void SingleDownload(Article article, const MainConf& conf, const Cookies& cookies, DownloadSlots& t_queue);

// Whether `page` shows the paid-article notice.
bool ShowsPaidNotice(std::string_view page);

// The article's comment id: group 1 of the first match of CMT_ID_REG in `page`.
bool FindCommentId(std::string_view page, std::string* comment_id);

}  // namespace work
