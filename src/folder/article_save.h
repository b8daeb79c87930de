// Saving one article: fetch (again with the session cookies when it is
// paid), rewrite, add the selected comments, write under the cleaned title
// and stamp with the publish time. An article saved before is skipped.
#pragma once

#include <re2/re2.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "base/status.h"
#include "model/records.h"
#include "wechat/page_forms.h"
#include "folder/save_folder.h"
#include "article/arriving_page.h"
#include "article/comments.h"
#include "wechat/page_sources.h"

namespace work {

// A page showing the paid-article notice is fetched again with the session.
enum class PaidAccess {
  kFree,          // no notice
  kUnlocked,      // the second fetch shows the article
  kStillLocked,   // the second fetch shows the notice again
  kSecondFailed,  // the second fetch failed (see the result)
};
// What became of one article.
struct SaveOutcome {
  // Ok: written (with or without its comments), or on disk from an earlier
  // run (`saved_before`). Else why not: a page other than the article
  // (result.notice(): kNotice with the notice's text, kVerification,
  // kNoTitleOrDate) is not written and not failed; kDisk: the file could not
  // be written (see `save_path`); any other kind: no complete page arrived.
  Status result;
  bool saved_before = false;  // ok, on disk from an earlier run: its page not fetched
  std::string title;   // the cleaned title, as the messages show it
  std::string url;     // the article's address
  bool skipped = false;       // saved before by the plan: `title` is its file's name
  bool stamped_name = false;  // saved under a time-stamped name: the plain one holds another article
  std::string link_left;      // a symbolic link at the article's plain name, left alone; "" for none
  PaidAccess paid = PaidAccess::kFree;
  Status comments;  // not ok: saved without its selected comments, for this reason
  // What became of its comments, for the record (kUnknown for an article
  // not written), and how many the page shows.
  CommentsState comments_state = CommentsState::kUnknown;
  std::size_t comments_count = 0;
  std::string save_path;             // for kDisk: where the file was to go
  std::size_t pictures_missing = 0;  // with -i: pictures kept at their remote address
  std::size_t pictures_added = 0;    // with -i, for an article saved before: pictures fetched now
  std::string pictures_refused;      // with -i: why the pictures' folder took none (a link at its name)
  bool first_look = false;  // failed or a notice before any title was known: `title` is the address
  // With -a, for a page fetched and saved: the sources of its account it
  // names (wechat/page_sources.h), read once from the finished page.
  PageSources found;
};

// Told of each article's outcome as soon as it is known, from the thread
// that saved it: the one place that tells the user.
using OutcomeReport = std::function<void(const SaveOutcome&)>;

// What a page's first fetch found besides the page, when the listing did
// not know the article's title: the Set-Cookie values and the session.
struct FetchedArticle {
  std::optional<ArrivingPage> page;
  std::vector<std::string> set_cookies;  // as they came, in order
  Session session;
};

// The reason told for a page that shows a title or a time but not both.
inline constexpr std::string_view kNoTitleOrDate = "页面中没有找到文章标题或发布时间";

// Fetches the article's page once, rewriting it as it arrives (again with
// `cookies` when it shows the paid notice). Without `title_known` (the page
// is read before the article is planned), reads the page's own address into
// `article.PageAddress`, its session into `fetched`, and its title and time
// into `article` only where `article` has none: what the listing gave stays.
// False, with the failure or notice in `outcome`, when there is no article
// page to save. Prints nothing. Any thread; each article by one at a time.
bool FetchArticle(Article& article, bool title_known, const Cookies& cookies, FetchedArticle* fetched,
                  SaveOutcome* outcome);

// Asks for the selected comments of the article `id` (its __biz, mid and
// idx) in thread `comment_id` with the session's token and cookies, and
// renders them. The state tells what came of it; a request sent to the
// platform's check pages is kLimited. Prints nothing. Any thread.
RenderedComments FetchCommentBlock(const ArticleId& id, const std::string& comment_id, const Session& session);

// A fetched article made ready to be written: its comments fetched and put
// in place, its pictures saved with -i. `pieces` point into the fetched page
// and into `comments` / `pictures_page`, so it stays where it was made (held
// by pointer); the fetched page must outlive the write.
struct PreparedSave {
  PreparedSave() = default;
  PreparedSave(const PreparedSave&) = delete;
  PreparedSave& operator=(const PreparedSave&) = delete;

  Article article;
  std::string file_name;
  std::string comments;
  std::string style;  // the reading stylesheet, for a page without its place in the head
  std::string pictures_page;
  std::string local_cover;  // the cover kept in the pictures folder (-i), for the record; "" for none
  std::vector<std::string_view> pieces;
  SaveOutcome outcome;  // what fetching and preparing found
};

// Prepares a fetched article for the plan's name in the run's folder: its
// comments (with `session`'s token and cookies), its pictures with -i.
// `outcome` holds what the fetch found. Prints nothing. Any thread.
std::unique_ptr<PreparedSave> PrepareSave(Article article, const PlanStep& step, const Options& options, const Session& session,
                         FetchedArticle& fetched, SaveFolder& folder, SaveOutcome outcome);

// Writes a prepared article whole (temporary file, flushed, renamed, folder
// synced) and records it. Prints nothing. Any thread, one article at a time
// each.
SaveOutcome WritePrepared(PreparedSave& prepared, SaveFolder& folder);

// The outcome of an article the plan skips as saved before.
SaveOutcome SkippedOutcome(const Article& article, const PlanStep& step);

// With -i, for an article saved before: fetches the pictures its page still
// takes from the network, without fetching the page. The page keeps its
// modification time, whatever time the listing gives. The outcome (ok, saved
// before) counts the pictures added and those still missing. Called
// from the download workers.
SaveOutcome CompletePictures(const Article& article, const PlanStep& step, SaveFolder& folder);

}  // namespace work
