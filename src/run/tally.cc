#include "run/tally.h"

namespace work {

void RunTally::Record(const SaveOutcome& outcome) {
  const MutexLock hold(&lock_);
  if (!outcome.comments.ok()) ++comments_missing_;
  if (outcome.result.ok() && !outcome.saved_before && outcome.comments_state == CommentsState::kNoSession) {
    ++comments_need_session_;
  }
  pictures_missing_ += outcome.pictures_missing;
  if (outcome.result.ok()) {
    ++(outcome.saved_before ? already_ : saved_);
    if (!outcome.url.empty()) settled_links_.push_back(outcome.url);
    // Saved now: its page's arrival was told by PageArrived, in the order
    // pages came; saved before: no request made, nothing said of the platform.
    return;
  }
  if (!outcome.result.notice()) {
    ++failed_;
    failed_titles_.push_back(outcome.title);
    if (!outcome.url.empty()) {
      failed_links_.push_back(outcome.url);
      unsaved_links_.push_back(outcome.url);
    }
    return;  // a network failure is no answer; a page that arrived was told by PageArrived
  }
  ++notices_;
  // The verification page stands for the article, which is still to be
  // saved: it is neither failed nor settled.
  const bool verification = outcome.result.kind == Status::Kind::kVerification;
  if (verification) {
    ++verification_stops_;
    if (!outcome.url.empty()) unsaved_links_.push_back(outcome.url);
  } else if (!outcome.url.empty()) {
    settled_links_.push_back(outcome.url);
  }
  verifications_in_a_row_ = verification ? verifications_in_a_row_ + 1 : 0;
  if (verifications_in_a_row_ >= kVerificationsBeforeStop) limited_ = true;
}

void RunTally::PageArrived() {
  const MutexLock hold(&lock_);
  verifications_in_a_row_ = 0;
}

void RunTally::NotStarted(const std::vector<std::string>& links) {
  const MutexLock hold(&lock_);
  // Counts links with an empty address too, so the count may exceed what unsaved_links_ gains.
  not_started_ += links.size();
  for (const std::string& link : links) {
    if (!link.empty()) unsaved_links_.push_back(link);
  }
}

void RunTally::PicturesNotCompleted(std::size_t count) {
  const MutexLock hold(&lock_);
  pictures_not_completed_ += count;
}

void RunTally::LeftOut(std::size_t count) {
  const MutexLock hold(&lock_);
  left_out_ += count;
}

std::vector<std::string> RunTally::FailedLinks() const {
  const MutexLock hold(&lock_);
  return failed_links_;
}

std::vector<std::string> RunTally::UnsavedLinks() const {
  const MutexLock hold(&lock_);
  return unsaved_links_;
}

std::vector<std::string> RunTally::SettledLinks() const {
  const MutexLock hold(&lock_);
  return settled_links_;
}

bool RunTally::AnySettled() const {
  const MutexLock hold(&lock_);
  return !settled_links_.empty();
}

bool RunTally::AllSettled() const {
  const MutexLock hold(&lock_);
  // Left-out articles matter here but not in AnyUnsaved: a run cut short by -n with nothing failed
  // leaves its list unfinished, yet has nothing unsaved to report.
  return failed_ == 0 && not_started_ == 0 && verification_stops_ == 0 && left_out_ == 0 && !limited_;
}

bool RunTally::AllPictures() const {
  const MutexLock hold(&lock_);
  // Spelled out instead of calling AllSettled, which would take lock_ again while it is held here.
  return failed_ == 0 && not_started_ == 0 && verification_stops_ == 0 && left_out_ == 0 && !limited_ &&
         pictures_missing_ == 0 && pictures_not_completed_ == 0;
}

bool RunTally::AnyUnsaved() const {
  const MutexLock hold(&lock_);
  return failed_ > 0 || not_started_ > 0 || verification_stops_ > 0;
}

bool RunTally::SavedAny() const {
  const MutexLock hold(&lock_);
  return saved_ > 0;
}

void RunTally::PicturesMissing(std::size_t count) {
  const MutexLock hold(&lock_);
  pictures_missing_ += count;
}

bool RunTally::PlatformLimits() const {
  const MutexLock hold(&lock_);
  return limited_;
}

TallyCounts RunTally::Counts() const {
  const MutexLock hold(&lock_);
  return TallyCounts{saved_, already_, notices_, failed_, not_started_, comments_missing_, comments_need_session_, pictures_missing_,
                     limited_, failed_titles_};
}

}  // namespace work
