/*
 * Checks the per-folder download record through its public calls, and the reading of article
 * identities from addresses. The fixture tests write through an opened FolderRecord, close it by
 * ending a scope or resetting the pointer, open the folder again and compare what comes back. Some
 * prepare or alter the file with plain sqlite3 calls first, to get an older, foreign or locked
 * record. An open record shuts out other connections, so whatever opened the file last must be
 * closed before the next one opens it. The closing test for addresses needs no folder.
 */
#include "folder/folder_record.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace work {
namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture object for each TEST_F, so folder_ and the record inside it
// belong to one test and nothing carries over between tests.
class FolderRecordTest : public ::testing::Test {
 protected:
  // The random number in the folder's name keeps test processes that run side by side from writing
  // into each other's record.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tolvane-record-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  // Runs after the test body has returned, also when an ASSERT ended it early. The test's local
  // OpenedRecord objects are destroyed by then, so the folder is removed with their files closed.
  void TearDown() override { fs::remove_all(folder_); }

  // Gives the folder with a trailing "/". Open is also called with a path that lacks it, and both
  // spellings must reach the same record.
  std::string Folder() const { return folder_.string() + "/"; }
  fs::path RecordPath() const { return folder_ / std::string(kRecordFileName); }

  // Reads the database file byte for byte; binary mode keeps line ends unconverted. Only the main
  // file is read, so what was written shows here reliably once the record has been closed and its
  // write-ahead log folded in.
  std::string ReadRecordFile() const {
    std::ifstream in(RecordPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Builds a full entry around one mid, which goes into the identity, the title and the address
  // alike: "100" gives the title 标题100 and an address with mid=100. local_cover and album are left
  // unset, which Put takes as not known. A caller that wants a short link must replace the id
  // afterwards.
  static RecordEntry Entry(std::string mid, std::string file) {
    RecordEntry entry;
    entry.id = {"MzA5", mid, "1", ""};
    entry.file_name = std::move(file);
    entry.title = "标题" + entry.id.mid;
    entry.publish_time = 1700000000;
    // The address carries session values on purpose. Put has to drop them: with mid 100, what is
    // read back ends at "&mid=100&idx=1".
    entry.address = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=" + mid + "&idx=1&key=SECRET&uin=MYUIN&pass_ticket=TICKET&exportkey=EXPORT&scene=126";
    entry.account_name = "测试号";
    entry.digest = "摘要";
    entry.cover_address = "https://mmbiz.example/c.jpg";
    entry.original = true;
    entry.saved_at = 1700000100;
    return entry;
  }

  // A record as the first version made it (no comments' table, no cover or
  // album columns), as saved archives hold it: one article, then `more`.
  void MakeFirstVersionRecord(const std::string& more) const {
    sqlite3* db = nullptr;
    // ASSERT_ macros return from the function they stand in and so need one that returns void.
    // They end only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(sqlite3_open(RecordPath().string().c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE articles(biz TEXT NOT NULL, mid TEXT NOT NULL, idx TEXT NOT NULL, short_url TEXT NOT NULL,"
        " file_name TEXT NOT NULL, title TEXT NOT NULL, publish_time INTEGER NOT NULL, address TEXT NOT NULL,"
        " account_name TEXT NOT NULL, digest TEXT NOT NULL, cover_address TEXT NOT NULL, original INTEGER NOT NULL,"
        " saved_at INTEGER NOT NULL, PRIMARY KEY (biz, mid, idx, short_url)) WITHOUT ROWID;"
        "CREATE TABLE account_progress(biz TEXT NOT NULL PRIMARY KEY, complete_until_offset INTEGER NOT NULL,"
        " reached_end INTEGER NOT NULL, updated_at INTEGER NOT NULL) WITHOUT ROWID;"
        "INSERT INTO articles VALUES ('MzA5', '7', '1', '', '旧文.html', '旧文', 1700000000,"
        " 'https://mp.weixin.qq.com/s?__biz=MzA5&mid=7&idx=1', '测试号', '摘要', '', 0, 1700000100);" +
        more + "PRAGMA application_id=1416588406; PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  fs::path folder_;
};

// Three puts leave two rows, because the first two share the identity MzA5/100/1 and the later
// file name wins.
TEST_F(FolderRecordTest, KeepsWhatWasPutAcrossReopening) {
  {
    // The record lives in its own block so that it is closed before the second Open below; while
    // it is open it holds the file.
    OpenedRecord opened = FolderRecord::Open(Folder());
    ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
    ASSERT_TRUE(opened.record->Put(Entry("100", "旧名.html")).ok());
    ASSERT_TRUE(opened.record->Put(Entry("100", "标题100.html")).ok());  // same article: replaces
    RecordEntry short_link = Entry("", "短链.html");
    // Replaces the whole identity. The entry is then known by its short_url alone, with biz, mid
    // and idx empty.
    short_link.id = IdOfAddress("https://mp.weixin.qq.com/s/AbC-12_x");
    ASSERT_TRUE(opened.record->Put(short_link).ok());
  }
  OpenedRecord reopened = FolderRecord::Open(folder_.string());  // no trailing "/" either
  ASSERT_TRUE(reopened.result.ok()) << reopened.result.reason;
  std::vector<RecordEntry> entries;
  ASSERT_TRUE(reopened.record->Entries(&entries).ok());
  ASSERT_EQ(entries.size(), 2u);
  // Entries promises no order here, so the two rows are told apart by whether they have a
  // short_url.
  const RecordEntry& article = entries[0].id.short_url.empty() ? entries[0] : entries[1];
  const RecordEntry& short_link = entries[0].id.short_url.empty() ? entries[1] : entries[0];
  EXPECT_EQ(article.id, (ArticleId{"MzA5", "100", "1", ""}));
  EXPECT_EQ(article.file_name, "标题100.html");
  EXPECT_EQ(article.title, "标题100");
  EXPECT_EQ(article.publish_time, 1700000000);
  EXPECT_EQ(article.address, "https://mp.weixin.qq.com/s?__biz=MzA5&mid=100&idx=1");  // no secrets stored
  EXPECT_EQ(article.account_name, "测试号");
  EXPECT_EQ(article.digest, "摘要");
  EXPECT_EQ(article.cover_address, "https://mmbiz.example/c.jpg");
  EXPECT_TRUE(article.original);
  EXPECT_EQ(article.saved_at, 1700000100);
  EXPECT_EQ(short_link.id.short_url, "https://mp.weixin.qq.com/s/AbC-12_x");
  EXPECT_EQ(short_link.file_name, "短链.html");
  // Searching the raw file covers all columns at once. Both entries were put with key=SECRET in
  // their address, the short link's too, since only its id was replaced.
  EXPECT_EQ(ReadRecordFile().find("SECRET"), std::string::npos);
}

// Four threads share one record and put 25 articles each. The mids t * 1000 + i never meet (thread
// 0 uses 0 to 24, thread 3 uses 3000 to 3024), so no put replaces another and a lost one shows as
// fewer than 100 entries.
TEST_F(FolderRecordTest, PutsFromSeveralThreadsAllArrive) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  {
    OpenedRecord opened = FolderRecord::Open(Folder());
    ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
    std::vector<std::thread> threads;
    // One counter for each thread: a thread changes only its own element, so no lock is needed,
    // and the counters are read after the join.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const std::string mid = std::to_string(t * 1000 + i);
          if (!opened.record->Put(Entry(mid, mid + ".html")).ok()) ++failures[t];
        }
      });
    }
    // Joining comes before reading the counters, and before the block ends and destroys the record
    // the threads use.
    for (std::thread& thread : threads) thread.join();
    for (const int failed : failures) EXPECT_EQ(failed, 0);
  }
  OpenedRecord reopened = FolderRecord::Open(Folder());
  ASSERT_TRUE(reopened.result.ok()) << reopened.result.reason;
  std::vector<RecordEntry> entries;
  ASSERT_TRUE(reopened.record->Entries(&entries).ok());
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEach));
  // Each file name was made from its mid, so a row that mixed the values of two concurrent puts
  // would fail here even though the count is right.
  for (const RecordEntry& entry : entries) EXPECT_EQ(entry.file_name, entry.id.mid + ".html");
}

