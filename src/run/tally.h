// What a run's downloads came to: counts by outcome, the titles that failed,
// which listed articles are settled (saved, there already, or a notice) and
// which are not (failed, not started, stopped by a verification page), and
// whether the platform is limiting the network (its verification page
// answered several article requests in a row). Safe to record from every
// download thread at once; read by the main thread after the downloads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "folder/article_save.h"
#include "base/mutex.h"

namespace work {

// Verification pages in a row after which no further download starts.
inline constexpr std::size_t kVerificationsBeforeStop = 3;

// The counts the run's summary tells, taken at one moment.
struct TallyCounts {
  std::size_t saved = 0;
  std::size_t already = 0;
  std::size_t notices = 0;
  std::size_t failed = 0;
  std::size_t not_started = 0;
  std::size_t comments_missing = 0;
  std::size_t comments_need_session = 0;  // saved without asking: no reader's session
  std::size_t pictures_missing = 0;
  bool limited = false;                     // the platform's verification stop
  std::vector<std::string> failed_titles;  // in the order they failed
};

class RunTally {
 public:
  // What became of an article. A verification page counts toward the stop
  // here, as the fetch found it.
  void Record(const SaveOutcome& outcome);
  // An article's page arrived (the platform answered with no verification
  // page): told by the fetching worker at once, while the article's outcome
  // may come later, once its file is written.
  void PageArrived();
  // Articles that were never started, the run having stopped early: their
  // addresses, in list order.
  void NotStarted(const std::vector<std::string>& links);
  // Picture completions of articles saved before that never started: their
  // pictures may still be missing.
  void PicturesNotCompleted(std::size_t count);
  // Pictures that an article saved before still lacks after a -i rerun.
  void PicturesMissing(std::size_t count);
  // Listed articles that this run leaves out (-n): neither saved nor failed,
  // but the list is not complete in the folder.
  void LeftOut(std::size_t count);
  // True once kVerificationsBeforeStop verification pages came in a row.
  bool PlatformLimits() const;

  // What the closing lines tell (ui/console_status.h words them).
  TallyCounts Counts() const;
  // The addresses of the articles that failed, in the order they failed.
  std::vector<std::string> FailedLinks() const;
  // The addresses of every article this run left unsaved: failed, stopped
  // by a verification page, not started.
  std::vector<std::string> UnsavedLinks() const;
  // The addresses of the articles this run settled: saved, there already,
  // or a notice (not the verification page).
  std::vector<std::string> SettledLinks() const;
  // Whether any article was settled (without a copy of their addresses).
  bool AnySettled() const;

  // True when every article of the run's list is settled: none failed, none
  // was stopped or left out. Update mode marks a list read only then.
  bool AllSettled() const;
  // AllSettled, and no picture is missing or left to complete (-i).
  bool AllPictures() const;
  // True when any article failed or was not started (the exit status).
  bool AnyUnsaved() const;
  // Whether this run wrote any article.
  bool SavedAny() const;

 private:
  mutable Mutex lock_;
  std::size_t saved_ GUARDED_BY(lock_) = 0;
  std::size_t already_ GUARDED_BY(lock_) = 0;
  std::size_t notices_ GUARDED_BY(lock_) = 0;
  std::size_t failed_ GUARDED_BY(lock_) = 0;
  std::size_t not_started_ GUARDED_BY(lock_) = 0;
  std::size_t comments_missing_ GUARDED_BY(lock_) = 0;
  std::size_t comments_need_session_ GUARDED_BY(lock_) = 0;
  std::size_t verification_stops_ GUARDED_BY(lock_) = 0;  // verification pages: not saved, not failed
  std::size_t left_out_ GUARDED_BY(lock_) = 0;
  std::size_t pictures_missing_ GUARDED_BY(lock_) = 0;
  std::size_t pictures_not_completed_ GUARDED_BY(lock_) = 0;
  std::size_t verifications_in_a_row_ GUARDED_BY(lock_) = 0;
  bool limited_ GUARDED_BY(lock_) = false;
  std::vector<std::string> failed_titles_ GUARDED_BY(lock_);
  std::vector<std::string> failed_links_ GUARDED_BY(lock_);
  std::vector<std::string> unsaved_links_ GUARDED_BY(lock_);
  std::vector<std::string> settled_links_ GUARDED_BY(lock_);
};

}  // namespace work
