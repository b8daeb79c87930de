// Saving one article: fetch (again with the session cookies when it is
// paid), rewrite, add the selected comments, write under the cleaned title
// and stamp with the publish time. An article saved before is skipped.
#pragma once

#include <re2/re2.h>

#include "work/data_structure.h"

namespace work {

// Holds one of `t_queue`'s slots from its first step to its last, whatever
// happens in between.
void SingleDownload(Article article, const MainConf& conf, const Cookies& cookies, DownloadSlots& t_queue);

// The article's comment id on its rewritten page: group 1.
extern const RE2 CMT_ID_REG;
// Applied to the article's address: the account id, the message id, the
// article's index within the message.
extern const RE2 ATC_URL_REG;

}  // namespace work
