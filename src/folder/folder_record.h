// The folder record: a small SQLite database in the download folder that
// remembers which file holds which saved article, so that a rerun knows its
// articles by who they are and not only by file name and date. It also keeps
// how far an account's list has been read completely (for later use).
//
// The record only ever adds knowledge: a damaged, locked or unwritable record
// file is reported (the result of Open, of kind kRecord) and the run goes on without
// it; the file is then left exactly as it was, never deleted or rewritten.
// File names are stored relative to the folder, so the record survives the
// folder being moved. Addresses are stored without their key and pass_ticket.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "base/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace work {

// The record's file in the download folder. Articles' files always end in
// ".html" and temporary files in ".part", so no article can take this name.
inline constexpr std::string_view kRecordFileName = ".tolvane-record.sqlite";

// Who an article is: the account, message and position from its address
// (__biz, mid, idx), or for a short "/s/ID" link its address.
struct ArticleId {
  std::string biz;
  std::string mid;
  std::string idx;
  std::string short_url;  // set only when the address lacks __biz, mid or idx; see IdOfAddress

  bool empty() const { return biz.empty() && short_url.empty(); }
  // One text per identity (equal exactly when the identities are), for maps.
  std::string Key() const;
  bool operator==(const ArticleId&) const = default;
};

// The identity of the article at `address`: __biz, mid and idx (or appmsgid
// and itemidx) of its query as the address reader gives them (QueryPairs:
// "&" or "&amp;", percent-decoded). Without them: a short "/s/ID" link's
// address without query and fragment, any other address as
// AddressWithoutSecrets keeps it; "http://" is read as "https://".
ArticleId IdOfAddress(std::string_view address);

// What the record knows of one saved article.
struct RecordEntry {
  ArticleId id;
  std::string file_name;          // relative to the folder, e.g. "标题.html"
  std::string title;
  std::int64_t publish_time = 0;  // seconds since 1970 UTC
  std::string address;            // stored as AddressWithoutSecrets keeps it
  std::string account_name;
  std::string digest;
  std::string cover_address;
  bool original = false;
  std::int64_t saved_at = 0;      // seconds since 1970 UTC; 0: Put fills in now
  // The cover kept beside the page (-i), as the index links it: a relative
  // address into the page's pictures folder, "" when none is kept. Unset
  // when not known (records from before it was kept, or a save that did not
  // look): Put then keeps what the record held.
  std::optional<std::string> local_cover;
  // The album (合集) the article was listed from; "" when not known: Put then
  // keeps what the record held.
  std::string album;
  // What became of its comments as PutComments keeps them (the state's name,
  // "" when unknown, and the count shown): read by EachEntry, never put by Put.
  std::string comments_state;
  std::int64_t comments_count = 0;
};

// How far an account's message list has been read completely.
struct AccountProgress {
  std::string biz;
  std::int64_t complete_until_offset = 0;
  bool reached_end = false;
  std::int64_t updated_at = 0;  // seconds since 1970 UTC; 0: PutProgress fills in now
};

// What the record knows of an article's selected comments: the state's
// name (article/comments.h CommentsStateName; "" for a record that never
// said) and the count shown.
struct CommentsEntry {
  ArticleId id;
  std::string state;
  std::int64_t count = 0;
  std::int64_t updated_at = 0;  // seconds since 1970 UTC; 0: PutComments fills in now
};

// A source of an account's articles that the record keeps, so that -u can
// bring the whole folder up to date without a link: an album, a homepage, a
// feed given with -f. `biz` percent-decoded ("" for a feed of no known account).
struct SourceEntry {
  enum class Kind { kAlbum, kHomepage, kFeed };
  std::string biz;
  Kind kind = Kind::kAlbum;
  std::string key;              // album_id, hid, or the feed's address (without session values)
  std::string title;            // the album's; "" when not told
  std::int64_t article_count = -1;  // the album's own count, a homepage's articles found; -1: not told
  std::int64_t read_to_end_at = 0;  // when a run last read it to its end (seconds since 1970 UTC); 0: never
};

// An article link found in an account's pages and not yet saved: what the
// next run of the walk goes on with.
struct FrontierEntry {
  std::string biz;
  std::string article_key;  // who the article is (wechat/page_sources.h ArticleLinkKey)
  std::string address;      // stored as AddressWithoutSecrets keeps it
  std::string found_from;   // the address of the page that named it
};

