#include "folder/title.h"

#include <algorithm>

#include "article/page_rewrite.h"
#include "folder/file_name.h"
#include "wechat/page_forms.h"

namespace work {

Title::Title(std::string_view listed)
    : listed_(listed), readable_(ReadableTitle(listed)), stem_(FileStem(readable_)) {
  // Earlier versions cleaned the title as it came, and later cleaned it
  // after decoding without the rules names have since gained.
  for (std::string older : {CleanTitle(listed_), CleanTitle(readable_)}) {
    if (older.empty() || older == stem_) continue;
    if (std::find(older_stems_.begin(), older_stems_.end(), older) != older_stems_.end()) continue;
    older_stems_.push_back(std::move(older));
  }
}

}  // namespace work
