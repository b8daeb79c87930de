// Saving one article: fetch (again with the session cookies when it is
// paid), rewrite, add the selected comments, write under the cleaned title
// and stamp with the publish time. An article saved before is skipped.
#pragma once

#include <re2/re2.h>

#include <string>

#include "work/data_structure.h"
#include "work/page_forms.h"
#include "work/save_folder.h"

namespace work {

// What became of one article.
enum class SaveResult {
  kSaved,         // written (with or without its comments)
  kAlreadySaved,  // on disk from an earlier run: nothing fetched
  kNotArticle,    // the platform answered with a notice page: nothing written
  kFetchFailed,   // no complete page arrived
  kSaveFailed,    // the file could not be written
};
struct SaveOutcome {
  SaveResult result = SaveResult::kFetchFailed;
  std::string title;   // the cleaned title, as the messages show it
  std::string url;     // the article's address
  std::string reason;  // for kNotArticle (the notice's text) and the failures
  bool verification = false;  // the notice was the platform's verification page
  bool comments_missing = false;
  std::size_t pictures_missing = 0;  // with -i: pictures kept at their remote address
};

// Saves an article the plan gives to save, under the plan's name in the
// run's folder, and records it. Holds one of `t_queue`'s slots from its first
// step to its last, whatever happens in between. Prints the article's
// messages as they happen. Called from the download workers, or from the main
// thread in single-article mode.
SaveOutcome SingleDownload(Article article, const PlanStep& step, const MainConf& conf, const Cookies& cookies,
                           DownloadSlots& t_queue, SaveFolder& folder);

// With -i, for an article saved before: fetches the pictures its page still
// takes from the network, without fetching the page. Returns how many could
// not be fetched. Called from the download workers.
std::size_t CompletePictures(const Article& article, const PlanStep& step, SaveFolder& folder);

// Applied to the article's address: the account id, the message id, the
// article's index within the message.
extern const RE2 ATC_URL_REG;

}  // namespace work
