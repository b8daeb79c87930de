// What the user is told while a run lasts: one event per kind of thing that
// happened, and the words for it live in one place (ui/console_status.h).
// Work units tell events here and never print. Each method is one event;
// the listing and run events come from the main thread, the article events
// from the workers, RecordWriteFailed from whichever thread finishes a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "model/records.h"

namespace work {

struct ListedArticle;
struct SaveOutcome;
struct AlbumResult;
class RunTally;
struct CommentsFillCounts;
enum class CommentsState;  // article/comments.h

// Which list a listing event comes from; each words its failures its own way.
enum class ListingKind { kAccount, kAlbum, kHomepage };

// The modes that announce themselves before their listing.
enum class ModeNote { kAlbumWithoutSession, kHomepageWithoutSession, kSingleArticle, kWholeAccount, kUpdateFolder,
                      kFillComments };

// What whole-account mode (-a) found of the account, for its closing line.
struct WalkCounts {
  std::size_t albums = 0;            // albums of the account listed
  std::size_t album_articles = 0;    // articles those lists held
  std::size_t homepage_columns = 0;  // columns of its homepage
  std::size_t linked = 0;            // articles found only through links in its pages
  std::size_t other_accounts = 0;    // articles of other accounts linked, not followed
  std::size_t left = 0;              // found but left for the next run (-n, a stop)
};

// Why update mode reads the whole list this time.
enum class UpdateNote { kNoRecord, kListUnfinished, kPicturesUnfinished };

class RunStatus {
 public:
  virtual ~RunStatus() = default;

  // The article at 1-based `position` of `count` starts, to be saved under
  // the planned `file_stem`. Told in list order.
  virtual void ArticleStarted(std::size_t position, std::size_t count, std::string_view file_stem) = 0;
  // A page whose title was not known has arrived and is an article.
  virtual void PageRead(const ListedArticle& item) = 0;
  // What became of one article.
  virtual void ArticleFinished(const SaveOutcome& outcome) = 0;

  // A page of a list was read: `collected` articles so far; the account's
  // list also tells the offset reached.
  virtual void ListingPageRead(std::size_t collected, std::optional<SignedWord> offset) = 0;
  // A list could not be read further. `stopped`: what came before is kept.
  virtual void ListingFailed(ListingKind kind, const std::string& reason, bool stopped) = 0;
  // The account's list came back empty or refused, `problem` says why.
  virtual void ListEmpty(const std::string& problem) = 0;
  // The account's message document at `offset` could not be read.
  virtual void ListUnreadable(SignedWord offset) = 0;
  // The account's list named a next offset that does not move on.
  virtual void ListOffsetStuck(SignedWord next, SignedWord offset, std::size_t collected) = 0;
  // Update mode stopped reading the account's list at a page all saved.
  virtual void ListingStoppedEarly() = 0;
  // The account's list is closed (the platform answers readers an empty
  // list) and the run has nothing else to go on from.
  virtual void ClosedListNeedsArticle() = 0;
  // Whole-account mode is done gathering: what it found and left.
  virtual void WalkFound(const WalkCounts& counts) = 0;
  // -w: the run goes on after `seconds_left` (told each minute while it waits).
  virtual void LimitWaitLeft(long seconds_left) = 0;
  // -u over a folder: the record names no source to update from.
  virtual void FolderHasNoSources() = 0;
  // -u over a folder: the account `name` is updated from its recorded sources.
  virtual void UpdatingAccount(const std::string& name) = 0;
  // -u over a folder: the account `name` was read through its message list,
  // which needs a fresh link (its session is never kept).
  virtual void AccountNeedsLink(const std::string& name) = 0;
  // The account's list is read, up to `offset`.
  virtual void AccountListEnded(SignedWord offset) = 0;
  // An album's list is read.
  virtual void AlbumListEnded(const AlbumResult& result) = 0;
  // A homepage's columns are read.
  virtual void HomepageListEnded(std::size_t columns, std::size_t found) = 0;

  // The run starts in a mode that says so first.
  virtual void ModeStarted(ModeNote mode) = 0;
  // Update mode will read the whole list; `offset` where the last run stopped.
  virtual void UpdateReadsAll(UpdateNote why, SignedWord offset) = 0;
  // The platform set a cookie (told masked).
  virtual void CookieSet(const std::string& set_cookie) = 0;
  // The account's session token, as read from its history page (told masked).
  virtual void SessionToken(const std::string& token) = 0;
  // The account's history page could not be fetched.
  virtual void HistoryPageFailed(const std::string& description) = 0;
  // The link is neither an account, an article, an album nor a homepage.
  virtual void NotArticleLink() = 0;

