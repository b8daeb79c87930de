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
// (UTC+8).
//
// Everything that comes from outside is escaped: titles and texts show as
// text, only http(s) addresses become links, and CSV cells cannot start a
// spreadsheet formula.
#pragma once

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

// The local covers of the pages in `files` (what platform::ListFolder gave
// for `folder`) that have a pictures folder beside them, read from each
// page's start; a page that cannot be read has none.
std::vector<LocalCover> LocalCovers(const std::string& folder, std::span<const platform::FolderEntry> files);

// The index page: UTF-8 HTML that names its accounts at the top (name and a
// round picture box with the name's first character; the record keeps no
// account picture), the count ("共 N 篇"), a search box that filters by
// title, account and digest as one types (inline script, no network;
// "#q=TEXT" in the page's address fills it in), and per article its title
// linked to its file, publish date (YYYY-MM-DD), account, digest, cover and
// a link to the original address. With more than one account (by name, else
// by biz; files the record does not know make a group of their own), one
// section per account with its own count, each grouped by month. The cover
// is the local one of `covers` for the file, else its address when that is
// http(s) or a relative path inside the folder; its box shows a neutral
// ground where the picture cannot load. `folder` is what
// platform::ListFolder gives. Pure: any thread.
std::string IndexPage(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder,
                      std::span<const LocalCover> covers = {});

// The same list as CSV: UTF-8 with BOM, CRLF line ends, RFC 4180 quoting;
// columns 标题, 发布时间 (YYYY-MM-DD HH:MM, China time), 公众号, 链接, 文件名,
// 摘要, 原创 (是/否; empty for files the record does not know). A cell that
// starts with = + - @, a tab or a CR gets a leading "'". Pure: any thread.
std::string ArticlesCsv(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder);

// Lists `folder` ("" for the current one) and writes both files into it,
// each whole or not at all (temporary file, rename, folder synced). False
// with the reason for the user, in Simplified Chinese, in `error`; a file
// already written stays. Call it on the main thread after the downloads,
// while holding the folder's lock (platform::FolderLock), with the record's
// entries (empty when there is no usable record). Reads the start of each
// page that has a pictures folder beside it, for its local cover.
bool WriteArchiveIndex(const std::string& folder, std::span<const RecordEntry> entries, std::string* error);

}  // namespace work