// Runs twice, with bytes that are no database and then with a valid database of another program.
// Each gets its own message and no record object, and the file must stay identical.
TEST_F(FolderRecordTest, DamagedOrForeignFilesAreReportedAndLeftAsTheyWere) {
  std::string garbage;
  // 37 is odd, so each run of 256 bytes holds every byte value once. The text begins 11, 48, 85,
  // which is not how an SQLite file starts.
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
  for (const bool foreign : {false, true}) {
    // In the second round this clears away the garbage file, which sqlite3 could not use for
    // making the foreign table. In the first round there is nothing to remove, and that is no
    // error.
    fs::remove(RecordPath());
    if (foreign) {
      // Some other program's database under the record's name.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(RecordPath().string().c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('x');", nullptr, nullptr,
                             nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    } else {
      std::ofstream(RecordPath(), std::ios::binary) << garbage;
    }
    // Taken after the writer has closed the file, so the comparison below sees only what Open did.
    // Open must recognise a file as its own before it changes anything in it.
    const std::string before = ReadRecordFile();
    const OpenedRecord opened = FolderRecord::Open(Folder());
    const std::string said = foreign ? "文件 .tolvane-record.sqlite 不是本程序的下载记录，已原样保留"
                                     : "下载记录文件 .tolvane-record.sqlite 已损坏，已原样保留";
    EXPECT_EQ(opened.result, Status(Status::Kind::kRecord, said)) << opened.result.reason;
    EXPECT_EQ(opened.record, nullptr);
    EXPECT_EQ(ReadRecordFile(), before);
  }
}

