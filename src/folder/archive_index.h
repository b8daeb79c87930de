// The download folder's table of contents: a page readers open from disk
// (目录.htm) and the same list as a spreadsheet (articles.csv), both made
// afresh from the folder record and the folder's files, so they list every
// article the folder holds and not only this run's.
//
// What is listed: each record entry whose file is a regular file in the
// folder (entries whose file is gone are left out; of entries naming one
// file, the one saved last), and, by the file rule, every other "*.html"
// file that is not hidden or temporary, titled by its name without ".html"
// and dated by its modification time. Newest first (publish time, or the
// file's time where the record has none), grouped by month in China time
// (UTC+8). What the index shows of an article comes from the record and the
// folder's listing; a page is read only once, for a cover the record does
// not know yet (IndexListing::ReadUnrecordedCovers).
//
// Everything that comes from outside is escaped: titles and texts show as
// text, only http(s) addresses become links, and CSV cells cannot start a
// spreadsheet formula.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"
#include "folder/folder_record.h"

namespace work {

// Articles end in ".html", the record and temporary files start with ".":
// no article's file can take these names.
inline constexpr std::string_view kIndexPageName = "目录.htm";
inline constexpr std::string_view kArticlesCsvName = "articles.csv";

// `path` as a relative address: every byte but the unreserved ones
// (A-Z a-z 0-9 - . _ ~) and the "/" between folders percent-encoded, a "\"
// read as "/". Works from file:// on Linux and Windows.
std::string RelativeAddress(std::string_view path);

// A cover kept beside a saved page (-i): the page's file name and the
// cover's relative address.
struct LocalCover {
  std::string file_name;
  std::string address;
};

// The cover a page saved with -i shows: the href of its
// <link rel="tolvane-cover"> (see article/pictures.h) in `page_start` (the
// page's first bytes) when it is an address inside the page's pictures
// folder ("<stem>_files/…", percent-encoded); else "" (no such link, or the
// cover stayed remote). Pure: any thread.
std::string LocalCoverOf(std::string_view page_start, std::string_view page_file_name);

// The digest as a row of the index shows it: the stored text (its HTML
// references decoded once, when it was recorded) with line breaks, tabs and
// the two-character "\n" / "\r" / "\t" some lists carry as one space each,
// runs of spaces as one, trimmed; a reference cut off at the end ("&quo")
// dropped; then at most settings::kIndexDigestCharacters characters, cut on
// a character's boundary and ended by "…" when cut. Pure: any thread.
std::string IndexDigest(std::string_view digest);

// The index page: UTF-8 HTML that names its accounts at the top (name and a
// round picture box with the name's first character; the record keeps no
// account picture), the count ("共 N 篇"), a search box that filters by
// title, account and digest as one types (inline script, no network;
// "#q=TEXT" in the page's address fills it in), an album filter when any
// article's album is known, and per article its title linked to its file,
// publish date (YYYY-MM-DD), account, digest (IndexDigest), cover and a link
// to the original address.
//
// Accounts are told apart by who they are (the biz of the article's
// identity; an entry without one joins the account whose name it gives) and
// named by the name most of their articles gave (ties: the newest's); a row
// whose page named no account shows that name. With more than one account
// (files the record does not know make a group of their own), one section
// per account with its own count, each grouped by month.
//
// The cover is, in this order: the local one of `covers` for the file, the
// entry's local_cover when its pictures folder is in `folder`, the cover's
// address when that is http(s) or a relative path inside the folder; its box
// shows a neutral ground where the picture cannot load. `folder` is what
// platform::ListFolder gives. The same input gives the same bytes. Pure:
// any thread.
std::string IndexPage(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder,
                      std::span<const LocalCover> covers = {});

// The same list as CSV: UTF-8 with BOM, CRLF line ends, RFC 4180 quoting;
// columns 标题, 发布时间 (YYYY-MM-DD HH:MM, China time), 公众号 (as in the
// index), 链接, 文件名, 摘要 (as recorded, a reference cut off at its end
// dropped), 原创 (是/否; empty for files the record does not know), 合集 (the
// album, when known). A cell that starts with = + - @, a tab
// or a CR gets a leading "'". Pure: any thread.
std::string ArticlesCsv(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder);

// A file's text as it was made, in pieces of some tens of kilobytes: written
// and compared with no copy of the whole.
using TextPieces = std::vector<std::string>;

// The listing both files are made from, made once, with the record's
// entries added as the record gives them (no list of them all): after
// Finish, Page() gives IndexPage's bytes and Csv() ArticlesCsv's, for the
// same entries, folder and covers. Keeps what it needs of its arguments.
// Any thread; one object per thread.
class IndexListing {
 public:
  // A listing of `folder` (what platform::ListFolder gave), entries to come.
  explicit IndexListing(std::span<const platform::FolderEntry> folder);
  // The listing of `entries`, finished.
  IndexListing(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder,
               std::span<const LocalCover> covers = {});
  ~IndexListing();
  IndexListing(const IndexListing&) = delete;
  IndexListing& operator=(const IndexListing&) = delete;

  void Add(RecordEntry entry);
  // The local covers the record does not tell: of the entries added so far
  // whose local_cover is unset, those whose page has its pictures folder
  // beside it, read from the start of each such page in `folder` (one
  // LocalCover per page read; "" address: none kept, or the page cannot be
  // read). Returned for the record to keep, so each page is read once, and
  // shown by this listing. Files the record does not know are not read.
  std::vector<LocalCover> ReadUnrecordedCovers(const std::string& folder);
  void Finish();

  TextPieces Page() const;
  TextPieces Csv() const;
  // The same bytes handed to `take` a piece at a time as they are made (no
  // piece is kept after `take` returns): for writing them as they come.
  void Page(const std::function<void(std::string_view piece)>& take) const;
  void Csv(const std::function<void(std::string_view piece)>& take) const;

 private:
  struct Rows;
  std::unique_ptr<Rows> rows_;
};


// Lists `folder` ("" for the current one) and writes both files into it as
// they are made (FileRewrite), each whole or not at all (temporary file,
// rename, folder synced); a file that already holds exactly what would be
// written is left untouched. False
// with the reason for the user, in Simplified Chinese, in `error`; a file
// already written stays. Call it on the main thread after the downloads,
// while holding the folder's lock (platform::FolderLock), with the record's
// entries (empty when there is no usable record). Reads the start of the
// pages IndexListing::ReadUnrecordedCovers names.
bool WriteArchiveIndex(const std::string& folder, std::span<const RecordEntry> entries, std::string* error);

}  // namespace work
