/*
 * Keeps a download folder's knowledge of its articles, accounts, sources and pending links in a
 * SQLite database. Open configures the connection, lets Check read the file, and only then has
 * Prepare create or extend the tables; a failure at any step closes the connection and returns no
 * record. After that, each operation takes lock_, runs its SQL through a Statement, and turns the
 * last SQLite code into a Status with Outcome. Statement carries the first failure from preparing
 * or binding through to Step, so callers check one code at the end. Article rows are keyed by the
 * four fields that IdOfAddress fills, and writes of several rows run in one explicit transaction.
 */
#include "folder/folder_record.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "os/files.h"
#include "settings.h"
#include "os/paths.h"
#include "base/address.h"

namespace work {

namespace {

// "Tolv": marks the database as this program's record.
constexpr int kApplicationId = 0x546F6C76;
// Stamped only on a record whose user_version is still 0. Raising it does not by itself change or
// migrate a record that already has a version.
constexpr int kSchemaVersion = 1;

// Run as one string by a single sqlite3_exec, so each statement needs its closing semicolon. IF
// NOT EXISTS leaves an existing table as it is: a column added here would not reach older records,
// which is what kAddedColumns is for. The frontier table keeps its rowid, unlike the others,
// because Frontier orders by it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS articles("
    " biz TEXT NOT NULL, mid TEXT NOT NULL, idx TEXT NOT NULL, short_url TEXT NOT NULL,"
    " file_name TEXT NOT NULL, title TEXT NOT NULL, publish_time INTEGER NOT NULL,"
    " address TEXT NOT NULL, account_name TEXT NOT NULL, digest TEXT NOT NULL,"
    " cover_address TEXT NOT NULL, original INTEGER NOT NULL, saved_at INTEGER NOT NULL,"
    " PRIMARY KEY (biz, mid, idx, short_url)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS account_progress("
    " biz TEXT NOT NULL PRIMARY KEY, complete_until_offset INTEGER NOT NULL,"
    " reached_end INTEGER NOT NULL, updated_at INTEGER NOT NULL) WITHOUT ROWID;"
    // Apart from the articles, so that an older record gains it as it is.
    "CREATE TABLE IF NOT EXISTS article_comments("
    " biz TEXT NOT NULL, mid TEXT NOT NULL, idx TEXT NOT NULL, short_url TEXT NOT NULL,"
    " state TEXT NOT NULL, count INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
    " PRIMARY KEY (biz, mid, idx, short_url)) WITHOUT ROWID;"
    // Whole-account mode's tables; a record made before them gains them here.
    "CREATE TABLE IF NOT EXISTS sources("
    " biz TEXT NOT NULL, kind TEXT NOT NULL, key TEXT NOT NULL, title TEXT NOT NULL,"
    " article_count INTEGER NOT NULL, read_to_end_at INTEGER NOT NULL,"
    " PRIMARY KEY (biz, kind, key)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS accounts(biz TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS album_articles("
    " album_id TEXT NOT NULL, position INTEGER NOT NULL, biz TEXT NOT NULL, mid TEXT NOT NULL, idx TEXT NOT NULL,"
    " short_url TEXT NOT NULL, PRIMARY KEY (album_id, position)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS frontier("
    " biz TEXT NOT NULL, article_key TEXT NOT NULL, address TEXT NOT NULL, found_from TEXT NOT NULL,"
    " PRIMARY KEY (biz, article_key));";

// These words are stored in the sources table as part of its primary key, and Sources compares
// against the same words when reading. Changing one would orphan the rows already written. The
// last return serves only a value outside the enumerators.
const char* KindText(SourceEntry::Kind kind) {
  switch (kind) {
    case SourceEntry::Kind::kAlbum: return "album";
    case SourceEntry::Kind::kHomepage: return "homepage";
    case SourceEntry::Kind::kFeed: return "feed";
  }
  return "album";
}

// Success covers OK, DONE and ROW alike, so "no row found" is not a failure here. The mask drops
// SQLite's extended detail: 266 (a read error) & 0xFF = 10, which is SQLITE_IOERR. The default
// message prints the code unmasked.
Status Outcome(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return {};
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return {Status::Kind::kRecord, "下载记录文件 " + std::string(kRecordFileName) + " 已损坏，已原样保留"};
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return {Status::Kind::kRecord, "下载记录文件正被其他程序占用"};
    case SQLITE_FULL: return {Status::Kind::kRecord, "磁盘空间不足，无法写入下载记录"};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return {Status::Kind::kRecord, "无法创建或写入下载记录文件（没有写入权限或目录只读）"};
    case SQLITE_IOERR: return {Status::Kind::kRecord, "读写下载记录文件时出错"};
    default: return {Status::Kind::kRecord, "下载记录文件出错（SQLite 错误 " + std::to_string(code) + "）"};
  }
}

// A prepared statement that finalizes itself.
class Statement {
 public:
  // If preparing fails, statement_ stays null and code_ holds the error; binding is then skipped,
  // Step returns that error, and finalizing null does nothing.
  Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  // A statement prepared once and kept (`*kept`, prepared on first use): it
  // is reset for its next use instead of finalized.
  Statement(sqlite3* db, const char* sql, sqlite3_stmt** kept) : kept_(true) {
    // A failed prepare leaves *kept null, so the next use tries again. The PERSISTENT flag tells
    // SQLite that the statement will live long.
    code_ = *kept != nullptr ? SQLITE_OK : sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, kept, nullptr);
    statement_ = *kept;
  }
  ~Statement() {
    if (!kept_) {
      sqlite3_finalize(statement_);
    } else if (statement_ != nullptr) {
      // Reset ends the execution, so the kept statement holds no transaction open between uses. It
      // does not touch bound values, which is why they are cleared separately: otherwise a
      // parameter left unbound next time, such as Put's ?14, would carry the previous article's
      // value.
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Text(int at, std::string_view text) {
    if (code_ == SQLITE_OK) {
      // SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may pass a temporary that
      // is gone before Step. The length is given because a string_view need not end in a zero
      // byte.
      code_ = sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  void Int(int at, std::int64_t value) {
    if (code_ == SQLITE_OK) code_ = sqlite3_bind_int64(statement_, at, value);
  }
  // SQLITE_ROW while there are rows, then SQLITE_DONE, or the failure.
  int Step() {
    // Only a fresh or row-yielding statement is stepped. A failure from preparing or binding is
    // returned as it is, and so is DONE, since stepping a finished statement again would restart
    // it.
    if (code_ != SQLITE_OK && code_ != SQLITE_ROW) return code_;
    code_ = sqlite3_step(statement_);
    return code_;
  }
  // A NULL column reads as an empty string; use NullAt where the two must be told apart. The byte
  // count is asked for after the text, so it measures the UTF-8 form just fetched.
  std::string TextAt(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  std::int64_t IntAt(int column) const { return sqlite3_column_int64(statement_, column); }
  bool NullAt(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  bool kept_ = false;
  int code_;
};

// An entry's columns, its comments' state beside it, as EntryAt reads them.
constexpr const char* kEntryColumns =
    "SELECT a.biz, a.mid, a.idx, a.short_url, a.file_name, a.title, a.publish_time, a.address,"
    " a.account_name, a.digest, a.cover_address, a.original, a.saved_at, a.local_cover, a.album,"
    " c.state, c.count";
constexpr const char* kEntryJoin =
    " FROM articles a LEFT JOIN article_comments c"
    " ON c.biz = a.biz AND c.mid = a.mid AND c.idx = a.idx AND c.short_url = a.short_url";

// Reads by position, so the numbers must follow the order in kEntryColumns. For an article without
// a comments row, the left join gives NULL for columns 15 and 16, which arrive as "" and 0.
RecordEntry EntryAt(const Statement& all) {
  RecordEntry entry;
  entry.id = {all.TextAt(0), all.TextAt(1), all.TextAt(2), all.TextAt(3)};
  entry.file_name = all.TextAt(4);
  entry.title = all.TextAt(5);
  entry.publish_time = all.IntAt(6);
  entry.address = all.TextAt(7);
  entry.account_name = all.TextAt(8);
  entry.digest = all.TextAt(9);
  entry.cover_address = all.TextAt(10);
  entry.original = all.IntAt(11) != 0;
  entry.saved_at = all.IntAt(12);
  // NULL means not known and leaves the optional unset, while a stored "" means that no cover is
  // kept. Reading both as "" would lose that difference.
  if (!all.NullAt(13)) entry.local_cover = all.TextAt(13);
  entry.album = all.TextAt(14);
  entry.comments_state = all.TextAt(15);
  entry.comments_count = all.IntAt(16);
  return entry;
}

int Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Reads the first column of the first row. A row is reported as SQLITE_OK so that callers can
// chain it with Execute; on any other code *value is left untouched.
int PragmaValue(sqlite3* db, const char* sql, std::int64_t* value) {
  Statement statement(db, sql);
  const int code = statement.Step();
  if (code == SQLITE_ROW) *value = statement.IntAt(0);
  return code == SQLITE_ROW ? SQLITE_OK : code;
}

// Reads before it writes: a file that is no database, a corrupt one, or
// another program's database is reported before anything could change it.
Status Check(sqlite3* db) {
  std::int64_t tables = 0;
  // Opening a file does not yet read it, so this first query is where a file that is no database
  // shows itself.
  if (const int code = PragmaValue(db, "SELECT count(*) FROM sqlite_master", &tables); code != SQLITE_OK) {
    return Outcome(code);
  }
  std::int64_t application = 0;
  if (const int code = PragmaValue(db, "PRAGMA application_id", &application); code != SQLITE_OK) {
    return Outcome(code);
  }
  // A new file has 0 tables and id 0 and passes. A file with 3 tables and id 0 is refused, and so
  // is an empty database that carries another id.
  if ((tables > 0 || application != 0) && application != kApplicationId) {
    return {Status::Kind::kRecord,
            "文件 " + std::string(kRecordFileName) + " 不是本程序的下载记录，已原样保留"};
  }
  Statement check(db, "PRAGMA quick_check(1)");
  const int code = check.Step();
  if (code != SQLITE_ROW) return Outcome(code);
  if (check.TextAt(0) != "ok") return Outcome(SQLITE_CORRUPT);
  return {};
}

// Columns added after the first records were made: nullable, so a record
// of any age opens and gains them, and an older program's inserts (naming
// their columns) still work on a newer record.
constexpr const char* kAddedColumns[][2] = {
    {"local_cover", "ALTER TABLE articles ADD COLUMN local_cover TEXT"},
    {"album", "ALTER TABLE articles ADD COLUMN album TEXT"},
};

// ALTER TABLE ADD COLUMN fails on a column that exists, so the present names are read first and
// only missing ones are added. A new record takes this path too, as kSchema creates articles
// without these columns.
int AddColumns(sqlite3* db) {
  std::vector<std::string> have;
  {
    // Scoped so that the statement is finalized before the table is altered. Column 1 of
    // table_info is the column's name.
    Statement columns(db, "PRAGMA table_info(articles)");
    int code;
    while ((code = columns.Step()) == SQLITE_ROW) have.push_back(columns.TextAt(1));
    if (code != SQLITE_DONE) return code;
  }
  for (const auto& [name, add] : kAddedColumns) {
    if (std::find(have.begin(), have.end(), name) != have.end()) continue;
    if (const int code = Execute(db, add); code != SQLITE_OK) return code;
  }
  return SQLITE_OK;
}

// Creates the tables in one write transaction: it also shows at once whether
// the file can be written and whether another program holds it. A record
// that has its version already keeps it (a later version may have raised it).
Status Prepare(sqlite3* db) {
  // IMMEDIATE takes the write lock now instead of at the first write. If it fails, no transaction
  // was begun, so there is nothing to roll back.
  if (const int code = Execute(db, "BEGIN IMMEDIATE"); code != SQLITE_OK) return Outcome(code);
  std::int64_t version = 0;
  int code = PragmaValue(db, "PRAGMA user_version", &version);
  if (code == SQLITE_OK) code = Execute(db, kSchema);
  if (code == SQLITE_OK) code = AddColumns(db);
  if (code == SQLITE_OK && version == 0) {
    const std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                             ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    code = Execute(db, mark.c_str());
  }
  if (code == SQLITE_OK) code = Execute(db, "COMMIT");
  // Also covers a failed COMMIT, which can leave the transaction open. The rollback's own result
  // is ignored so that the first failure is the one reported.
  if (code != SQLITE_OK) Execute(db, "ROLLBACK");
  return Outcome(code);
}

std::int64_t NowIfZero(std::int64_t seconds) {
  return seconds != 0 ? seconds : static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

// The leading "s" or "a" keeps the two forms apart, and the line breaks keep the fields apart: mid
// "12" with idx "1" differs from mid "1" with idx "21". When short_url is set the other fields are
// left out, which fits IdOfAddress, where the two forms exclude each other.
std::string ArticleId::Key() const {
  if (!short_url.empty()) return "s\n" + short_url;
  return "a\n" + biz + "\n" + mid + "\n" + idx;
}

ArticleId IdOfAddress(std::string_view address) {
  ArticleId id;
  Address read;
  const bool reads = ReadAddress(address, &read);
  if (reads) {
    for (const QueryPair& pair : QueryPairs(read.query)) {
      if (pair.name == "__biz") id.biz = pair.value;
      if (pair.name == "mid" || pair.name == "appmsgid") id.mid = pair.value;
      if (pair.name == "idx" || pair.name == "itemidx") id.idx = pair.value;
    }
  }
  // All three are needed. With one missing, the parts found are discarded below, so an id holds
  // either the three parts or short_url, never a mixture.
  if (!id.biz.empty() && !id.mid.empty() && !id.idx.empty()) return id;
  // A "/s/ID" link is known by its path; any other address by what
  // identifies it, so that two articles never pass for one.
  id = ArticleId{};
  std::string known;
  // The size test asks for at least one character after "/s/", which is itself 3 long. The address
  // is rebuilt from its parts, leaving out query and fragment but keeping a port that was written.
  if (reads && read.path.starts_with("/s/") && read.path.size() > 3) {
    known = read.scheme + "://" + read.host + (read.port_written ? ":" + std::to_string(read.port) : "") + read.path;
  } else {
    known = AddressWithoutSecrets(address);
  }
  // Both schemes must give one identity, or the same article would get two rows.
  if (known.starts_with("http://")) known.replace(0, 7, "https://");
  id.short_url = std::move(known);
  return id;
}

FolderRecord::FolderRecord(sqlite3* db) : db_(db) {}

// The kept statement must go first: sqlite3_close refuses with SQLITE_BUSY while a prepared
// statement remains, and the connection would stay open.
FolderRecord::~FolderRecord() {
  sqlite3_finalize(put_);
  sqlite3_close(db_);
}

OpenedRecord FolderRecord::Open(const std::string& folder, int busy_milliseconds) {
  const std::string path = platform::InFolder(folder, kRecordFileName);
  sqlite3* db = nullptr;
  // Serialized mode: the connection is safe to share between threads.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
#ifdef _WIN32
  // SQLite's long-path file layer, given the \\?\ form: folders past MAX_PATH.
  const std::string opened = platform::ExtendedPathOf(path);
  const char* file_layer = "win32-longpath";
#else
  const std::string& opened = path;
  const char* file_layer = nullptr;
#endif
  // A failed open can still hand back a connection, so this result joins the common path below,
  // which closes it.
  Status outcome = Outcome(sqlite3_open_v2(opened.c_str(), &db, flags, file_layer));
  if (outcome.ok()) {
    sqlite3_busy_timeout(db, busy_milliseconds);
    // Only this run uses the folder (its lock says so): the record's locks
    // are held until it closes, and its write-ahead log then needs no shared
    // memory file, which network folders cannot give.
    outcome = Outcome(Execute(db, "PRAGMA locking_mode=EXCLUSIVE"));
  }
  // Lookups go by key: a small cache keeps the tree's upper pages, and the
  // system's file cache the rest, so a record of many thousands of articles
  // costs no more memory than a small one.
  if (outcome.ok()) {
    // The minus sign makes SQLite read the number as kibibytes instead of pages.
    outcome = Outcome(Execute(db, ("PRAGMA cache_size=-" + std::to_string(settings::kRecordCacheKilobytes)).c_str()));
  }
  // Must stay ahead of journal_mode=WAL and Prepare, which both write to the file. Everything
  // before this point only sets up the connection.
  if (outcome.ok()) outcome = Check(db);
  // SQLite falls back to a read-only connection when the file is write-protected, and the open
  // still succeeds. Asking here reports it before the first write is tried.
  if (outcome.ok() && sqlite3_db_readonly(db, "main") == 1) outcome = Outcome(SQLITE_READONLY);
  // A commit is appended to the log without waiting for the disk: a power
  // cut may take the last entries, never the record's consistency, and an
  // article whose entry is lost is still known by its file.
  if (outcome.ok()) outcome = Outcome(Execute(db, "PRAGMA journal_mode=WAL"));
  if (outcome.ok()) outcome = Outcome(Execute(db, "PRAGMA synchronous=NORMAL"));
  if (outcome.ok()) outcome = Prepare(db);
  if (!outcome.ok()) {
    sqlite3_close(db);
    return {std::move(outcome), nullptr};
  }
  return {std::move(outcome), std::unique_ptr<FolderRecord>(new FolderRecord(db))};
}

// Replaces the whole row but carries over two values. An unset local_cover leaves ?14 NULL, so the
// subquery brings the old one back, while "" is stored as given. An album of "" is turned into
// NULL by nullif and so keeps the old album. With no earlier row, both become NULL.
Status FolderRecord::Put(const RecordEntry& entry) {
  // Without this, articles lacking an identity would share one key and replace each other.
  if (entry.id.empty()) return {Status::Kind::kRecord, "文章没有可识别的地址，未写入下载记录"};
  // Declared before the statement and therefore released after it: put_ is reset and cleared while
  // the lock is still held. The other methods rely on the same order.
  const MutexLock hold(&lock_);
  // Kept from the first article on: parsing it again cost as much as the insert.
  Statement put(db_,
                "INSERT OR REPLACE INTO articles(biz, mid, idx, short_url, file_name, title, publish_time,"
                " address, account_name, digest, cover_address, original, saved_at, local_cover, album)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
                // What the entry does not know, the replaced row still tells.
                " coalesce(?14, (SELECT local_cover FROM articles"
                "  WHERE biz = ?1 AND mid = ?2 AND idx = ?3 AND short_url = ?4)),"
                " coalesce(nullif(?15, ''), (SELECT album FROM articles"
                "  WHERE biz = ?1 AND mid = ?2 AND idx = ?3 AND short_url = ?4)))",
                &put_);
  put.Text(1, entry.id.biz);
  put.Text(2, entry.id.mid);
  put.Text(3, entry.id.idx);
  put.Text(4, entry.id.short_url);
  put.Text(5, entry.file_name);
  put.Text(6, entry.title);
  put.Int(7, entry.publish_time);
  put.Text(8, AddressWithoutSecrets(entry.address));
  put.Text(9, entry.account_name);
  put.Text(10, entry.digest);
  put.Text(11, entry.cover_address);
  put.Int(12, entry.original ? 1 : 0);
  put.Int(13, NowIfZero(entry.saved_at));
  if (entry.local_cover) put.Text(14, *entry.local_cover);
  put.Text(15, entry.album);
  return Outcome(put.Step());
}

// After a failure the vector may hold the entries read up to then.
Status FolderRecord::Entries(std::vector<RecordEntry>* entries) {
  entries->clear();
  return EachEntry([entries](RecordEntry&& entry) { entries->push_back(std::move(entry)); });
}

// The lock and the open statement both last through each call of `take`, so a slow callback holds
// up the other threads using this record.
Status FolderRecord::EachEntry(const std::function<void(RecordEntry&&)>& take) {
  const MutexLock hold(&lock_);
  Statement all(db_, (std::string(kEntryColumns) + kEntryJoin).c_str());
  int code;
  while ((code = all.Step()) == SQLITE_ROW) take(EntryAt(all));
  return Outcome(code);
}

// A missing article gives an ok Status with *entry empty, because DONE counts as success. Callers
// must look at both.
Status FolderRecord::Find(const ArticleId& id, std::optional<RecordEntry>* entry) {
  entry->reset();
  const MutexLock hold(&lock_);
  // The articles' primary key: one row read, whatever the record's size.
  Statement one(db_, (std::string(kEntryColumns) + kEntryJoin +
                      " WHERE a.biz = ?1 AND a.mid = ?2 AND a.idx = ?3 AND a.short_url = ?4").c_str());
  one.Text(1, id.biz);
  one.Text(2, id.mid);
  one.Text(3, id.idx);
  one.Text(4, id.short_url);
  const int code = one.Step();
  if (code == SQLITE_ROW) *entry = EntryAt(one);
  return Outcome(code);
}

// file_name is not a key, so this scans the table and changes each row that names the file.
// Matching none is still ok.
Status FolderRecord::PutLocalCover(std::string_view file_name, std::string_view local_cover) {
  const MutexLock hold(&lock_);
  Statement put(db_, "UPDATE articles SET local_cover = ?2 WHERE file_name = ?1");
  put.Text(1, file_name);
  put.Text(2, local_cover);
  return Outcome(put.Step());
}

// Nothing ties this row to an entry in articles: it can be written before Put. Until the article
// exists, Comments lists it but EachEntry does not.
Status FolderRecord::PutComments(const CommentsEntry& entry) {
  if (entry.id.empty()) return {Status::Kind::kRecord, "文章没有可识别的地址，未写入下载记录"};
  const MutexLock hold(&lock_);
  Statement put(db_,
                "INSERT OR REPLACE INTO article_comments(biz, mid, idx, short_url, state, count, updated_at)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  put.Text(1, entry.id.biz);
  put.Text(2, entry.id.mid);
  put.Text(3, entry.id.idx);
  put.Text(4, entry.id.short_url);
  put.Text(5, entry.state);
  put.Int(6, entry.count);
  put.Int(7, NowIfZero(entry.updated_at));
  return Outcome(put.Step());
}

Status FolderRecord::Comments(std::vector<CommentsEntry>* entries) {
  const MutexLock hold(&lock_);
  Statement all(db_, "SELECT biz, mid, idx, short_url, state, count, updated_at FROM article_comments");
  entries->clear();
  int code;
  while ((code = all.Step()) == SQLITE_ROW) {
    entries->push_back(
        CommentsEntry{{all.TextAt(0), all.TextAt(1), all.TextAt(2), all.TextAt(3)}, all.TextAt(4), all.IntAt(5), all.IntAt(6)});
  }
  return Outcome(code);
}

Status FolderRecord::PutProgress(const AccountProgress& progress) {
  const MutexLock hold(&lock_);
  Statement put(db_,
                "INSERT OR REPLACE INTO account_progress(biz, complete_until_offset, reached_end, updated_at)"
                " VALUES (?1, ?2, ?3, ?4)");
  put.Text(1, progress.biz);
  put.Int(2, progress.complete_until_offset);
  put.Int(3, progress.reached_end ? 1 : 0);
  put.Int(4, NowIfZero(progress.updated_at));
  return Outcome(put.Step());
}

// Keys containing a colon are left out: "album:5" would be skipped, while a plain biz is listed.
Status FolderRecord::ProgressAccounts(std::vector<std::string>* bizes) {
  const MutexLock hold(&lock_);
  Statement all(db_, "SELECT biz FROM account_progress WHERE instr(biz, ':') = 0 ORDER BY biz");
  bizes->clear();
  int code;
  while ((code = all.Step()) == SQLITE_ROW) bizes->push_back(all.TextAt(0));
  return Outcome(code);
}

Status FolderRecord::PutSource(const SourceEntry& source) {
  const MutexLock hold(&lock_);
  Statement put(db_,
                "INSERT OR REPLACE INTO sources(biz, kind, key, title, article_count, read_to_end_at)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  put.Text(1, source.biz);
  put.Text(2, KindText(source.kind));
  // A feed's key is an address and is stored without its secrets, so two feed addresses that
  // differ only in the removed parts share one row. Other keys are stored unchanged.
  put.Text(3, source.kind == SourceEntry::Kind::kFeed ? AddressWithoutSecrets(source.key) : source.key);
  put.Text(4, source.title);
  put.Int(5, source.article_count);
  put.Int(6, source.read_to_end_at);
  return Outcome(put.Step());
}

Status FolderRecord::Sources(std::vector<SourceEntry>* sources) {
  const MutexLock hold(&lock_);
  Statement all(db_,
                "SELECT biz, kind, key, title, article_count, read_to_end_at FROM sources ORDER BY biz, kind, key");
  sources->clear();
  int code;
  // Rows come sorted by the stored word, so within an account albums precede feeds and feeds
  // precede homepages, whatever the enum's order.
  while ((code = all.Step()) == SQLITE_ROW) {
    SourceEntry source;
    source.biz = all.TextAt(0);
    const std::string kind = all.TextAt(1);
    if (kind == "album") source.kind = SourceEntry::Kind::kAlbum;
    else if (kind == "homepage") source.kind = SourceEntry::Kind::kHomepage;
    else if (kind == "feed") source.kind = SourceEntry::Kind::kFeed;
    else continue;  // a kind of a later version
    source.key = all.TextAt(2);
    source.title = all.TextAt(3);
    source.article_count = all.IntAt(4);
    source.read_to_end_at = all.IntAt(5);
    sources->push_back(std::move(source));
  }
  return Outcome(code);
}

Status FolderRecord::PutAccountName(std::string_view biz, std::string_view name) {
  const MutexLock hold(&lock_);
  Statement put(db_, "INSERT OR REPLACE INTO accounts(biz, name) VALUES (?1, ?2)");
  put.Text(1, biz);
  put.Text(2, name);
  return Outcome(put.Step());
}

// An unknown account gives "" with an ok Status; the name is cleared before the query, so no
// earlier value survives a failure either.
Status FolderRecord::AccountName(std::string_view biz, std::string* name) {
  const MutexLock hold(&lock_);
  Statement get(db_, "SELECT name FROM accounts WHERE biz = ?1");
  get.Text(1, biz);
  name->clear();
  const int code = get.Step();
  if (code == SQLITE_ROW) *name = get.TextAt(0);
  return Outcome(code);
}

// Deletes and rewrites the list in one transaction, so a failure midway restores the old list. An
// empty `articles` just clears the album. An article may appear twice, since the key is the album
// and the position.
Status FolderRecord::PutAlbumArticles(std::string_view album_id, const std::vector<ArticleId>& articles) {
  const MutexLock hold(&lock_);
  if (const int code = Execute(db_, "BEGIN IMMEDIATE"); code != SQLITE_OK) return Outcome(code);
  int code;
  {
    Statement clear(db_, "DELETE FROM album_articles WHERE album_id = ?1");
    clear.Text(1, album_id);
    code = clear.Step();
  }
  // DONE means the last statement succeeded. Any other code ends the loop, skips the COMMIT and
  // leads to the ROLLBACK. Three articles get positions 0, 1 and 2.
  for (std::size_t i = 0; code == SQLITE_DONE && i < articles.size(); ++i) {
    Statement put(db_,
                  "INSERT INTO album_articles(album_id, position, biz, mid, idx, short_url)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    put.Text(1, album_id);
    put.Int(2, static_cast<std::int64_t>(i));
    put.Text(3, articles[i].biz);
    put.Text(4, articles[i].mid);
    put.Text(5, articles[i].idx);
    put.Text(6, articles[i].short_url);
    code = put.Step();
  }
  // COMMIT through Execute gives OK, not DONE, so after this line only OK means that the list was
  // stored.
  if (code == SQLITE_DONE) code = Execute(db_, "COMMIT");
  if (code != SQLITE_OK) Execute(db_, "ROLLBACK");
  return Outcome(code);
}

Status FolderRecord::AlbumArticles(std::vector<std::pair<std::string, ArticleId>>* listed) {
  const MutexLock hold(&lock_);
  Statement all(db_, "SELECT album_id, biz, mid, idx, short_url FROM album_articles ORDER BY album_id, position");
  listed->clear();
  int code;
  while ((code = all.Step()) == SQLITE_ROW) {
    listed->emplace_back(all.TextAt(0), ArticleId{all.TextAt(1), all.TextAt(2), all.TextAt(3), all.TextAt(4)});
  }
  return Outcome(code);
}

// A link already known for the account is ignored, not replaced: its first address, its found_from
// and its place in the order stay. An ignored insert still ends in DONE and does not stop the
// batch.
Status FolderRecord::PutFrontier(const std::vector<FrontierEntry>& found) {
  if (found.empty()) return {};
  const MutexLock hold(&lock_);
  if (const int code = Execute(db_, "BEGIN IMMEDIATE"); code != SQLITE_OK) return Outcome(code);
  int code = SQLITE_OK;
  for (const FrontierEntry& entry : found) {
    Statement put(db_,
                  "INSERT OR IGNORE INTO frontier(biz, article_key, address, found_from) VALUES (?1, ?2, ?3, ?4)");
    put.Text(1, entry.biz);
    put.Text(2, entry.article_key);
    put.Text(3, AddressWithoutSecrets(entry.address));
    put.Text(4, AddressWithoutSecrets(entry.found_from));
    code = put.Step();
    // One failed insert gives up the whole batch; the rollback below removes the links already
    // inserted by this call.
    if (code != SQLITE_DONE) break;
  }
  if (code == SQLITE_DONE) code = Execute(db_, "COMMIT");
  if (code != SQLITE_OK) Execute(db_, "ROLLBACK");
  return Outcome(code);
}

// A key that is not in the frontier deletes nothing and counts as success, so forgetting the same
// link twice is harmless.
Status FolderRecord::ForgetFrontier(std::string_view biz, const std::vector<std::string>& article_keys) {
  if (article_keys.empty()) return {};
  const MutexLock hold(&lock_);
  if (const int code = Execute(db_, "BEGIN IMMEDIATE"); code != SQLITE_OK) return Outcome(code);
  int code = SQLITE_DONE;
  for (const std::string& key : article_keys) {
    Statement forget(db_, "DELETE FROM frontier WHERE biz = ?1 AND article_key = ?2");
    forget.Text(1, biz);
    forget.Text(2, key);
    code = forget.Step();
    if (code != SQLITE_DONE) break;
  }
  if (code == SQLITE_DONE) code = Execute(db_, "COMMIT");
  if (code != SQLITE_OK) Execute(db_, "ROLLBACK");
  return Outcome(code);
}

Status FolderRecord::Frontier(std::string_view biz, std::vector<FrontierEntry>* found) {
  const MutexLock hold(&lock_);
  // The rowid gives the order of finding, as each new row gets one above the largest present. With
  // A, B and C at 1, 2 and 3, forgetting B and then adding D at 4 reads back as A, C, D.
  Statement all(db_, "SELECT article_key, address, found_from FROM frontier WHERE biz = ?1 ORDER BY rowid");
  all.Text(1, biz);
  found->clear();
  int code;
  while ((code = all.Step()) == SQLITE_ROW) {
    found->push_back(FrontierEntry{std::string(biz), all.TextAt(0), all.TextAt(1), all.TextAt(2)});
  }
  return Outcome(code);
}

// An account without progress gives an ok Status and an empty *progress, which differs from a
// stored offset of 0.
Status FolderRecord::GetProgress(std::string_view biz, std::optional<AccountProgress>* progress) {
  const MutexLock hold(&lock_);
  Statement get(db_,
                "SELECT complete_until_offset, reached_end, updated_at FROM account_progress WHERE biz = ?1");
  get.Text(1, biz);
  progress->reset();
  const int code = get.Step();
  if (code == SQLITE_ROW) {
    *progress = AccountProgress{std::string(biz), get.IntAt(0), get.IntAt(1) != 0, get.IntAt(2)};
    return {};
  }
  return Outcome(code);
}

}  // namespace work