  // A list of links (-f) could not be read from the file `source`.
  virtual void LinkSourceUnreadable(const std::string& source, const std::string& error) = 0;
  // A list of links could not be fetched from `address` (told masked).
  virtual void LinkSourceFetchFailed(const std::string& address, const std::string& error) = 0;
  // Line `number` of a plain list is not an article link (told masked).
  virtual void LinkSourceLineSkipped(std::size_t number, const std::string& line) = 0;
  // `count` entries of a feed or export held no article link.
  virtual void LinkSourceItemsWithoutLink(std::size_t count) = 0;
  // `count` more lines of a plain list, past those named, held no link.
  virtual void LinkSourceMoreLinesSkipped(std::size_t count) = 0;
  // The hosts those entries link to instead (a feed service's own pages),
  // with how many entries each; told once per source.
  virtual void LinkSourceItemHosts(const std::vector<std::pair<std::string, std::size_t>>& hosts) = 0;
  // A JSON source nested deeper than `most_depth` levels: `parts` arrays or
  // objects below it were skipped with all they held.
  virtual void LinkSourceTooDeep(std::size_t most_depth, std::size_t parts) = 0;
  // A source held more than `most` article links: `left_out` were not kept.
  virtual void LinkSourceTooManyLinks(std::size_t most, std::size_t left_out) = 0;
  // An OPML list names `count` feeds to read (and `left_out` past the most
  // that are read), each then read in turn from its `address` (told
  // masked); in the end they held `total` article links.
  virtual void LinkSourceFeedsListed(std::size_t count, std::size_t left_out) = 0;
  virtual void LinkSourceFeedStarted(const std::string& address) = 0;
  virtual void LinkSourceFeedsRead(std::size_t total) = 0;
  // The list of links holds `count` article links.
  virtual void LinkSourceRead(std::size_t count) = 0;

  // -c: the folder has no usable record, which alone knows what lacks comments.
  virtual void CommentsNeedRecord() = 0;
  // -c: the link gives no reader's session (or one the platform refused).
  virtual void CommentsNeedSession() = 0;
  // -c: `count` saved articles of the account may gain their comments.
  virtual void CommentsFillStarted(std::size_t count) = 0;
  // -c: what became of the `position`-th of them: kSaved with `comments`,
  // kNoneElected, kClosed (not asked), kFailed with `reason`.
  virtual void CommentsFilled(std::size_t position, std::size_t count, const std::string& title, CommentsState state,
                              std::size_t comments, const std::string& reason) = 0;
  // -c stops asking: the session was refused (kExpired) or the platform
  // limits (kLimited), for `reason`.
  virtual void CommentsFillStopped(CommentsState why, const std::string& reason) = 0;
  // -c ended with these counts.
  virtual void CommentsFillEnded(const CommentsFillCounts& counts) = 0;

  // The download phase starts and ends; the summary of what became of all.
  virtual void DownloadStarted() = 0;
  virtual void DownloadEnded() = 0;
  virtual void RunSummary(const RunTally& tally) = 0;

  // The folder cannot be used (kFolderBusy: another run holds it), or can,
  // with `notice` (kRecord: without its record, for the reason given).
  virtual void FolderRefused(const Status& refusal) = 0;
  virtual void FolderNotice(const Status& notice) = 0;
  // Something not ours (a link, a named pipe) stands at the lock file's
  // name `name`: left alone, the folder held without it.
  virtual void LockFileNotOurs(const std::string& name) = 0;
  // The folder's own files: failure list, index, record.
  virtual void FailureListNotOurs(const std::string& name) = 0;
  virtual void FailureListWriteFailed(const std::string& error) = 0;
  // The arguments (after the program's own name) of the command that
  // retries what is left unsaved: "-f", the failure list, then the options.
  virtual void RetryCommand(const std::vector<std::string>& arguments) = 0;
  virtual void FolderUnreadable(const std::string& error) = 0;
  virtual void IndexFileNotOurs(const std::string& name) = 0;
  virtual void IndexWriteFailed(const std::string& name, const std::string& reason) = 0;
  virtual void RecordWriteFailed(const std::string& reason) = 0;
};

}  // namespace work
