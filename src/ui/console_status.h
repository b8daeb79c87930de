// The one voice of the pipeline on the console: every line told of an
// article while a run lasts (progress, what a page showed, outcomes), in
// Simplified Chinese, word for word as the program has always said them;
// also every line of the listings, the run and the folder. Any thread: each
// call prints its lines in one piece.
#pragma once

#include <cstddef>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/console.h"
#include "os/launch.h"
#include "run/pipeline.h"
#include "model/status.h"
#include "run/tally.h"

namespace work {

// The progress line of the `cnt`-th of `article_count` articles, to be saved
// as `file_stem` (cut for width: at most 40 bytes at a character boundary,
// padded to 30 characters), ending in "\r".
std::string ProgressLine(std::size_t cnt, std::size_t article_count, std::string_view file_stem);

// What single-article mode tells of a page it has read: each Set-Cookie
// masked, then the title, the time and the masked token.
std::string PageReadText(const ListedArticle& item);

// The lines of an outcome. Single-article mode words the failures found
// before the title was known as it always has.
std::string FinishedText(const SaveOutcome& outcome, bool single_article);

// The closing lines of a run: the counts, the failed titles listed once
// more, and, when the platform limited the run, what to do about it.
std::string SummaryText(const TallyCounts& counts);

// The closing line of -c.
std::string CommentsFillText(const CommentsFillCounts& counts);

// The words of an album's last line: what the album holds, what was found.
std::string AlbumClosingLine(const AlbumResult& result);

// Said when memory ran out and the run ends (main.cpp): a constant, as
// nothing may be allocated to say it.
inline constexpr std::string_view kOutOfMemoryText =
    "\n内存不足，程序已停止。已保存的文章不受影响；保存目录中未完成的临时文件会在下次运行时清理，"
    "再次运行同一命令即可继续\n";

// A command as it is typed in `shell`: `program` (a path), then each
// argument, quoted where that shell (and, on Windows, the program's own
// reading of its command line) needs it. cmd: "…" (backslashes before a quote
// or the end doubled); PowerShell: & '…' for the program, '…' for arguments
// (every kind of single quote doubled; a final backslash doubled where the
// argument holds a space, which Windows PowerShell 5 passes on in "…");
// POSIX shells: '…' ('\'' for a quote). Arguments of letters, digits and
// -_./: (and \ on Windows) stand bare.
std::string CommandText(platform::Shell shell, std::string_view program, const std::vector<std::string>& arguments);

// The line that tells how to retry the unsaved articles (`arguments` as
// RunStatus::RetryCommand gives them). After a double-click it says to paste
// the list's path at the prompt, then the cmd form.
std::string RetryText(platform::Shell shell, std::string_view program, const std::vector<std::string>& arguments);

// Every event of a run in its words on the console. The text goes to `out`
// (the console unless a test gives another), each event in one piece.
class ConsoleStatus : public RunStatus {
 public:
  using Out = std::function<void(std::string_view text)>;
  // `shell` and `program`: how the retry command is written (tests give theirs).
  explicit ConsoleStatus(bool single_article, Out out = platform::Print,
                         platform::Shell shell = platform::StartingShell(), std::string program = platform::ProgramPath())
      : single_article_(single_article), out_(std::move(out)), shell_(shell), program_(std::move(program)) {}
  void ArticleStarted(std::size_t position, std::size_t count, std::string_view file_stem) override;
  void PageRead(const ListedArticle& item) override;
  void ArticleFinished(const SaveOutcome& outcome) override;

  void ListingPageRead(std::size_t collected, std::optional<SignedWord> offset) override;
  void ListingFailed(ListingKind kind, const std::string& reason, bool stopped) override;
  void ListEmpty(const std::string& problem) override;
  void ListUnreadable(SignedWord offset) override;
  void ListOffsetStuck(SignedWord next, SignedWord offset, std::size_t collected) override;
  void ListingStoppedEarly() override;
  void AccountListEnded(SignedWord offset) override;
  void AlbumListEnded(const AlbumResult& result) override;
  void HomepageListEnded(std::size_t columns, std::size_t found) override;
  void ClosedListNeedsArticle() override;
  void WalkFound(const WalkCounts& counts) override;
  void LimitWaitLeft(long seconds_left) override;
  void FolderHasNoSources() override;
  void UpdatingAccount(const std::string& name) override;
  void AccountNeedsLink(const std::string& name) override;

  void ModeStarted(ModeNote mode) override;
  void UpdateReadsAll(UpdateNote why, SignedWord offset) override;
  void CookieSet(const std::string& set_cookie) override;
  void SessionToken(const std::string& token) override;
  void HistoryPageFailed(const std::string& description) override;
  void NotArticleLink() override;

  void LinkSourceUnreadable(const std::string& source, const std::string& error) override;
  void LinkSourceFetchFailed(const std::string& address, const std::string& error) override;
  void LinkSourceLineSkipped(std::size_t number, const std::string& line) override;
  void LinkSourceItemsWithoutLink(std::size_t count) override;
  void LinkSourceMoreLinesSkipped(std::size_t count) override;
  void LinkSourceItemHosts(const std::vector<std::pair<std::string, std::size_t>>& hosts) override;
  void LinkSourceTooDeep(std::size_t most_depth, std::size_t parts) override;
  void LinkSourceTooManyLinks(std::size_t most, std::size_t left_out) override;
  void LinkSourceFeedsListed(std::size_t count, std::size_t left_out) override;
  void LinkSourceFeedStarted(const std::string& address) override;
  void LinkSourceFeedsRead(std::size_t total) override;
  void LinkSourceRead(std::size_t count) override;

  void CommentsNeedRecord() override;
  void CommentsNeedSession() override;
  void CommentsFillStarted(std::size_t count) override;
  void CommentsFilled(std::size_t position, std::size_t count, const std::string& title, CommentsState state,
                      std::size_t comments, const std::string& reason) override;
  void CommentsFillStopped(CommentsState why, const std::string& reason) override;
  void CommentsFillEnded(const CommentsFillCounts& counts) override;

  void DownloadStarted() override;
  void DownloadEnded() override;
  void RunSummary(const RunTally& tally) override;

  void FolderRefused(const Status& refusal) override;
  void FolderNotice(const Status& notice) override;
  void LockFileNotOurs(const std::string& name) override;
  void FailureListNotOurs(const std::string& name) override;
  void FailureListWriteFailed(const std::string& error) override;
  void RetryCommand(const std::vector<std::string>& arguments) override;
  void FolderUnreadable(const std::string& error) override;
  void IndexFileNotOurs(const std::string& name) override;
  void IndexWriteFailed(const std::string& name, const std::string& reason) override;
  void RecordWriteFailed(const std::string& reason) override;

 private:
  const bool single_article_;
  const Out out_;
  const platform::Shell shell_;
  const std::string program_;
};

}  // namespace work
