// The download folder of one run: held against other runs, cleared of
// leftover temporary files, with its record opened, and the plan that says,
// before any download, which article is already saved and which is saved
// under which name. Made once on the main thread before any request; the
// download workers then save through it (Remember is safe from every worker).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <unordered_map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "os/files.h"
#include "model/records.h"
#include "model/status.h"
#include "article/comments.h"
#include "folder/folder_record.h"
#include "folder/save_plan.h"
#include "folder/saved_page.h"

namespace work {

// The list of failed articles a run leaves in the folder (listing/link_list
// writes it); named here so that the folder's clean-up knows its temporary
// files.
inline constexpr std::string_view kFailureListFileName = "失败的文章.txt";

struct SaveFolder {
  SaveFolder(std::string folder_path, platform::FolderLock folder_lock)
      : path(std::move(folder_path)), lock(std::move(folder_lock)) {}
  std::string path;  // the folder options.Path names, resolved (ResolveFolder; "" for the current one)
  platform::FolderLock lock;
  std::unique_ptr<FolderRecord> record;  // null when the folder has no usable record
  std::string run_id;                    // names this run's temporary files
  std::atomic<bool> record_failure_told{false};
  RunStatus* status = nullptr;  // told of a record that cannot be written; set before the run
};

// Takes the folder for this run: resolves `path` once (platform::
// ResolveFolder), locks it, removes the temporary files cut-off runs left
// (of articles, pictures, index, CSV and failure list: only ours, by name
// and place) and opens its record there. Not ok (kFolderBusy) when another
// run holds it: then nothing may be requested or written. A record that
// cannot be used (or something not a file at its name) is told in `notice`
// (kRecord, the record's reason) and the run goes on without it. Neither is
// worded here: the reporter words them by kind. Something not ours at the
// lock file's name is left alone: folder->lock.name_taken().
Status OpenSaveFolder(const std::string& path, std::unique_ptr<SaveFolder>* folder, Status* notice);

// Who an article is: the account, message and position its page's own
// address tells (a short or album link's article is the same article as the
// long link's), else those of its address.
ArticleId IdentityOf(const Article& article);

// What the plan needs of an article: who it is, the stem of its name and the
// older names it may have been saved under.
PlanArticle PlanArticleOf(const Article& article);

// Saved pages read so far for the plan's claims, by file name (none: unread).
using SavedPages = std::unordered_map<std::string, std::optional<SavedPageIdentity>>;
// The plan's test whether a file of the folder holds an article's page
// (save_plan.h holds_article), reading each file at most once into `read`.
// The caller keeps `folder` and `read` while the plan uses it.
std::function<bool(const platform::FolderEntry&, const PlanArticle&)> HoldsArticle(SaveFolder& folder,
                                                                                 SavedPages& read);

// A plan over `entries` (the folder's listing) and the record's (identity,
// file) pairs, stepped through as the record gives them; a record read only
// in part plans as none at all, and `record_read` (when given) says which.
// The caller keeps `folder`, `entries` and `read` while the plan is used.
std::unique_ptr<SavePlanner> StartPlan(SaveFolder& folder, std::span<const platform::FolderEntry> entries,
                                       SavedPages& read, bool* record_read = nullptr);

// Decides for every article, in list order, whether it is saved already and
// under which name the others are saved; records the articles found by the
// file rule alone, so that the next run knows them by who they are.
std::vector<PlanStep> PlanSaves(const std::vector<Article>& articles, SaveFolder& folder);

// Whether each of `articles` is saved in the folder already (record or file
// rule); false for none at all.
bool AllSaved(const std::vector<Article>& articles, SaveFolder& folder);

// Writes the folder's index page and CSV anew from the record (and the
// files saved before the record existed), each only where the file there is
// ours or missing: one the user made is told and left. Main thread, after
// the downloads.
void RefreshIndex(SaveFolder& folder, RunStatus& status);

// Whether `text`, found under the index page's or the CSV's name, is one
// this program wrote (by the marker each holds near its start).
bool IsOurIndexFile(std::string_view name, std::string_view text);

// Tells a record that could not be written, once per run, to folder.status.
// Any thread.
void TellRecordFailure(SaveFolder& folder, const Status& outcome);

// Records what became of a saved article's comments, under each identity
// Remember keeps it by. Nothing for kUnknown. Any thread.
void RememberComments(SaveFolder& folder, const Article& article, CommentsState state, std::size_t count);

// Records a saved article, with the cover kept beside its page when the
// caller knows it (see RecordEntry::local_cover). A record that fails is
// told once per run, to folder.status.
void Remember(SaveFolder& folder, const Article& article, const std::string& file_name,
              std::optional<std::string> local_cover = std::nullopt);

}  // namespace work
