// The names a saved article's files get, made so that every file system the
// program runs on takes them: Linux file systems (255 bytes a name), NTFS,
// FAT and exFAT (255 UTF-16 units, Windows' reserved device names and
// characters, names compared without letter case: base/name_fold.h).
//
// Pure functions of their arguments: any thread may call them at any time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/title.h"
#include "os/temp_name.h"  // the temporary names of its saves

namespace work {

// The stems names are made from come from the title (model/title.h,
// FileStem), which keeps every name made of one within the limits below.

// stem + ".html": the name an article is saved under when nothing holds it.
std::string PlainName(std::string_view stem);

// The names tried in turn when the plain name is held: n = 0 gives
// "stem_<ms>.html" with ms = date_seconds * 1000 (wrapping in 64 bits, as
// saved files have always been named), n >= 1 gives "stem_<ms>_<n+1>.html".
// Distinct for distinct n of one stem and date (dates whose ms wrap alike
// share names: the save plan takes only names nothing holds).
std::string StampedName(std::string_view stem, std::int64_t date_seconds, std::uint32_t n);


}  // namespace work