TEST_F(FolderRecordTest, ARecordAnotherProgramLocksIsReportedBusyWithoutWaitingLong) {
  // The returned record is a temporary and is destroyed at the end of this statement. What stays
  // is a valid record file that nobody holds, ready for the other connection to lock.
  ASSERT_TRUE(FolderRecord::Open(Folder()).result.ok());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(RecordPath().string().c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes the lock at once; a plain BEGIN would wait for the first statement, and Open
  // would find the file free.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const OpenedRecord locked = FolderRecord::Open(Folder(), 50);
  EXPECT_EQ(locked.result, Status(Status::Kind::kRecord, "下载记录文件正被其他程序占用")) << locked.result.reason;

  // Ends the transaction and with it the lock, so that the same Open call now succeeds.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  OpenedRecord opened = FolderRecord::Open(Folder(), 50);
  ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
  EXPECT_TRUE(opened.record->Put(Entry("1", "1.html")).ok());
  // The run holds the record from opening to closing: another program can
  // neither write nor read it meanwhile, and the run's writes go on.
  ASSERT_EQ(sqlite3_open(RecordPath().string().c_str(), &other), SQLITE_OK);
  // The timeout is in milliseconds: sqlite3 keeps trying for about that long before it returns
  // SQLITE_BUSY.
  sqlite3_busy_timeout(other, 50);
  EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_BUSY);
  EXPECT_EQ(sqlite3_exec(other, "SELECT count(*) FROM articles", nullptr, nullptr, nullptr), SQLITE_BUSY);
  EXPECT_TRUE(opened.record->Put(Entry("2", "2.html")).ok());
  sqlite3_close(other);
  // Closing has to come before the check for the log file and before the next Open, as the run
  // would otherwise still hold the record.
  opened.record.reset();
  // Closed, it holds both entries, and the write-ahead log is folded in.
  EXPECT_FALSE(std::filesystem::exists(RecordPath().string() + "-wal"));
  OpenedRecord again = FolderRecord::Open(Folder(), 50);
  ASSERT_TRUE(again.result.ok()) << again.result.reason;
  std::vector<RecordEntry> entries;
  ASSERT_TRUE(again.record->Entries(&entries).ok());
  EXPECT_EQ(entries.size(), 2u);
}

// Open makes the record file but not the folder around it: a folder that does not exist is
// reported as a failure to create or write the file.
TEST_F(FolderRecordTest, AMissingFolderCannotHoldARecord) {
  const OpenedRecord opened = FolderRecord::Open((folder_ / "没有这个目录").string());
  EXPECT_EQ(opened.result, Status(Status::Kind::kRecord, "无法创建或写入下载记录文件（没有写入权限或目录只读）"))
      << opened.result.reason;
  EXPECT_EQ(opened.record, nullptr);
}

