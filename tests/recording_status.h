// A RunStatus that keeps every event it is told, in order, as a short line
// naming the event and its values, for tests to compare. Any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "folder/article_save.h"
#include "listing/album.h"
#include "run/pipeline.h"
#include "model/status.h"
#include "run/tally.h"

namespace work {

class EventRecorder : public RunStatus {
 public:
  // The events so far.
  std::vector<std::string> Events() {
    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // adding.
    const std::lock_guard<std::mutex> hold(events_lock_);
    return events_;
  }

  void ArticleStarted(std::size_t position, std::size_t count, std::string_view file_stem) override {
    Add("started " + std::to_string(position) + "/" + std::to_string(count) + " " + std::string(file_stem));
  }
  void PageRead(const ListedArticle& item) override { Add("page read " + item.article.title.listed()); }
  // Only the reason is kept, not the status kind: two outcomes with the same reason give the same
  // line.
  void ArticleFinished(const SaveOutcome& outcome) override { Add("finished " + outcome.result.reason); }

  // The offset part is left out when there is none: 20 collected at offset 10 gives "collected 20
  // offset 10", otherwise just "collected 20".
  void ListingPageRead(std::size_t collected, std::optional<SignedWord> offset) override {
    Add("collected " + std::to_string(collected) + (offset ? " offset " + std::to_string(*offset) : ""));
  }
  void ListingFailed(ListingKind kind, const std::string& reason, bool stopped) override {
    // A kind other than account or album is written as homepage, so a new ListingKind would need
    // its own branch. A stopped album listing gives "failed album stopped: " and the reason.
    Add(std::string("failed ") + (kind == ListingKind::kAccount ? "account" : kind == ListingKind::kAlbum ? "album" : "homepage") +
        (stopped ? " stopped: " : ": ") + reason);
  }
  void ListEmpty(const std::string& problem) override { Add("list empty: " + problem); }
  void ListUnreadable(SignedWord offset) override { Add("list unreadable at " + std::to_string(offset)); }
  // The next offset comes first, then the current one: 10, 10 and 20 give "offset stuck 10 at 10
  // with 20".
  void ListOffsetStuck(SignedWord next, SignedWord offset, std::size_t collected) override {
    Add("offset stuck " + std::to_string(next) + " at " + std::to_string(offset) + " with " + std::to_string(collected));
  }
  void ListingStoppedEarly() override { Add("stopped early"); }
  void AccountListEnded(SignedWord offset) override { Add("account ended at " + std::to_string(offset)); }
  // Records how many articles the result holds, not which.
  void AlbumListEnded(const AlbumResult& result) override {
    Add("album ended with " + std::to_string(result.articles.size()));
  }
  // Columns come before articles found: 2 and 15 give "homepage ended 2 columns 15".
  void HomepageListEnded(std::size_t columns, std::size_t found) override {
    Add("homepage ended " + std::to_string(columns) + " columns " + std::to_string(found));
  }

  void ClosedListNeedsArticle() override { Add("closed list: needs an article"); }
  void WalkFound(const WalkCounts& c) override {
    Add("walk found " + std::to_string(c.albums) + " albums " + std::to_string(c.album_articles) + " articles " +
        std::to_string(c.homepage_columns) + " columns " + std::to_string(c.linked) + " linked " +
        std::to_string(c.other_accounts) + " others " + std::to_string(c.left) + " left");
  }
  void LimitWaitLeft(long seconds_left) override { Add("waiting " + std::to_string(seconds_left)); }
  void FolderHasNoSources() override { Add("folder has no sources"); }
  void UpdatingAccount(const std::string& name) override { Add("updating " + name); }
  void AccountNeedsLink(const std::string& name) override { Add("needs a link: " + name); }
  void ModeStarted(ModeNote mode) override { Add("mode " + std::to_string(static_cast<int>(mode))); }
  void UpdateReadsAll(UpdateNote why, SignedWord offset) override {
    Add("update reads all " + std::to_string(static_cast<int>(why)) + " " + std::to_string(offset));
  }
  void CookieSet(const std::string& set_cookie) override { Add("cookie " + set_cookie); }
  void SessionToken(const std::string& token) override { Add("token " + token); }
  void HistoryPageFailed(const std::string& description) override { Add("history failed: " + description); }
  void NotArticleLink() override { Add("not an article link"); }