struct OpenedRecord;

// An open record. Every member may be called from any thread at the same
// time: the calls are serialized inside. Put and PutProgress are durable when
// they return ok (each is one transaction, synced to disk). Every failure is
// of kind kRecord, its reason in Simplified Chinese, for the user.
class FolderRecord {
 public:
  // Opens the record in `folder` ("" for the current folder; a trailing "/"
  // or "\" is fine), creating it when there is none. Waits at most
  // `busy_milliseconds` for a lock another program holds, here and in every
  // later call. Checks the file before writing anything to it. Any thread;
  // the caller keeps one record per folder for the whole run, opened while
  // it holds the folder's lock (platform::FolderLock).
  static OpenedRecord Open(const std::string& folder, int busy_milliseconds = 2000);

  ~FolderRecord();
  FolderRecord(const FolderRecord&) = delete;
  FolderRecord& operator=(const FolderRecord&) = delete;

  // Adds the entry, replacing one of the same identity. Called right after the
  // article's file got its final name.
  Status Put(const RecordEntry& entry);
  // Every entry, in no particular order.
  Status Entries(std::vector<RecordEntry>* entries);
  // Every entry, in no particular order, handed to `take` as its row is read
  // (one statement stepping the rows: no list of them all). The record is
  // held meanwhile: `take` must not call it. After a failure `take` may have
  // seen some of the entries.
  Status EachEntry(const std::function<void(RecordEntry&&)>& take);
  // The entry of exactly this identity (one row found by the articles' key,
  // whatever the record's size; no other identity's entry, however alike),
  // `*entry` empty when there is none or on failure.
  Status Find(const ArticleId& id, std::optional<RecordEntry>* entry);
  // Sets the local cover (see RecordEntry) of the entries naming `file_name`,
  // after their page was rewritten or first read for it.
  Status PutLocalCover(std::string_view file_name, std::string_view local_cover);

  // The comments' state of an article, kept beside its entry (a record of
  // an older version gains the table on Open; its articles have none).
  Status PutComments(const CommentsEntry& entry);
  // Every article's comments' state, in no particular order.
  Status Comments(std::vector<CommentsEntry>* entries);

  Status PutProgress(const AccountProgress& progress);
  // `*progress` is empty when the account has none.
  Status GetProgress(std::string_view biz, std::optional<AccountProgress>* progress);
  // Every account whose list progress is kept (the keys without a "kind:"
  // prefix): the accounts read through their message list.
  Status ProgressAccounts(std::vector<std::string>* bizes);

  // The sources and names of the accounts (tables added to older records on
  // opening). PutSource replaces the entry of the same biz, kind and key.
  Status PutSource(const SourceEntry& source);
  Status Sources(std::vector<SourceEntry>* sources);
  Status PutAccountName(std::string_view biz, std::string_view name);
  // "" when the record has none.
  Status AccountName(std::string_view biz, std::string* name);

  // Which album listed which article, in the album's order: for the index's
  // album sections. PutAlbumArticles replaces what the album held before.
  Status PutAlbumArticles(std::string_view album_id, const std::vector<ArticleId>& articles);
  // Every (album id, article) pair, by album, in the album's order.
  Status AlbumArticles(std::vector<std::pair<std::string, ArticleId>>* listed);

  // The walk's frontier: links found, not yet saved. Each Put and Forget is
  // one transaction.
  Status PutFrontier(const std::vector<FrontierEntry>& found);
  Status ForgetFrontier(std::string_view biz, const std::vector<std::string>& article_keys);
  Status Frontier(std::string_view biz, std::vector<FrontierEntry>* found);

 private:
  explicit FolderRecord(sqlite3* db);

  Mutex lock_;
  sqlite3* db_ GUARDED_BY(lock_);  // one statement at a time on the connection
  sqlite3_stmt* put_ GUARDED_BY(lock_) = nullptr;  // Put's insert, prepared on first use
};

struct OpenedRecord {
  Status result;
  std::unique_ptr<FolderRecord> record;  // set exactly when result.ok()
};

}  // namespace work
