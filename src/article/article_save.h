// Saving one article: fetch (again with the session cookies when it is
// paid), rewrite, add the selected comments, write under the cleaned title
// and stamp with the publish time. An article saved before is skipped.
#pragma once

#include <re2/re2.h>

#include <functional>
#include <string>

#include "run/records.h"
#include "wechat/page_forms.h"
#include "folder/save_folder.h"

namespace work {

// What became of one article.
enum class SaveResult {
  kSaved,         // written (with or without its comments)
  kAlreadySaved,  // on disk from an earlier run: its page not fetched
  kNotArticle,    // the platform answered with a notice page: nothing written
  kFetchFailed,   // no complete page arrived
  kSaveFailed,    // the file could not be written
};
// A page showing the paid-article notice is fetched again with the session.
enum class PaidAccess {
  kFree,          // no notice
  kUnlocked,      // the second fetch shows the article
  kStillLocked,   // the second fetch shows the notice again
  kSecondFailed,  // the second fetch failed (see the result)
};
struct SaveOutcome {
  SaveResult result = SaveResult::kFetchFailed;
  std::string title;   // the cleaned title, as the messages show it
  std::string url;     // the article's address
  std::string reason;  // for kNotArticle (the notice's text) and the failures
  bool verification = false;  // the notice was the platform's verification page
  bool skipped = false;       // kAlreadySaved by the plan: `title` is its file's name
  bool stamped_name = false;  // saved under a time-stamped name: the plain one holds another article
  std::string link_left;      // a symbolic link at the article's plain name, left alone; "" for none
  PaidAccess paid = PaidAccess::kFree;
  bool comments_missing = false;
  std::string comments_reason;
  std::string save_path;             // for kSaveFailed: where the file was to go
  std::size_t pictures_missing = 0;  // with -i: pictures kept at their remote address
  std::size_t pictures_added = 0;    // with -i, for an article saved before: pictures fetched now
  std::string pictures_refused;      // with -i: why the pictures' folder took none (a link at its name)
};

// Told of each article's outcome as soon as it is known, from the thread
// that saved it: the one place that tells the user.
using OutcomeReport = std::function<void(const SaveOutcome&)>;

// Saves an article the plan gives to save, under the plan's name in the
// run's folder, and records it. Holds one of `t_queue`'s slots from its first
// step to its last, whatever happens in between. Prints nothing: what
// happened is in the outcome. Called from the download workers, or from the
// main thread in single-article mode. `kept_page`, when given and not empty,
// is the page as fetched before: it is saved without fetching it again.
SaveOutcome SingleDownload(Article article, const PlanStep& step, const MainConf& conf, const Cookies& cookies,
                           DownloadSlots& t_queue, SaveFolder& folder, const std::string* kept_page = nullptr);

// The outcome of an article the plan skips as saved before.
SaveOutcome SkippedOutcome(const Article& article, const PlanStep& step);

// With -i, for an article saved before: fetches the pictures its page still
// takes from the network, without fetching the page. The outcome (result
// kAlreadySaved) counts the pictures added and those still missing. Called
// from the download workers.
SaveOutcome CompletePictures(const Article& article, const PlanStep& step, SaveFolder& folder);

}  // namespace work
