#include "run/tally.h"

namespace work {

void RunTally::Record(const SaveOutcome& outcome) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (outcome.comments_missing) ++comments_missing_;
  pictures_missing_ += outcome.pictures_missing;
  switch (outcome.result) {
    case SaveResult::kSaved:
      ++saved_;
      if (!outcome.url.empty()) settled_links_.push_back(outcome.url);
      return;  // its page's arrival was told by PageArrived, in the order pages came
    case SaveResult::kAlreadySaved:
      ++already_;
      if (!outcome.url.empty()) settled_links_.push_back(outcome.url);
      return;  // no request made: says nothing of the platform
    case SaveResult::kNotArticle:
      ++notices_;
      // The verification page stands for the article, which is still to be
      // saved: it is neither failed nor settled.
      if (outcome.verification) {
        ++verification_stops_;
        if (!outcome.url.empty()) unsaved_links_.push_back(outcome.url);
      } else if (!outcome.url.empty()) {
        settled_links_.push_back(outcome.url);
      }
      break;
    case SaveResult::kFetchFailed:
    case SaveResult::kSaveFailed:
      ++failed_;
      failed_titles_.push_back(outcome.title);
      if (!outcome.url.empty()) {
        failed_links_.push_back(outcome.url);
        unsaved_links_.push_back(outcome.url);
      }
      return;  // a network failure is no answer; a page that arrived was told by PageArrived
  }
  verifications_in_a_row_ = outcome.verification ? verifications_in_a_row_ + 1 : 0;
  if (verifications_in_a_row_ >= kVerificationsBeforeStop) limited_ = true;
}

void RunTally::PageArrived() {
  const std::lock_guard<std::mutex> hold(lock_);
  verifications_in_a_row_ = 0;
}

void RunTally::NotStarted(const std::vector<std::string>& links) {
  const std::lock_guard<std::mutex> hold(lock_);
  not_started_ += links.size();
  for (const std::string& link : links) {
    if (!link.empty()) unsaved_links_.push_back(link);
  }
}

void RunTally::PicturesNotCompleted(std::size_t count) {
  const std::lock_guard<std::mutex> hold(lock_);
  pictures_not_completed_ += count;
}

void RunTally::LeftOut(std::size_t count) {
  const std::lock_guard<std::mutex> hold(lock_);
  left_out_ += count;
}

std::vector<std::string> RunTally::FailedLinks() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return failed_links_;
}

std::vector<std::string> RunTally::UnsavedLinks() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return unsaved_links_;
}

std::vector<std::string> RunTally::SettledLinks() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return settled_links_;
}

bool RunTally::AllSettled() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return failed_ == 0 && not_started_ == 0 && verification_stops_ == 0 && left_out_ == 0 && !limited_;
}

bool RunTally::AllPictures() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return failed_ == 0 && not_started_ == 0 && verification_stops_ == 0 && left_out_ == 0 && !limited_ &&
         pictures_missing_ == 0 && pictures_not_completed_ == 0;
}

bool RunTally::AnyUnsaved() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return failed_ > 0 || not_started_ > 0 || verification_stops_ > 0;
}

bool RunTally::SavedAny() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return saved_ > 0;
}

void RunTally::PicturesMissing(std::size_t count) {
  const std::lock_guard<std::mutex> hold(lock_);
  pictures_missing_ += count;
}

bool RunTally::PlatformLimits() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return limited_;
}

std::string RunTally::SummaryText() const {
  const std::lock_guard<std::mutex> hold(lock_);
  std::string text = "本次：新保存 " + std::to_string(saved_) + " 篇，已存在 " + std::to_string(already_) +
                     " 篇，无法保存 " + std::to_string(notices_) + " 篇，失败 " + std::to_string(failed_) + " 篇";
  if (not_started_ > 0) text += "，未开始 " + std::to_string(not_started_) + " 篇";
  if (failed_ > 0 || not_started_ > 0) text += "（再次运行同一命令即可补全失败的文章）";
  text += "\n";
  if (comments_missing_ > 0) {
    text += "其中 " + std::to_string(comments_missing_) + " 篇已保存但缺少精选留言\n";
  }
  if (pictures_missing_ > 0) {
    text += "共有 " + std::to_string(pictures_missing_) + " 张图片未能保存，已保留原地址，再次运行同一命令可以补上\n";
  }
  if (!failed_titles_.empty()) {
    text += "下载失败的文章：\n";
    for (const std::string& title : failed_titles_) text += "  " + title + "\n";
  }
  if (limited_) {
    text += "平台正在限制当前网络的访问（连续 " + std::to_string(kVerificationsBeforeStop) +
            " 篇文章出现验证页面），已停止开始新的下载。已保存的文章不受影响，未保存的文章不会被记为已下载；"
            "请稍后再次运行同一命令，补全其余文章\n";
  }
  return text;
}

}  // namespace work
