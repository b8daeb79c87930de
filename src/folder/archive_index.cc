/*
 * Builds a searchable HTML page and a CSV table of the articles in a download folder. Listing
 * joins the folder's files with the record's entries and the covers found beside the pages into
 * one sorted vector of Listed, and both outputs are made from such a vector. PageOf groups it by
 * account and month through pointers into the vector, so the vector must stay unchanged while a
 * page is built. WriteArchiveIndex does the disk work, listing the folder first, then looking for
 * covers, then saving the page and the table; IndexPage and ArticlesCsv give the same texts from
 * data the caller already has.
 */
#include "folder/archive_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <vector>

#include "article/pictures.h"
#include "base/address.h"
#include "base/china_time.h"
#include "folder/file_name.h"
#include "base/text.h"

namespace work {
namespace {

constexpr std::string_view kHtml = ".html";

// One line of the index, from the record or from the file rule.
struct Listed {
  // Not empty after FromRecord or FromFile as Listing calls them, so the row's link has text to
  // click.
  std::string title;
  std::string file_name;
  // The publish time when the record has one above 0, else the file's time of change.
  std::int64_t date = 0;  // seconds since 1970 UTC
  std::string account_name;
  std::string account_key;  // the account's name, else its biz; "" for files the record does not know
  std::string digest;
  std::string cover_address;
  std::string local_cover;  // the cover kept beside the page (-i), as a relative address; or ""
  std::string address;
  std::optional<bool> original;  // unknown for files the record does not know
};

bool EndsWith(std::string_view text, std::string_view end) {
  // The size is compared first because the subtraction is unsigned and would wrap for a text
  // shorter than `end`.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A path that stays inside the folder: no scheme, not absolute, no "..".
bool IsRelativePath(std::string_view path) {
  // An empty path is refused too, so an entry without a cover address gets no image.
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  // A ':' is refused wherever it stands, which covers both "C:" and "javascript:".
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    // Whole segments are compared, split at either slash: "a/../b" is refused, while "a..b/c"
    // passes.
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsFileRuleName(std::string_view name) {
  // The ending is tested first, which also makes sure that name[0] exists. A bare ".html" fails on
  // its leading dot, so FromFile does not get a name that would leave an empty title.
  return EndsWith(name, kHtml) && name[0] != '.' && !IsOurTempName(name);
}

// Of several record entries naming one file, the one saved last tells it.
std::unordered_map<std::string, const RecordEntry*> EntriesByFile(std::span<const RecordEntry> entries) {
  std::unordered_map<std::string, const RecordEntry*> by_file;
  for (const RecordEntry& entry : entries) {
    // A reference to the map's own slot, which is null when the name is new. Of two entries saved
    // at the same time, the earlier one in the span stays. The pointers lead into the caller's
    // entries, which must outlive the map.
    const RecordEntry*& known = by_file[entry.file_name];
    if (known == nullptr || entry.saved_at > known->saved_at) known = &entry;
  }
  return by_file;
}

Listed FromRecord(const RecordEntry& entry, std::int64_t file_time) {
  Listed listed;
  // The title falls back to the whole file name, ending included, unlike in FromFile.
  listed.title = entry.title.empty() ? entry.file_name : entry.title;
  listed.file_name = entry.file_name;
  // A publish time of 0 or less counts as unknown, and the file's own time puts the article in its
  // place.
  listed.date = entry.publish_time > 0 ? entry.publish_time : file_time;
  listed.account_name = entry.account_name;
  // The key decides the grouping in ByAccount; it is empty when the entry has neither name nor
  // biz, which puts the article among the unknown files.
  listed.account_key = !entry.account_name.empty() ? entry.account_name : entry.id.biz;
  listed.digest = entry.digest;
  listed.cover_address = entry.cover_address;
  // Records written before addresses kept only what identifies the article
  // may still hold session values.
  listed.address = AddressWithoutSecrets(entry.address);
  listed.original = entry.original;
  return listed;
}

// The name must end in ".html", as IsFileRuleName has checked, or the subtraction cuts off the
// wrong part. The account, address and `original` stay unset: the row shows no badge or source
// link, and the CSV leaves those cells empty.
Listed FromFile(const platform::FolderEntry& file) {
  Listed listed;
  listed.title = file.name.substr(0, file.name.size() - kHtml.size());
  listed.file_name = file.name;
  listed.date = file.modified;
  return listed;
}

// Every article the folder holds, newest first.
std::vector<Listed> Listing(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder,
                            std::span<const LocalCover> covers = {}) {
  const auto by_file = EntriesByFile(entries);
  std::unordered_map<std::string_view, std::string_view> cover_of;
  // For a file name given twice, emplace keeps the first cover. The map holds views into `covers`,
  // so it must not outlive them.
  for (const LocalCover& cover : covers) cover_of.emplace(cover.file_name, cover.address);
  std::vector<Listed> listed;
  // The folder leads, not the record: an entry whose file is gone is left out.
  for (const platform::FolderEntry& file : folder) {
    if (!file.is_file || file.name.empty()) continue;
    const auto known = by_file.find(file.name);
    // A file known to the record is listed whatever its name; the name rule is asked for the
    // others alone.
    if (known != by_file.end()) {
      listed.push_back(FromRecord(*known->second, file.modified));
    } else if (IsFileRuleName(file.name)) {
      listed.push_back(FromFile(file));
    }
  }
  for (Listed& a : listed) {
    const auto cover = cover_of.find(a.file_name);
    if (cover != cover_of.end()) a.local_cover = cover->second;
  }
  // The file name settles equal dates. Names within one folder differ, so the order does not
  // depend on the order in which the folder was read.
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return a.date != b.date ? a.date > b.date : a.file_name < b.file_name;
  });
  return listed;
}

std::string DateText(std::int64_t seconds) {
  const ChinaTime t = ChinaTimeOf(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(t.year), t.month, t.day);
  return text;
}

std::string DateTimeText(std::int64_t seconds) {
  const ChinaTime t = ChinaTimeOf(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(t.year), t.month, t.day,
                t.hour, t.minute);
  return text;
}

// Serves both as a month's heading and as the mark by which AppendMonths sees a new month; the
// year in it keeps the same month of two years apart.
std::string MonthText(std::int64_t seconds) {
  const ChinaTime t = ChinaTimeOf(seconds);
  return std::to_string(t.year) + "年" + std::to_string(t.month) + "月";
}

std::string Text(std::string_view text) { return EscapeHtmlText(text); }
// The order matters: '&' is escaped first, then the quotes. The other way round, the '&' of a
// fresh "&quot;" would be escaped again and the reader would see the reference itself.
std::string Attribute(std::string_view text) { return EscapeAttribute(EscapeHtmlText(text)); }

// Ends inside the head, because PageOf writes the title between this and kPageStyle.
constexpr std::string_view kPageTop = R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
)html";

// Closes the head and opens the body. The rule for [hidden] needs its !important: li.article sets
// display:flex, which would otherwise keep rows visible that the script has hidden. The ::after
// box of img.cover lays a plain colour over a picture that could not be loaded.
constexpr std::string_view kPageStyle = R"html(<style>
body{margin:0 auto;max-width:860px;padding:16px;box-sizing:border-box;font-family:system-ui,-apple-system,"PingFang SC","Microsoft YaHei",sans-serif;color:#222;background:#fafafa;overflow-wrap:break-word}
#accounts{display:flex;flex-wrap:wrap;gap:8px 20px;margin:8px 0 4px}
.account{display:flex;align-items:center;gap:10px;min-width:0;color:inherit;text-decoration:none}
.account_pic{flex:none;width:44px;height:44px;border-radius:50%;background:#d8dde3;color:#fff;font-size:20px;line-height:44px;text-align:center;overflow:hidden}
.account_name{font-size:18px;font-weight:600;min-width:0}
#accounts.several .account_pic{width:32px;height:32px;line-height:32px;font-size:15px}
#accounts.several .account_name{font-size:15px;font-weight:400}
.account_count{color:#888;font-size:13px;font-weight:400;margin-left:6px}
h1{font-size:22px;margin:8px 0}
#count{color:#666;margin:4px 0 12px}
#q{box-sizing:border-box;width:100%;padding:8px 10px;font-size:16px;border:1px solid #ccc;border-radius:6px}
h2{font-size:17px;margin:24px 0 8px;padding-bottom:4px;border-bottom:1px solid #e4e4e4}
h2.account_title{font-size:19px;margin:32px 0 0;border-bottom:2px solid #d8dde3;display:flex;align-items:center;gap:10px}
h2.account_title .account_pic{width:32px;height:32px;line-height:32px;font-size:15px}
ul{list-style:none;margin:0;padding:0}
li.article{display:flex;gap:12px;padding:10px 0;border-bottom:1px solid #eee}
li.article>div{min-width:0;flex:1}
.cover_box{flex:none;width:120px;height:68px;border-radius:4px;overflow:hidden;background:#e6e8eb}
img.cover{display:block;position:relative;width:100%;height:100%;object-fit:cover;color:transparent;font-size:0}
img.cover::after{content:"";position:absolute;left:0;top:0;width:100%;height:100%;background:#e6e8eb}
a.title{font-size:16px;color:#1a4f9c;text-decoration:none;word-break:break-all}
a.title:hover{text-decoration:underline}
.meta{color:#888;font-size:13px;margin:4px 0}
.meta span+span::before{content:" · "}
.meta a{color:#1a4f9c}
.badge{color:#b35900}
.digest{color:#555;font-size:14px;margin:4px 0 0}
[hidden]{display:none!important}
@media (max-width:480px){.cover_box{width:88px;height:56px}}
@media (prefers-color-scheme:dark){body{background:#191919;color:#ddd}a.title,.meta a{color:#7d9fd3}.digest{color:#aaa}li.article{border-color:#333}h2{border-color:#333}.cover_box,img.cover::after{background:#2c2c2c}.account_pic{background:#3a4048}#q{background:#222;color:#ddd;border-color:#444}}
</style>
</head>
<body>
)html";

// Filters the rows by title, account and digest; "#q=TEXT" in the address fills the box in, so
// a filtered view can be bookmarked (and checked without typing).
constexpr std::string_view kPageScript = R"js(<script>
(function () {
  var box = document.getElementById("q");
  var rows = document.querySelectorAll("li.article");
  var months = document.querySelectorAll("section.month, section.account");
  var shown = document.getElementById("shown");
  var none = document.getElementById("none");
  function apply() {
    var q = box.value.trim().toLowerCase();
    var n = 0;
    for (var i = 0; i < rows.length; i++) {
      var text = rows[i].querySelector("a.title").textContent;
      var account = rows[i].querySelector(".meta .account_of");
      var digest = rows[i].querySelector(".digest");
      if (account) text += "\n" + account.textContent;
      if (digest) text += "\n" + digest.textContent;
      rows[i].hidden = q !== "" && text.toLowerCase().indexOf(q) < 0;
      if (!rows[i].hidden) n++;
    }
    for (var j = 0; j < months.length; j++) {
      months[j].hidden = !months[j].querySelector("li.article:not([hidden])");
    }
    shown.textContent = q === "" ? "" : "，找到 " + n + " 篇";
    none.hidden = n > 0 || rows.length === 0;
  }
  function fromAddress() {
    var m = /^#q=(.*)$/.exec(location.hash);
    if (m) {
      try { box.value = decodeURIComponent(m[1]); } catch (e) { box.value = m[1]; }
    }
    apply();
  }
  box.addEventListener("input", apply);
  window.addEventListener("hashchange", fromAddress);
  fromAddress();
})();
</script>
)js";

void AppendArticle(const Listed& a, std::string& page) {
  page += "<li class=\"article\"><span class=\"cover_box\">";
  // The cover beside the page comes first, as it shows without a network. LocalCoverOf returns it
  // already percent-encoded, so it is escaped for the attribute but not passed through
  // RelativeAddress, which would turn its '%' into "%25".
  if (!a.local_cover.empty()) {
    page += "<img class=\"cover\" src=\"" + Attribute(a.local_cover) + "\" alt=\"\" loading=\"lazy\">";
  } else if (IsWebAddress(a.cover_address) || IsRelativePath(a.cover_address)) {
    // A web address goes in as it stands, since encoding would break its ':' and '?'; a relative
    // path is a plain file path and has to be encoded.
    const std::string src = IsWebAddress(a.cover_address) ? a.cover_address : RelativeAddress(a.cover_address);
    page += "<img class=\"cover\" src=\"" + Attribute(src) + "\" alt=\"\" loading=\"lazy\" referrerpolicy=\"no-referrer\">";
  }
  page += "</span>";
  page += "<div><a class=\"title\" href=\"" + Attribute(RelativeAddress(a.file_name)) + "\">" + Text(a.title) + "</a>";
  page += "<div class=\"meta\"><span>" + DateText(a.date) + "</span>";
  if (!a.account_name.empty()) page += "<span class=\"account_of\">" + Text(a.account_name) + "</span>";
  // Unknown counts as not original here; the CSV keeps the two apart.
  if (a.original.value_or(false)) page += "<span class=\"badge\">原创</span>";
  // The address is escaped but not otherwise checked here, so what IsWebAddress turns down, an
  // empty address included, gets no link.
  if (IsWebAddress(a.address)) {
    page += "<span><a class=\"source\" href=\"" + Attribute(a.address) + "\" rel=\"noreferrer\">原文链接</a></span>";
  }
  page += "</div>";
  if (!a.digest.empty()) page += "<p class=\"digest\">" + Text(a.digest) + "</p>";
  page += "</div></li>\n";
}

// The articles of one account (by name, else biz), or those the record does
// not know; newest first, as in the whole list.
struct AccountGroup {
  std::string key;
  std::string name;  // "" when only the biz or nothing is known
  // Pointers into the vector given to ByAccount, in that vector's order.
  std::vector<const Listed*> articles;
};

// Groups in the order of their newest article.
std::vector<AccountGroup> ByAccount(const std::vector<Listed>& listed) {
  std::vector<AccountGroup> groups;
  // Holds positions and not pointers, because `groups` moves its elements when it grows.
  std::unordered_map<std::string, std::size_t> at;
  for (const Listed& a : listed) {
    // groups.size() is taken before the push below, so a new key gets the position its group is
    // about to have. As `listed` runs newest first, groups come out in the order of their newest
    // article.
    const auto [it, fresh] = at.emplace(a.account_key, groups.size());
    if (fresh) groups.push_back({a.account_key, a.account_name, {}});
    AccountGroup& group = groups[it->second];
    if (group.name.empty()) group.name = a.account_name;
    group.articles.push_back(&a);
  }
  return groups;
}

// Does not return an empty text; AccountPicture reads the first byte without a check and relies on
// that.
std::string GroupName(const AccountGroup& group) {
  if (!group.name.empty()) return group.name;
  return group.key.empty() ? "其他文章" : "未知公众号";
}

// No picture of an account is kept: its first character in a round box
// stands in, the same on and off line.
std::string AccountPicture(const AccountGroup& group) {
  const std::string name = GroupName(group);
  std::size_t length = 1;
  const auto lead = static_cast<unsigned char>(name[0]);
  // The lead byte tells how many bytes the character has: "文" begins with 0xE6, so three bytes are
  // taken. Cutting after one byte would leave broken UTF-8 in the page.
  if (lead >= 0xF0) length = 4; else if (lead >= 0xE0) length = 3; else if (lead >= 0xC0) length = 2;
  return "<span class=\"account_pic\" aria-hidden=\"true\">" + Text(name.substr(0, length)) + "</span>";
}

// Needs the articles sorted by date: a section is closed as soon as the month changes, so a month
// that came back later would get a second heading. An empty `month` means that no section is open
// yet, and an empty list adds nothing to the page.
void AppendMonths(const std::vector<const Listed*>& articles, std::string& page) {
  std::string month;
  for (const Listed* a : articles) {
    const std::string this_month = MonthText(a->date);
    if (this_month != month) {
      if (!month.empty()) page += "</ul></section>\n";
      month = this_month;
      page += "<section class=\"month\"><h2>" + month + "</h2><ul>\n";
    }
    AppendArticle(*a, page);
  }
  if (!month.empty()) page += "</ul></section>\n";
}

std::string PageOf(const std::vector<Listed>& listed) {
  std::vector<AccountGroup> groups = ByAccount(listed);
  // Files the record does not know most likely come from the folder's one
  // account (saved before there was a record): they get a section of their
  // own only beside two accounts or more.
  std::size_t known = 0;
  // An empty key stands for the files of unknown account, which make up one group at most.
  for (const AccountGroup& group : groups) known += group.key.empty() ? 0 : 1;
  const bool several = known > 1;
  // With one known account and two groups, the other group must be the unknown files. Dropping it
  // loses no article, because a page without several accounts draws its rows from `listed`: two
  // articles of one account and one unknown file still give three rows and a count of 3, under
  // that account's name.
  if (!several && known == 1 && groups.size() == 2) {
    const std::size_t named = groups[0].key.empty() ? 1 : 0;
    groups = {std::move(groups[named])};
  }
  // False for an account known by its biz alone and for an empty folder; both get the plain
  // heading. It also excludes `several`, so the id "accounts" is written once at most.
  const bool one_named = groups.size() == 1 && !groups[0].name.empty();
  std::string page(kPageTop);
  page += "<title>" + (one_named ? Text(groups[0].name) + " · " : std::string()) + "文章目录</title>\n";
  page += kPageStyle;
  if (one_named) {
    page += "<header id=\"accounts\"><div class=\"account\">" + AccountPicture(groups[0]) + "<h1 class=\"account_name\">" +
            Text(groups[0].name) + "</h1></div></header>\n";
  } else {
    page += "<h1>文章目录</h1>\n";
  }
  if (several) {
    page += "<nav id=\"accounts\" class=\"several\">";
    for (std::size_t i = 0; i < groups.size(); ++i) {
      // The anchor is the group's position plus one and must be formed as in the section loop
      // below, or the links lead nowhere.
      page += "<a class=\"account\" href=\"#account-" + std::to_string(i + 1) + "\">" + AccountPicture(groups[i]) +
              "<span class=\"account_name\">" + Text(GroupName(groups[i])) + "<span class=\"account_count\">" +
              std::to_string(groups[i].articles.size()) + " 篇</span></span></a>";
    }
    page += "</nav>\n";
  }
  // The ids "shown", "q" and "none" are looked up by kPageScript; renaming one here breaks the
  // search there.
  page += "<p id=\"count\">共 " + std::to_string(listed.size()) + " 篇<span id=\"shown\"></span></p>\n";
  page += "<input id=\"q\" type=\"search\" placeholder=\"按标题、公众号或摘要搜索\" autocomplete=\"off\">\n";
  page += "<p id=\"none\" hidden>没有标题、公众号或摘要含有这些文字的文章</p>\n";
  if (!several) {
    // Taken from `listed` and not from the groups, so files left without a group of their own are
    // still shown, each in its month.
    std::vector<const Listed*> all;
    for (const Listed& a : listed) all.push_back(&a);
    AppendMonths(all, page);
  } else {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      page += "<section class=\"account\" id=\"account-" + std::to_string(i + 1) + "\"><h2 class=\"account_title\">" +
              AccountPicture(groups[i]) + "<span>" + Text(GroupName(groups[i])) + "<span class=\"account_count\">" +
              std::to_string(groups[i].articles.size()) + " 篇</span></span></h2>\n";
      AppendMonths(groups[i].articles, page);
      page += "</section>\n";
    }
  }
  // Stands behind the rows because the script runs as soon as it is read and collects the rows at
  // that moment.
  page += kPageScript;
  page += "</body>\n</html>\n";
  return page;
}

// A leading = + - @ (or tab, CR) would make a spreadsheet read the cell as a formula.
void AppendCell(std::string_view value, std::string& csv) {
  std::string cell;
  if (!value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos) cell = "'";
  cell += value;
  // Cells with a comma, quote or line break are quoted and their quotes doubled. For example, -1,5
  // first gets its apostrophe and is then written as "'-1,5".
  if (cell.find_first_of(",\"\r\n") == std::string::npos) {
    csv += cell;
    return;
  }
  csv += '"';
  csv += ReplaceAll(cell, "\"", "\"\"");
  csv += '"';
}

// The cells are views, so temporaries passed in, such as the text from DateTimeText, must live
// until the call returns; within one call expression they do.
void AppendRow(std::initializer_list<std::string_view> cells, std::string& csv) {
  bool first = true;
  for (const std::string_view cell : cells) {
    if (!first) csv += ',';
    first = false;
    AppendCell(cell, csv);
  }
  csv += "\r\n";
}

std::string CsvOf(const std::vector<Listed>& listed) {
  // The UTF-8 byte order mark, by which spreadsheet programs such as Excel recognise the encoding;
  // without it the Chinese text may come out garbled.
  std::string csv = "\xEF\xBB\xBF";
  AppendRow({"标题", "发布时间", "公众号", "链接", "文件名", "摘要", "原创"}, csv);
  for (const Listed& a : listed) {
    // Three states: an empty cell where the record does not know the file, else yes or no.
    const std::string_view original = !a.original ? "" : *a.original ? "是" : "否";
    AppendRow({a.title, DateTimeText(a.date), a.account_name, a.address, a.file_name, a.digest, original}, csv);
  }
  return csv;
}

// `error` must not be null; it is written on failure alone and names the file with the reason.
bool SaveInFolder(const std::string& folder, std::string_view name, const std::string& contents,
                  std::string* error) {
  const std::string final_name(name);
  const std::string_view pieces[] = {contents};
  std::string reason;
  if (platform::SaveNewFile(folder, final_name, TempName(final_name, NewRunId()), pieces,
                            static_cast<std::int64_t>(std::time(nullptr)), &reason)) {
    return true;
  }
  *error = "无法写入" + final_name + "：" + reason;
  return false;
}

// The cover link stands in the page's head, right after the og:image meta:
// within the first few dozen kilobytes of every form the platform serves.
constexpr std::size_t kCoverSearchBytes = 512 * 1024;

std::string PageStart(const std::string& path) {
  // Going through u8string makes the path's bytes count as UTF-8 on each platform; on Windows a
  // plain string would be read in the local code page.
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  std::string start(kCoverSearchBytes, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A page shorter than the buffer ends the read early, and gcount tells how much came. A file
  // that could not be opened gives 0 and so an empty text, in which no cover is found.
  start.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return start;
}

}  // namespace

std::vector<LocalCover> LocalCovers(const std::string& folder, std::span<const platform::FolderEntry> files) {
  // Used as a set of folder names; the value has no meaning. It is filled in a pass of its own,
  // since a page may be listed before its pictures folder.
  std::unordered_map<std::string_view, bool> folders;
  for (const platform::FolderEntry& file : files) {
    if (!file.is_file) folders.emplace(file.name, true);
  }
  std::vector<LocalCover> covers;
  for (const platform::FolderEntry& file : files) {
    // A page is opened only when its pictures folder is in the listing, which spares reading up to
    // 512 KB of each page saved without pictures.
    if (!file.is_file || !EndsWith(file.name, kHtml) || !folders.contains(PicturesFolderName(file.name))) continue;
    std::string address = LocalCoverOf(PageStart(platform::InFolder(folder, file.name)), file.name);
    if (!address.empty()) covers.push_back({file.name, std::move(address)});
  }
  return covers;
}

std::string RelativeAddress(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Room for the worst case, in which each byte becomes three.
  out.reserve(path.size() * 3);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    // Works on bytes, so "中" becomes "%E4%B8%AD". Encoding '%', '#' and '?' keeps a file name from
    // being read as an escape, a fragment or a query, and an encoded ':' keeps "a:b.html" from
    // looking like a scheme.
    if (unreserved || c == '/') {
      out += c;
    } else if (c == '\\') {
      out += '/';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string LocalCoverOf(std::string_view page_start, std::string_view page_file_name) {
  constexpr std::string_view kLink = "<link rel=\"tolvane-cover\" href=\"";
  // The first such link decides: when it fails a check below, no later one is tried.
  const std::size_t at = page_start.find(kLink);
  if (at == std::string_view::npos) return "";
  const std::size_t start = at + kLink.size();
  const std::size_t end = page_start.find('"', start);
  if (end == std::string_view::npos) return "";
  const std::string_view href = page_start.substr(start, end - start);
  // Built from the page's present file name, so a page renamed without its folder gives no cover.
  // It must be encoded just as in the link, since the two are compared byte by byte.
  const std::string folder = PercentEncodePath(PicturesFolderName(page_file_name)) + "/";
  // Only what our own writer makes: the pictures folder, then a plain file name.
  if (href.size() <= folder.size() || href.substr(0, folder.size()) != folder) return "";
  const std::string_view file = href.substr(folder.size());
  // Slashes, '%' and quotes are not plain, so the rest is one name directly in the pictures folder
  // and needs no further encoding.
  for (const char c : file) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) return "";
  }
  return std::string(href);
}

std::string IndexPage(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder,
                      std::span<const LocalCover> covers) {
  return PageOf(Listing(entries, folder, covers));
}

// Takes no covers, as the table has no column for them.
std::string ArticlesCsv(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder) {
  return CsvOf(Listing(entries, folder));
}

bool WriteArchiveIndex(const std::string& folder, std::span<const RecordEntry> entries, std::string* error) {
  std::vector<platform::FolderEntry> files;
  std::string reason;
  if (!platform::ListFolder(folder, &files, &reason)) {
    *error = "无法读取下载文件夹，未生成目录：" + reason;
    return false;
  }
  // The views inside LocalCovers and Listing lead into `files` and `covers`, so both stay alive
  // and unchanged here until the listing is built.
  const std::vector<LocalCover> covers = LocalCovers(folder, files);
  const std::vector<Listed> listed = Listing(entries, files, covers);
  // Both files come from the same listing and so agree. The table is not tried when the page
  // fails; when the table fails, the page just saved stays.
  return SaveInFolder(folder, kIndexPageName, PageOf(listed), error) &&
         SaveInFolder(folder, kArticlesCsvName, CsvOf(listed), error);
}

}  // namespace work