// A record made before the index's columns (local cover, album) opens,
// gains them, and keeps its rows; a later Put that does not know them keeps
// what the record held, one that knows replaces it.
TEST_F(FolderRecordTest, AnOlderRecordGainsTheIndexColumnsAndKeepsWhatAPutDoesNotKnow) {
  {
    ASSERT_NO_FATAL_FAILURE(MakeFirstVersionRecord(""));
  }
  OpenedRecord opened = FolderRecord::Open(Folder());
  ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
  // Captures `opened` by reference, so it reads whichever record is open at the time, also after
  // the reopening below. It uses EXPECT because ASSERT cannot stand in a lambda that returns a
  // value, and it gives a default entry for an empty list instead of reading past its end.
  const auto only = [&]() {
    std::vector<RecordEntry> entries;
    EXPECT_TRUE(opened.record->Entries(&entries).ok());
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? RecordEntry{} : entries[0];
  };
  RecordEntry older = only();
  EXPECT_EQ(older.file_name, "旧文.html");
  EXPECT_FALSE(older.local_cover.has_value());  // not known: the index reads the page once
  EXPECT_EQ(older.album, "");

  // The row is found by file name here, not by the article's identity.
  ASSERT_TRUE(opened.record->PutLocalCover("旧文.html", "%E6%97%A7%E6%96%87_files/1.jpg").ok());
  EXPECT_EQ(only().local_cover, std::optional<std::string>("%E6%97%A7%E6%96%87_files/1.jpg"));
  RecordEntry listed = Entry("7", "旧文.html");
  listed.album = "山间合集";
  ASSERT_TRUE(opened.record->Put(listed).ok());  // no cover known: the recorded one stays
  EXPECT_EQ(only().local_cover, std::optional<std::string>("%E6%97%A7%E6%96%87_files/1.jpg"));
  EXPECT_EQ(only().album, "山间合集");
  RecordEntry saved_again = Entry("7", "旧文.html");
  // local_cover has three states: no value means not known and leaves the recorded cover, an empty
  // string means known to have none and replaces it, and other text is the path. album has no such
  // third state: empty means not told, so a Put with an empty album leaves the recorded one.
  saved_again.local_cover = "";  // saved anew without -i: no cover kept
  ASSERT_TRUE(opened.record->Put(saved_again).ok());
  EXPECT_EQ(only().local_cover, std::optional<std::string>(""));
  EXPECT_EQ(only().album, "山间合集");  // a list that does not tell the album keeps it
  // The reset is needed before the assignment below. The right side of an assignment is evaluated
  // first, so the new Open would run while the old record still held the file.
  opened.record.reset();

  // Reopening a record that has the columns adds nothing and loses nothing.
  opened = FolderRecord::Open(Folder());
  ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
  EXPECT_EQ(only().album, "山间合集");
}

