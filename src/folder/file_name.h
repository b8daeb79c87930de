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

namespace work {

// The longest stem FileStem gives, in bytes and in UTF-16 units: every name
// made from a stem (the stamped names with any `n`, and the temporary name
// of any of them) then stays within 255 of both.
inline constexpr std::size_t kMaxStemSize = 195;

// The stem of an article's file names, from its title (already
// HTML-entity-decoded): CleanTitle's cleaning; control characters (U+0000 to
// U+001F, U+007F) and bytes that are not UTF-8 (as U+FFFD) made harmless; a
// reserved Windows device name before the first dot (CON, nul, Com1, ...)
// gets "_" after it; cut at a character boundary to kMaxStemSize; nothing
// but dots and spaces becomes "无标题"; a final dot or space, which Windows
// would drop from a name, is followed by "_". Always valid UTF-8, never
// empty. Earlier versions named files by CleanTitle alone: Title (title.h)
// keeps those stems so that their files are found.
std::string FileStem(std::string_view title);

// stem + ".html": the name an article is saved under when nothing holds it.
std::string PlainName(std::string_view stem);

// The names tried in turn when the plain name is held: n = 0 gives
// "stem_<ms>.html" with ms = date_seconds * 1000 (wrapping in 64 bits, as
// saved files have always been named), n >= 1 gives "stem_<ms>_<n+1>.html".
// Distinct for distinct n of one stem and date (dates whose ms wrap alike
// share names: the save plan takes only names nothing holds).
std::string StampedName(std::string_view stem, std::int64_t date_seconds, std::uint32_t n);

// The temporary file a save writes before renaming it to `final_name`:
// "." + final_name + "." + run_id + ".part" (the dot goes before the base
// name when `final_name` holds a folder). `run_id` is 1 to 16 characters of
// [0-9a-z] (see NewRunId), so two runs never share a temporary file.
std::string TempName(std::string_view final_name, std::string_view run_id);

// True for a temporary name TempName makes, and for the ".<name>.html.part"
// of earlier versions: leftovers of a save that was cut off. Never true for
// an article's file (those end in ".html"). Remove leftovers only while
// holding the folder's lock (platform::FolderLock): without it they may be
// another run's saves in progress.
bool IsOurTempName(std::string_view name);

// A fresh run id for TempName: 12 characters of [0-9a-z], from the system's
// random source and the clock.
std::string NewRunId();

}  // namespace work
