// Saving one article: fetch (again with the session cookies when it is
// paid), rewrite, add the selected comments, write under the cleaned title
// and stamp with the publish time. An article saved before is skipped.
#pragma once

#include "work/data_structure.h"

namespace work {

// Holds one of `t_queue`'s slots from its first step to its last, whatever
// happens in between.
void SingleDownload(Article article, const MainConf& conf, const Cookies& cookies, DownloadSlots& t_queue);

}  // namespace work
