// What a run's downloads came to: counts by outcome, the titles that failed,
// and whether the platform is limiting the network (its verification page
// answered several article requests in a row). Safe to record from every
// download thread at once; read by the scheduler's thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "article/article_save.h"

namespace work {

// Verification pages in a row after which no further download starts.
inline constexpr std::size_t kVerificationsBeforeStop = 3;

class RunTally {
 public:
  void Record(const SaveOutcome& outcome);
  // Articles that were never started, the run having stopped early.
  void NotStarted(std::size_t count);
  // Pictures that an article saved before still lacks after a -i rerun.
  void PicturesMissing(std::size_t count);
  // True once kVerificationsBeforeStop verification pages came in a row.
  bool PlatformLimits() const;

  // The closing lines: the counts, the failed titles listed once more, and,
  // when the platform limited the run, what to do about it.
  std::string SummaryText() const;
  // The addresses of the articles that failed, in the order they failed.
  std::vector<std::string> FailedLinks() const;

 private:
  mutable std::mutex lock_;
  std::size_t saved_ = 0, already_ = 0, notices_ = 0, failed_ = 0, not_started_ = 0, comments_missing_ = 0;
  std::size_t pictures_missing_ = 0;
  std::size_t verifications_in_a_row_ = 0;
  bool limited_ = false;
  std::vector<std::string> failed_titles_;
  std::vector<std::string> failed_links_;
};

}  // namespace work