// One entry looked up by who it is, in a record made now and in one of an
// older version (no comments' table, no cover or album columns, as saved
// archives hold it): only the exact identity finds it.
TEST_F(FolderRecordTest, FindGivesTheEntryOfExactlyThatIdentity) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older record" : "new record");
    fs::remove(RecordPath());
    if (older) {
      // Adds the short link as a second article, so that both rounds hold the same two identities
      // and one table of cases serves them.
      ASSERT_NO_FATAL_FAILURE(MakeFirstVersionRecord(
          "INSERT INTO articles VALUES ('', '', '', 'https://mp.weixin.qq.com/s/AbC', '短链.html', '短链', 1700000000,"
          " 'https://mp.weixin.qq.com/s/AbC', '测试号', '', '', 0, 1700000100);"));
    }
    OpenedRecord opened = FolderRecord::Open(Folder());
    ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
    if (!older) {
      ASSERT_TRUE(opened.record->Put(Entry("7", "旧文.html")).ok());
      RecordEntry short_link = Entry("0", "短链.html");
      short_link.id = {"", "", "", "https://mp.weixin.qq.com/s/AbC"};
      ASSERT_TRUE(opened.record->Put(short_link).ok());
      // Only the new record gets a comments state. The checks at the end therefore expect "saved"
      // and 3 there, and an empty state and 0 in the older one.
      ASSERT_TRUE(opened.record->PutComments(CommentsEntry{Entry("7", "").id, "saved", 3, 0}).ok());
    }
    struct Case {
      const char* what;
      ArticleId id;
      const char* file;  // nullptr: none found
    };
    // The absent cases each differ from a stored identity in one part: the mid, the idx, the biz,
    // or the letter case of the short link. A lookup that ignored one of them would find an entry.
    // Finding nothing is still an ok result, for an empty identity too.
    const Case cases[] = {
        {"present", {"MzA5", "7", "1", ""}, "旧文.html"},
        {"a short link, present", {"", "", "", "https://mp.weixin.qq.com/s/AbC"}, "短链.html"},
        {"absent", {"MzA5", "8", "1", ""}, nullptr},
        {"another position of the message", {"MzA5", "7", "2", ""}, nullptr},
        {"another account", {"MzA6", "7", "1", ""}, nullptr},
        {"another short link", {"", "", "", "https://mp.weixin.qq.com/s/abc"}, nullptr},
        {"no identity", {}, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::optional<RecordEntry> found = RecordEntry{};  // Find empties it when nothing is found
      ASSERT_TRUE(opened.record->Find(c.id, &found).ok());
      if (c.file == nullptr) {
        EXPECT_FALSE(found.has_value());
        continue;
      }
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->id, c.id);
      EXPECT_EQ(found->file_name, c.file);
    }
    // All of the entry, as EachEntry gives it.
    std::optional<RecordEntry> found;
    ASSERT_TRUE(opened.record->Find({"MzA5", "7", "1", ""}, &found).ok());
    ASSERT_TRUE(found.has_value());
    // One expectation fits both rounds: the older row was inserted with this short address, and in
    // the new record Put cut the session values off.
    EXPECT_EQ(found->address, "https://mp.weixin.qq.com/s?__biz=MzA5&mid=7&idx=1");
    EXPECT_EQ(found->account_name, "测试号");
    EXPECT_EQ(found->comments_state, older ? "" : "saved");
    EXPECT_EQ(found->comments_count, older ? 0 : 3);
    EXPECT_EQ(found->local_cover.has_value(), false);
  }
}

// An account without progress gives an ok result and an empty optional. The second put for MzA5
// replaces the first, so 90 is read back and not 40, and the row of the other account does not
// disturb it.
TEST_F(FolderRecordTest, AccountProgressIsKeptPerAccount) {
  OpenedRecord opened = FolderRecord::Open(Folder());
  ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
  std::optional<AccountProgress> progress;
  ASSERT_TRUE(opened.record->GetProgress("MzA5", &progress).ok());
  EXPECT_FALSE(progress.has_value());
  ASSERT_TRUE(opened.record->PutProgress({"MzA5", 40, false, 1700000000}).ok());
  ASSERT_TRUE(opened.record->PutProgress({"MzA5", 90, true, 1700000500}).ok());
  ASSERT_TRUE(opened.record->PutProgress({"Other", 10, false, 0}).ok());
  ASSERT_TRUE(opened.record->GetProgress("MzA5", &progress).ok());
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->complete_until_offset, 90);
  EXPECT_TRUE(progress->reached_end);
  EXPECT_EQ(progress->updated_at, 1700000500);
  ASSERT_TRUE(opened.record->GetProgress("Other", &progress).ok());
  ASSERT_TRUE(progress.has_value());
  EXPECT_GT(progress->updated_at, 0);  // filled in when not given
}

