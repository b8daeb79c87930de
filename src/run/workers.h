// The downloads of account mode: min(`Threads`, articles) workers take the
// collected articles in list order, each one at a time, with a progress line
// per started article and a summary of the outcomes at the end. Once the
// platform answers several downloads in a row with its verification page, no
// further download starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/records.h"
#include "run/tally.h"
#include "folder/save_folder.h"

namespace work {

// Returns once every started download has ended. Runs on the main thread.
// What one article of a link list brings of its own session: the token of
// its page and the cookies its page set.
struct ArticleSession {
  std::string token;
  Cookies cookies;
  std::string page;  // the page as the first look fetched it, saved from; "" when none was fetched
};

// `sessions`, when given, holds each article's own session in place of
// conf.App_msg_token and `cookies`. `tally` counts every outcome (it may
// already count what came of articles that never reached the list;
// `told_before` then asks for the summary even when the list is empty).
// Keeps the folder's list of unsaved articles (link_list.h) and its index.
// `report` is told of each article's outcome, from the worker that saved it.
void Download(const std::vector<Article>& articles, const MainConf& conf, const Cookies& cookies, SaveFolder& folder,
              const OutcomeReport& report, RunTally& tally, const std::vector<ArticleSession>* sessions = nullptr,
              bool told_before = false);

// The progress line of the `cnt`-th of `article_count` started articles.
std::string ProgressLine(std::size_t cnt, std::size_t article_count, std::string_view name);

}  // namespace work
