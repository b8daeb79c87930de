// The save plan: before any download starts, one thread decides for every
// article of the run, in list order, whether it is saved already (and in
// which file) or under which name it is saved now. Deciding all names up
// front, in order, makes them independent of which download finishes first:
// the plan is what a run that saved one article after the other would do.
//
// MakePlan is a pure function of its inputs: any thread may call it; the
// caller gives it the folder as it is (platform::ListFolder) and the
// record's entries. SavePlanner makes the same plan from the record's rows
// as they are read and the articles one at a time (for a large folder).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/files.h"
#include "folder/folder_record.h"

namespace work {

struct PlanArticle {
  ArticleId id;                           // IdOfAddress(article address)
  std::string stem;                       // Title::stem()
  std::vector<std::string> legacy_stems;  // Title::older_stems(): earlier versions' names
  std::int64_t date = 0;                  // publish time, seconds since 1970 UTC
  std::string sn;                         // the sn of its address, "" when it has none
};

struct PlanStep {
  enum class Action { kSkip, kSave };
  enum class SkipWhy {
    kNone,         // not skipped
    kListedTwice,  // the same article came earlier in this list; `file_name` is that one's
    kRecorded,     // the record names a present file for this article
    kSameDate,     // a file of its name with its date is there (no record of it)
  };
  Action action = Action::kSave;
  SkipWhy why = SkipWhy::kNone;
  // Skip: the file that holds the article. Save: the name to save it under.
  // Relative to the folder.
  std::string file_name;
  // Save only: the plain name is held (by a file or folder, the record or an
  // earlier step), so `file_name` is a stamped name.
  bool plain_taken = false;
  // Save only: what holds the plain name is a file in the folder with another
  // date ("已存在，但修改日期不同，判定为重复标题，追加时间戳").
  bool plain_taken_other_date = false;
  // Save only: a symbolic link stands at the plain name (this is its name);
  // it is left as it is, and the article saved under `file_name`.
  std::string link_at_plain;
};

struct PlanInput {
  std::span<const PlanArticle> articles;         // in list order
  std::span<const platform::FolderEntry> folder;  // what the folder holds now
  std::span<const RecordEntry> record;           // empty when there is no usable record
  bool coarse_times = false;                     // platform::CoarseTimes: dates match within 2 s
  // Whether the file `entry` holds `article`'s page (SavedPageIsArticle of
  // what it holds). Asked only of files that the name and date rule would
  // give the article; unset, every such file is taken for it.
  std::function<bool(const platform::FolderEntry& entry, const PlanArticle& article)> holds_article;
};

// The plan made one article at a time, for a caller that has neither the
// whole list nor the whole record at hand: the record's (identity, file)
// pairs are added as the record gives them (a statement stepping its rows),
// the articles handed over in list order. Next gives the step MakePlan would
// give the article at that place of the list, for a record of the pairs
// added so far. Keeps only what the plan needs of each pair and of each
// article planned: no copy of the record or of the list. `folder` must
// outlive the planner. One thread at a time.
class SavePlanner {
 public:
  using HoldsArticle = std::function<bool(const platform::FolderEntry& entry, const PlanArticle& article)>;
  SavePlanner(std::span<const platform::FolderEntry> folder, bool coarse_times, HoldsArticle holds_article);
  ~SavePlanner();
  SavePlanner(const SavePlanner&) = delete;
  SavePlanner& operator=(const SavePlanner&) = delete;

  // The record gives `id` the file `file_name` (relative to the folder);
  // of two pairs of one identity, the first names its file.
  void AddRecorded(const ArticleId& id, const std::string& file_name);
  PlanStep Next(const PlanArticle& article);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// One step per article, in the same order. Rules:
// - skip when the same identity came earlier in the list; else when the
//   record names a file for this identity that is present; else when the
//   plain name, a stamped name of the stem with the article's date, or a
//   legacy stem's plain name is a present regular file with the article's
//   date, that no earlier step claimed, that the record does not give to
//   another identity and that holds the article's page (holds_article; the
//   first such file in that order): a page of another article with the same
//   title and date is never claimed;
// - else save under the plain name when nothing holds it (a present entry, a
//   record entry of another identity, a name an earlier step claimed or
//   chose), else under the first StampedName(stem, date, n), n = 0, 1, ...
//   that nothing holds. Names are compared folded (FoldForCompare,
//   base/name_fold.h), as NTFS, exFAT and case-folding folders compare them.
// No two steps share a file name unless one is kListedTwice.
std::vector<PlanStep> MakePlan(const PlanInput& input);

// The step of an article known before its title is: a kRecorded skip when
// `record` gives the identity of `address` a file that `folder` holds as a
// file; nothing otherwise (the article is planned once its page tells its
// title).
std::optional<PlanStep> RecordedStep(std::string_view address, std::span<const RecordEntry> record,
                                     std::span<const platform::FolderEntry> folder);

}  // namespace work