  void LinkSourceUnreadable(const std::string& source, const std::string& error) override {
    Add("source unreadable " + source + ": " + error);
  }
  void LinkSourceFetchFailed(const std::string& address, const std::string& error) override {
    Add("source fetch failed " + address + ": " + error);
  }
  void LinkSourceLineSkipped(std::size_t number, const std::string& line) override {
    Add("line skipped " + std::to_string(number) + " " + line);
  }
  void LinkSourceItemsWithoutLink(std::size_t count) override { Add("items without link " + std::to_string(count)); }
  void LinkSourceMoreLinesSkipped(std::size_t count) override { Add("more lines skipped " + std::to_string(count)); }
  void LinkSourceItemHosts(const std::vector<std::pair<std::string, std::size_t>>& hosts) override {
    std::string named;
    for (const auto& [host, count] : hosts) named += " " + host + "=" + std::to_string(count);
    Add("item hosts" + named);
  }
  void LinkSourceTooDeep(std::size_t most_depth, std::size_t parts) override {
    Add("too deep " + std::to_string(most_depth) + " " + std::to_string(parts));
  }
  void LinkSourceTooManyLinks(std::size_t most, std::size_t left_out) override {
    Add("too many links " + std::to_string(most) + " " + std::to_string(left_out));
  }
  void LinkSourceFeedsListed(std::size_t count, std::size_t left_out) override {
    Add("feeds " + std::to_string(count) + " " + std::to_string(left_out));
  }
  void LinkSourceFeedStarted(const std::string& address) override { Add("feed " + address); }
  void LinkSourceFeedsRead(std::size_t total) override { Add("feeds read " + std::to_string(total)); }
  void LinkSourceRead(std::size_t count) override { Add("links " + std::to_string(count)); }

  void CommentsNeedRecord() override { Add("comments need a record"); }
  void CommentsNeedSession() override { Add("comments need a session"); }
  void CommentsFillStarted(std::size_t count) override { Add("comments to fill " + std::to_string(count)); }
  void CommentsFilled(std::size_t position, std::size_t count, const std::string& title, CommentsState state,
                      std::size_t comments, const std::string& reason) override {
    Add("comments " + std::to_string(position) + "/" + std::to_string(count) + " " + title + " " +
        std::string(CommentsStateName(state)) + " " + std::to_string(comments) + " " + reason);
  }
  void CommentsFillStopped(CommentsState why, const std::string& reason) override {
    Add("comments stopped " + std::string(CommentsStateName(why)) + ": " + reason);
  }
  void CommentsFillEnded(const CommentsFillCounts&) override { Add("comments ended"); }

  void DownloadStarted() override { Add("download started"); }
  void DownloadEnded() override { Add("download ended"); }
  // Marks when the summary came; the tally's figures are not recorded.
  void RunSummary(const RunTally&) override { Add("summary"); }

  void FolderRefused(const Status& refusal) override { Add("folder refused: " + refusal.reason); }
  void FolderNotice(const Status& notice) override { Add("folder notice: " + notice.reason); }
  void LockFileNotOurs(const std::string& name) override { Add("lock file not ours " + name); }
  void FailureListNotOurs(const std::string& name) override { Add("failure list not ours " + name); }
  void FailureListWriteFailed(const std::string& error) override { Add("failure list write failed: " + error); }
  void RetryCommand(const std::vector<std::string>& arguments) override {
    std::string command = "retry";
    for (const std::string& argument : arguments) command += " " + argument;
    Add(command);
  }
  void FolderUnreadable(const std::string& error) override { Add("folder unreadable: " + error); }
  void IndexFileNotOurs(const std::string& name) override { Add("index not ours " + name); }
  void IndexWriteFailed(const std::string& name, const std::string& reason) override {
    Add("index write failed " + name + ": " + reason);
  }
  void RecordWriteFailed(const std::string& reason) override { Add("record write failed: " + reason); }

 private:
  // Callers build the text before the lock is taken, so it is held just for the append. With
  // several threads, the order kept is the order in which they got the lock.
  void Add(std::string event) {
    const std::lock_guard<std::mutex> hold(events_lock_);
    events_.push_back(std::move(event));
  }
  // Private, so a subclass with lists of its own needs a lock of its own, as RecordingStatus has.
  std::mutex events_lock_;
  std::vector<std::string> events_;
};

}  // namespace work