TEST_F(FolderRecordTest, CommentsStatesAreKeptAndAnOlderRecordGainsTheirTable) {
  {
    OpenedRecord opened = FolderRecord::Open(Folder());
    ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
    ASSERT_TRUE(opened.record->Put(Entry("1", "一.html")).ok());
  }
  // A record of the version before: the same file without the table.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(RecordPath().string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE article_comments", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  OpenedRecord opened = FolderRecord::Open(Folder());
  ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
  std::vector<CommentsEntry> comments;
  ASSERT_TRUE(opened.record->Comments(&comments).ok());
  EXPECT_TRUE(comments.empty());  // its articles' states are unknown
  ASSERT_TRUE(opened.record->PutComments({{"MzA5", "1", "1", ""}, "no_session", 0, 1700000000}).ok());
  ASSERT_TRUE(opened.record->PutComments({{"MzA5", "1", "1", ""}, "saved", 7, 1700000500}).ok());
  ASSERT_TRUE(opened.record->PutComments({{"", "", "", "https://mp.weixin.qq.com/s/AbC"}, "closed", 0, 0}).ok());
  // An entry without any identity is refused, unlike a lookup by an empty identity, which merely
  // finds nothing. The count of two below shows that no row was added.
  EXPECT_FALSE(opened.record->PutComments({{}, "saved", 1, 0}).ok());
  ASSERT_TRUE(opened.record->Comments(&comments).ok());
  ASSERT_EQ(comments.size(), 2u);
  // The checks below go by position, so the entries are first put into a fixed order by their
  // keys.
  std::sort(comments.begin(), comments.end(),
            [](const CommentsEntry& a, const CommentsEntry& b) { return a.id.Key() < b.id.Key(); });
  EXPECT_EQ(comments[0].id, (ArticleId{"MzA5", "1", "1", ""}));
  EXPECT_EQ(comments[0].state, "saved");  // the later state replaces the earlier
  EXPECT_EQ(comments[0].count, 7);
  EXPECT_EQ(comments[0].updated_at, 1700000500);
  EXPECT_EQ(comments[1].state, "closed");
  EXPECT_GT(comments[1].updated_at, 0);
  std::vector<RecordEntry> entries;
  ASSERT_TRUE(opened.record->Entries(&entries).ok());
  EXPECT_EQ(entries.size(), 1u);  // the articles stay as they were
}

