// The temporary file every save of ours writes before it renames it into
// place, and the run id that keeps two runs' temporary files apart: made
// here, below every stage that saves (articles, pictures, the folder's own
// files), so that each names them one way and the clean-up knows them all.
//
// Pure functions of their arguments but NewRunId (the system's random source
// and the clock): any thread may call them at any time.
#pragma once

#include <string>
#include <string_view>

namespace work {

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
