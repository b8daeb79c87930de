#include "folder/archive_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/address.h"
#include "folder/file_name.h"
#include "base/text.h"

namespace work {
namespace {

constexpr std::string_view kHtml = ".html";
constexpr std::int64_t kChinaOffset = 8 * 3600;

// One line of the index, from the record or from the file rule.
struct Listed {
  std::string title;
  std::string file_name;
  std::int64_t date = 0;  // seconds since 1970 UTC
  std::string account_name;
  std::string digest;
  std::string cover_address;
  std::string address;
  std::optional<bool> original;  // unknown for files the record does not know
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A path that stays inside the folder: no scheme, not absolute, no "..".
bool IsRelativePath(std::string_view path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsFileRuleName(std::string_view name) {
  return EndsWith(name, kHtml) && name[0] != '.' && !IsOurTempName(name);
}

// Of several record entries naming one file, the one saved last tells it.
std::unordered_map<std::string, const RecordEntry*> EntriesByFile(std::span<const RecordEntry> entries) {
  std::unordered_map<std::string, const RecordEntry*> by_file;
  for (const RecordEntry& entry : entries) {
    const RecordEntry*& known = by_file[entry.file_name];
    if (known == nullptr || entry.saved_at > known->saved_at) known = &entry;
  }
  return by_file;
}

Listed FromRecord(const RecordEntry& entry, std::int64_t file_time) {
  Listed listed;
  listed.title = entry.title.empty() ? entry.file_name : entry.title;
  listed.file_name = entry.file_name;
  listed.date = entry.publish_time > 0 ? entry.publish_time : file_time;
  listed.account_name = entry.account_name;
  listed.digest = entry.digest;
  listed.cover_address = entry.cover_address;
  // Records written before addresses kept only what identifies the article
  // may still hold session values.
  listed.address = AddressWithoutSecrets(entry.address);
  listed.original = entry.original;
  return listed;
}

Listed FromFile(const platform::FolderEntry& file) {
  Listed listed;
  listed.title = file.name.substr(0, file.name.size() - kHtml.size());
  listed.file_name = file.name;
  listed.date = file.modified;
  return listed;
}

// Every article the folder holds, newest first.
std::vector<Listed> Listing(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder) {
  const auto by_file = EntriesByFile(entries);
  std::vector<Listed> listed;
  for (const platform::FolderEntry& file : folder) {
    if (!file.is_file || file.name.empty()) continue;
    const auto known = by_file.find(file.name);
    if (known != by_file.end()) {
      listed.push_back(FromRecord(*known->second, file.modified));
    } else if (IsFileRuleName(file.name)) {
      listed.push_back(FromFile(file));
    }
  }
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return a.date != b.date ? a.date > b.date : a.file_name < b.file_name;
  });
  return listed;
}

struct ChinaTime {
  std::int64_t year;
  int month, day, hour, minute;
};

// Civil date of days since 1970-01-01 (H. Hinnant's algorithm).
ChinaTime ChinaTimeOf(std::int64_t seconds) {
  // Years 1 to 9999: keeps the arithmetic in range and the text four digits.
  seconds = std::clamp<std::int64_t>(seconds, -62135596800 - kChinaOffset, 253402300799 - kChinaOffset);
  const std::int64_t local = seconds + kChinaOffset;
  std::int64_t days = local / 86400;
  std::int64_t rest = local % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60)};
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

std::string MonthText(std::int64_t seconds) {
  const ChinaTime t = ChinaTimeOf(seconds);
  return std::to_string(t.year) + "年" + std::to_string(t.month) + "月";
}

std::string Text(std::string_view text) { return EscapeHtmlText(text); }
std::string Attribute(std::string_view text) { return EscapeAttribute(EscapeHtmlText(text)); }

constexpr std::string_view kPageHead = R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>文章目录</title>
<style>
body{margin:0 auto;max-width:860px;padding:16px;font-family:-apple-system,"PingFang SC","Microsoft YaHei",sans-serif;color:#222;background:#fafafa}
h1{font-size:22px;margin:8px 0}
#count{color:#666;margin:4px 0 12px}
#q{box-sizing:border-box;width:100%;padding:8px 10px;font-size:16px;border:1px solid #ccc;border-radius:6px}
h2{font-size:17px;margin:24px 0 8px;padding-bottom:4px;border-bottom:1px solid #e4e4e4}
ul{list-style:none;margin:0;padding:0}
li.article{display:flex;gap:12px;padding:10px 0;border-bottom:1px solid #eee}
img.cover{width:120px;height:68px;object-fit:cover;border-radius:4px;flex:none;background:#eee}
a.title{font-size:16px;color:#1a4f9c;text-decoration:none;word-break:break-all}
a.title:hover{text-decoration:underline}
.meta{color:#888;font-size:13px;margin:4px 0}
.meta span+span::before{content:" · "}
.meta a{color:#1a4f9c}
.badge{color:#b35900}
.digest{color:#555;font-size:14px;margin:4px 0 0}
[hidden]{display:none!important}
</style>
</head>
<body>
<h1>文章目录</h1>
)html";

// Filters the rows by title; "#q=TEXT" in the address fills the box in, so
// a filtered view can be bookmarked (and checked without typing).
constexpr std::string_view kPageScript = R"js(<script>
(function () {
  var box = document.getElementById("q");
  var rows = document.querySelectorAll("li.article");
  var months = document.querySelectorAll("section.month");
  var shown = document.getElementById("shown");
  var none = document.getElementById("none");
  function apply() {
    var q = box.value.trim().toLowerCase();
    var n = 0;
    for (var i = 0; i < rows.length; i++) {
      var title = rows[i].querySelector("a.title").textContent.toLowerCase();
      rows[i].hidden = q !== "" && title.indexOf(q) < 0;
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
  page += "<li class=\"article\">";
  if (IsWebAddress(a.cover_address) || IsRelativePath(a.cover_address)) {
    const std::string src = IsWebAddress(a.cover_address) ? a.cover_address : RelativeAddress(a.cover_address);
    page += "<img class=\"cover\" src=\"" + Attribute(src) + "\" alt=\"\" loading=\"lazy\" referrerpolicy=\"no-referrer\">";
  }
  page += "<div><a class=\"title\" href=\"" + Attribute(RelativeAddress(a.file_name)) + "\">" + Text(a.title) + "</a>";
  page += "<div class=\"meta\"><span>" + DateText(a.date) + "</span>";
  if (!a.account_name.empty()) page += "<span>" + Text(a.account_name) + "</span>";
  if (a.original.value_or(false)) page += "<span class=\"badge\">原创</span>";
  if (IsWebAddress(a.address)) {
    page += "<span><a class=\"source\" href=\"" + Attribute(a.address) + "\" rel=\"noreferrer\">原文链接</a></span>";
  }
  page += "</div>";
  if (!a.digest.empty()) page += "<p class=\"digest\">" + Text(a.digest) + "</p>";
  page += "</div></li>\n";
}

std::string PageOf(const std::vector<Listed>& listed) {
  std::string page(kPageHead);
  page += "<p id=\"count\">共 " + std::to_string(listed.size()) + " 篇<span id=\"shown\"></span></p>\n";
  page += "<input id=\"q\" type=\"search\" placeholder=\"按标题搜索\" autocomplete=\"off\">\n";
  page += "<p id=\"none\" hidden>没有标题含有这些文字的文章</p>\n";
  std::string month;
  for (const Listed& a : listed) {
    const std::string this_month = MonthText(a.date);
    if (this_month != month) {
      if (!month.empty()) page += "</ul></section>\n";
      month = this_month;
      page += "<section class=\"month\"><h2>" + month + "</h2><ul>\n";
    }
    AppendArticle(a, page);
  }
  if (!month.empty()) page += "</ul></section>\n";
  page += kPageScript;
  page += "</body>\n</html>\n";
  return page;
}

// A leading = + - @ (or tab, CR) would make a spreadsheet read the cell as a formula.
void AppendCell(std::string_view value, std::string& csv) {
  std::string cell;
  if (!value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos) cell = "'";
  cell += value;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) {
    csv += cell;
    return;
  }
  csv += '"';
  csv += ReplaceAll(cell, "\"", "\"\"");
  csv += '"';
}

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
  std::string csv = "\xEF\xBB\xBF";
  AppendRow({"标题", "发布时间", "公众号", "链接", "文件名", "摘要", "原创"}, csv);
  for (const Listed& a : listed) {
    const std::string_view original = !a.original ? "" : *a.original ? "是" : "否";
    AppendRow({a.title, DateTimeText(a.date), a.account_name, a.address, a.file_name, a.digest, original}, csv);
  }
  return csv;
}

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

}  // namespace

std::string RelativeAddress(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size() * 3);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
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

std::string IndexPage(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder) {
  return PageOf(Listing(entries, folder));
}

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
  const std::vector<Listed> listed = Listing(entries, files);
  return SaveInFolder(folder, kIndexPageName, PageOf(listed), error) &&
         SaveInFolder(folder, kArticlesCsvName, CsvOf(listed), error);
}

}  // namespace work