// A record as the versions before whole-account mode made it: its two
// tables only. It opens, keeps its articles and gains the sources, accounts
// and frontier; what is put there survives reopening, without session values.
TEST_F(FolderRecordTest, AnOlderRecordGainsTheSourceTablesAndKeepsThem) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(RecordPath().string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE articles(biz TEXT NOT NULL, mid TEXT NOT NULL, idx TEXT NOT NULL,"
                           " short_url TEXT NOT NULL, file_name TEXT NOT NULL, title TEXT NOT NULL,"
                           " publish_time INTEGER NOT NULL, address TEXT NOT NULL, account_name TEXT NOT NULL,"
                           " digest TEXT NOT NULL, cover_address TEXT NOT NULL, original INTEGER NOT NULL,"
                           " saved_at INTEGER NOT NULL, PRIMARY KEY (biz, mid, idx, short_url)) WITHOUT ROWID;"
                           "CREATE TABLE account_progress(biz TEXT NOT NULL PRIMARY KEY,"
                           " complete_until_offset INTEGER NOT NULL, reached_end INTEGER NOT NULL,"
                           " updated_at INTEGER NOT NULL) WITHOUT ROWID;"
                           "INSERT INTO articles VALUES('MzA5','7','1','','旧.html','旧',1,'a','号','','',1,1);"
                           "INSERT INTO account_progress VALUES('MzA5',10,1,1);"
                           "INSERT INTO account_progress VALUES('album:31',20,1,1);"
                           "PRAGMA application_id=1416588406; PRAGMA user_version=1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  {
    OpenedRecord opened = FolderRecord::Open(Folder());
    ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
    std::vector<RecordEntry> entries;
    ASSERT_TRUE(opened.record->Entries(&entries).ok());
    EXPECT_EQ(entries.size(), 1u);
    std::vector<std::string> accounts;
    ASSERT_TRUE(opened.record->ProgressAccounts(&accounts).ok());
    // The progress table also holds a row for 'album:31'. Such rows are the progress of albums,
    // and ProgressAccounts leaves them out.
    EXPECT_EQ(accounts, std::vector<std::string>{"MzA5"});
    SourceEntry album{"MzA5==", SourceEntry::Kind::kAlbum, "31", "合集一", 45, 1700000000};
    ASSERT_TRUE(opened.record->PutSource(album).ok());
    album.article_count = 50;  // the same album again: replaced
    ASSERT_TRUE(opened.record->PutSource(album).ok());
    ASSERT_TRUE(opened.record->PutSource({"MzA5==", SourceEntry::Kind::kHomepage, "1", "", 8, 0}).ok());
    ASSERT_TRUE(opened.record
                    ->PutSource({"", SourceEntry::Kind::kFeed, "https://feeds.example/f.xml?key=SECRET&pass_ticket=T",
                                 "", -1, 0})
                    .ok());
    ASSERT_TRUE(opened.record->PutAccountName("MzA5==", "山间小记").ok());
    ASSERT_TRUE(opened.record
                    ->PutFrontier({{"MzA5==", "k2", "https://mp.weixin.qq.com/s/B2?key=SECRET", "https://p/1"},
                                   {"MzA5==", "k1", "https://mp.weixin.qq.com/s/A1", "https://p/1"},
                                   {"MzA5==", "k2", "https://mp.weixin.qq.com/s/B2", "https://p/9"},
                                   {"Other", "k3", "https://mp.weixin.qq.com/s/C3", "https://p/2"}})
                    .ok());
    // Forgetting a key that is not in the frontier succeeds and changes nothing.
    ASSERT_TRUE(opened.record->ForgetFrontier("MzA5==", {"k9"}).ok());
    const ArticleId a{"MzA5==", "7", "1", ""};
    const ArticleId b{"MzA5==", "8", "2", ""};
    ASSERT_TRUE(opened.record->PutAlbumArticles("31", {a, b, IdOfAddress("https://mp.weixin.qq.com/s/X")}).ok());
    ASSERT_TRUE(opened.record->PutAlbumArticles("30", {b}).ok());
    // Putting an album's list again replaces the earlier one as a whole: the short link X
    // disappears and the order becomes b, a. The list of album 30 is untouched.
    ASSERT_TRUE(opened.record->PutAlbumArticles("31", {b, a}).ok());  // read again: what it holds now
  }
  OpenedRecord opened = FolderRecord::Open(Folder());
  ASSERT_TRUE(opened.result.ok()) << opened.result.reason;
  std::vector<SourceEntry> sources;
  ASSERT_TRUE(opened.record->Sources(&sources).ok());
  ASSERT_EQ(sources.size(), 3u);
  // Sources does not give the order of putting, which was album, homepage, feed. The feed, whose
  // account is empty, comes first, and within one account the album comes before the homepage. The
  // album that was put twice counts once.
  EXPECT_EQ(sources[0].kind, SourceEntry::Kind::kFeed);
  EXPECT_EQ(sources[0].key, "https://feeds.example/f.xml");
  EXPECT_EQ(sources[1].kind, SourceEntry::Kind::kAlbum);
  EXPECT_EQ(sources[1].key, "31");
  EXPECT_EQ(sources[1].title, "合集一");
  EXPECT_EQ(sources[1].article_count, 50);
  EXPECT_EQ(sources[1].read_to_end_at, 1700000000);
  EXPECT_EQ(sources[2].kind, SourceEntry::Kind::kHomepage);
  std::string name;
  ASSERT_TRUE(opened.record->AccountName("MzA5==", &name).ok());
  EXPECT_EQ(name, "山间小记");
  // `name` still holds the name read before, so this also checks that an unknown account empties
  // the output.
  ASSERT_TRUE(opened.record->AccountName("Nobody", &name).ok());
  EXPECT_EQ(name, "");
  std::vector<FrontierEntry> frontier;
  ASSERT_TRUE(opened.record->Frontier("MzA5==", &frontier).ok());
  ASSERT_EQ(frontier.size(), 2u);  // in the order found, each article once (the first place it was found)
  EXPECT_EQ(frontier[0].article_key, "k2");
  EXPECT_EQ(frontier[0].address, "https://mp.weixin.qq.com/s/B2");
  EXPECT_EQ(frontier[0].found_from, "https://p/1");
  EXPECT_EQ(frontier[1].article_key, "k1");
  ASSERT_TRUE(opened.record->ForgetFrontier("MzA5==", {"k2"}).ok());
  ASSERT_TRUE(opened.record->Frontier("MzA5==", &frontier).ok());
  ASSERT_EQ(frontier.size(), 1u);
  EXPECT_EQ(frontier[0].article_key, "k1");
  ASSERT_TRUE(opened.record->Frontier("Other", &frontier).ok());
  // Forgetting k2 for one account leaves the entries of the other alone.
  EXPECT_EQ(frontier.size(), 1u);
  std::vector<std::pair<std::string, ArticleId>> listed;
  ASSERT_TRUE(opened.record->AlbumArticles(&listed).ok());
  // Album 30 comes before 31 although it was put later; inside album 31 the articles keep the
  // order of the last list, mid 8 before mid 7.
  const std::vector<std::pair<std::string, ArticleId>> expected{
      {"30", {"MzA5==", "8", "2", ""}}, {"31", {"MzA5==", "8", "2", ""}}, {"31", {"MzA5==", "7", "1", ""}}};
  EXPECT_EQ(listed, expected);
  // SECRET was in the feed's key and in a frontier address, so both kinds of text must lose their
  // session values before they are stored.
  EXPECT_EQ(ReadRecordFile().find("SECRET"), std::string::npos);
}

