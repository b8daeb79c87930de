// Link intake and session capture: tells an account link from an article
// link, fetches the page it names, captures the session cookies and the
// comment token, and hands the work on (paging and downloads, or one save).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "listing/link_kind.h"
#include "model/records.h"
#include "folder/article_save.h"
#include "run/pipeline.h"

namespace work {

// Runs all the work of one run for `options.Url`.
// `status` is told all the run has to say: the listing, the mode, the
// folder's notices (main thread), and each article as it starts and ends
// (from the worker that saves it). False when any listed article failed or was not started
// (the run's exit status 1); true for every other run.
bool Collect(Options& options, RunStatus& status);



// The message-list address of an account link, but for the offset value.
std::string MessageListBase(std::string_view url);

// What single-article mode reads off an article page, in any of the forms
// the platform writes (wechat/page_forms.h).
struct ArticlePageFacts {
  bool has_title = false;
  bool has_date = false;
  bool has_token = false;
  std::string title;
  std::int64_t date = 0;
  std::string token;
};
ArticlePageFacts ReadArticlePage(std::string_view page);


}  // namespace work