// An address that tells biz, mid and idx, or the older names appmsgid and itemidx, gives those
// three and no short_url. If one is lacking, the address itself becomes the identity, with https,
// a lower-case host, and no fragment or session values: "mid=100&key=K#rd" without an idx keeps
// only mid=100. Escapes are undone first, so "MzA5%3D%3D" reads as "MzA5==".
TEST(IdOfAddressTest, ReadsWhoTheArticleIs) {
  const struct {
    std::string_view address;
    ArticleId id;
  } cases[] = {
      {"https://mp.weixin.qq.com/s?__biz=MzA5&mid=100&idx=2&sn=abc#rd", {"MzA5", "100", "2", ""}},
      {"http://mp.weixin.qq.com/s?__biz=MzA5&amp;mid=100&amp;idx=2&amp;sn=abc", {"MzA5", "100", "2", ""}},
      {"https://mp.weixin.qq.com/s?__biz=MzA5%3D%3D&mid=100&idx=2", {"MzA5==", "100", "2", ""}},
      {"https://mp.weixin.qq.com/mp/appmsg/show?__biz=MzA5&appmsgid=100&itemidx=1", {"MzA5", "100", "1", ""}},
      {"https://mp.weixin.qq.com/s/AbC-12_x", {"", "", "", "https://mp.weixin.qq.com/s/AbC-12_x"}},
      {"http://mp.weixin.qq.com/s/AbC-12_x?key=K#rd", {"", "", "", "https://mp.weixin.qq.com/s/AbC-12_x"}},
      {"https://mp.weixin.qq.com/s?__biz=MzA5&mid=100&key=K#rd",
       {"", "", "", "https://mp.weixin.qq.com/s?__biz=MzA5&mid=100"}},
      {"https://mp.weixin.qq.com/s?idx=2&sn=abc&mid=100&__biz=MzA5", {"MzA5", "100", "2", ""}},  // any order
      {"https://mp.weixin.qq.com/s?__biz=MzA5&mid=100&uin=U&scene=1&exportkey=E",
       {"", "", "", "https://mp.weixin.qq.com/s?__biz=MzA5&mid=100"}},
      {"https://MP.weixin.qq.com/s/AbC-12_x", {"", "", "", "https://mp.weixin.qq.com/s/AbC-12_x"}},
      {"https://mp.weixin.qq.com\\@127.0.0.1/s/AbC-12_x", {"", "", "", "https://127.0.0.1/s/AbC-12_x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(IdOfAddress(c.address), c.id) << c.address;
  // Articles of one message differ only in idx, so the key must contain it; otherwise the second
  // would count as the first.
  EXPECT_NE(IdOfAddress("https://h/s?__biz=B&mid=1&idx=1").Key(), IdOfAddress("https://h/s?__biz=B&mid=1&idx=2").Key());
  EXPECT_TRUE(IdOfAddress("").empty());
}

}  // namespace
}  // namespace work
