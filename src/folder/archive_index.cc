#include "folder/archive_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "article/comments.h"
#include "article/pictures.h"
#include "base/address.h"
#include "base/china_time.h"
#include "folder/file_name.h"
#include "folder/file_rewrite.h"
#include "base/text.h"
#include "settings.h"

namespace work {
namespace {

constexpr std::string_view kHtml = ".html";

// One line of the index, from the record or from the file rule.
struct Listed {
  std::string title;
  std::string file_name;
  std::int64_t date = 0;  // seconds since 1970 UTC
  std::string account_name;
  std::string biz;          // of the record's identity or address; "" when neither tells
  std::string account_key;  // set by Listing: who the account is; "" for files the record does not know
  std::string digest;
  std::string cover_address;
  std::optional<std::string> recorded_cover;  // the record's local_cover
  std::string local_cover;  // the cover kept beside the page (-i), as a relative address; or ""
  std::string address;
  std::string album;
  CommentsState comments = CommentsState::kUnknown;
  std::int64_t comments_count = 0;
  std::optional<bool> original;  // unknown for files the record does not know
  std::int64_t saved_at = 0;     // of the record's entry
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

Listed FromRecord(RecordEntry entry, std::int64_t file_time) {
  Listed listed;
  listed.title = entry.title.empty() ? entry.file_name : std::move(entry.title);
  listed.file_name = std::move(entry.file_name);
  listed.date = entry.publish_time > 0 ? entry.publish_time : file_time;
  listed.saved_at = entry.saved_at;
  listed.account_name = std::move(entry.account_name);
  listed.biz = !entry.id.biz.empty() ? std::move(entry.id.biz) : IdOfAddress(entry.address).biz;
  listed.digest = std::move(entry.digest);
  listed.cover_address = std::move(entry.cover_address);
  listed.recorded_cover = std::move(entry.local_cover);
  listed.album = std::move(entry.album);
  listed.comments = CommentsStateNamed(entry.comments_state);
  listed.comments_count = entry.comments_count;
  // Records written before addresses kept only what identifies the article
  // may still hold session values.
  listed.address = AddressWithoutSecrets(entry.address);
  listed.original = entry.original;
  return listed;
}

// What the index and the CSV say of an article's comments; "" when the
// record does not know (saved by an older version, or found by its file).
std::string CommentsText(CommentsState state, std::int64_t count) {
  switch (state) {
    case CommentsState::kUnknown: return "";
    case CommentsState::kSaved: return "留言 " + std::to_string(count) + " 条";
    case CommentsState::kNoneElected: return "无精选留言";
    case CommentsState::kClosed: return "未开启留言";
    case CommentsState::kNoSession: return "留言尚未获取（需要会话链接，见 -c）";
    case CommentsState::kExpired: return "留言未获取：登录信息已失效";
    case CommentsState::kLimited: return "留言未获取：平台限制访问";
    case CommentsState::kFailed: return "留言获取失败";
  }
  return "";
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

// A recorded local cover counts while it points into the page's own
// pictures folder and that folder is there.
bool CoverStillThere(std::string_view cover, std::string_view file_name,
                     const std::unordered_set<std::string>& folders) {
  const std::string pictures = PicturesFolderName(file_name);
  const std::string prefix = PercentEncodePath(pictures) + "/";
  return cover.size() > prefix.size() && cover.substr(0, prefix.size()) == prefix && folders.contains(pictures);
}

// Who each article's account is: its biz; without one, the biz another
// article of the same name has, else the name; "" for files the record does
// not know and entries that tell neither. The rows whose page named no
// account get the name their account's articles give most (ties: the
// newest's, as `listed` is newest first).
void NameAccounts(std::vector<Listed>& listed) {
  std::unordered_map<std::string, std::string> biz_of_name;
  for (const Listed& a : listed) {
    if (!a.biz.empty() && !a.account_name.empty()) biz_of_name.emplace(a.account_name, a.biz);
  }
  struct Names {
    std::vector<std::pair<std::string, std::size_t>> counted;  // in order of first (newest) use
  };
  std::unordered_map<std::string, Names> names;
  for (Listed& a : listed) {
    if (!a.biz.empty()) {
      a.account_key = "b\n" + a.biz;
    } else if (!a.account_name.empty()) {
      const auto known = biz_of_name.find(a.account_name);
      a.account_key = known != biz_of_name.end() ? "b\n" + known->second : "n\n" + a.account_name;
    }
    if (a.account_key.empty() || a.account_name.empty()) continue;
    auto& counted = names[a.account_key].counted;
    const auto it = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == a.account_name; });
    if (it == counted.end()) counted.emplace_back(a.account_name, 1); else ++it->second;
  }
  std::unordered_map<std::string, std::string> best;
  for (const auto& [key, of] : names) {
    const auto* top = &of.counted.front();
    for (const auto& c : of.counted) if (c.second > top->second) top = &c;
    best.emplace(key, top->first);
  }
  for (Listed& a : listed) {
    if (!a.account_name.empty() || a.account_key.empty()) continue;
    const auto name = best.find(a.account_key);
    if (name != best.end()) a.account_name = name->second;
  }
}

// Every article the folder holds, newest first: the record's entries as
// they come (each kept only while its file is in the folder; of several
// naming one file, the one saved last), then by the file rule the files the
// record does not know.
class ListingBuilder {
 public:
  explicit ListingBuilder(std::span<const platform::FolderEntry> folder) {
    for (const platform::FolderEntry& file : folder) {
      if (!file.is_file) {
        folders_.insert(file.name);
      } else if (!file.name.empty()) {
        files_.emplace(file.name, File{file.modified, kNoRow});
      }
    }
    // One row per file at most: room for them all at once, not twice as
    // much as a growing list may take.
    listed_.reserve(files_.size());
  }

  void Add(RecordEntry entry) {
    const auto file = files_.find(entry.file_name);
    if (file == files_.end()) return;
    std::size_t& row = file->second.row;
    if (row == kNoRow) {
      row = listed_.size();
      listed_.push_back(FromRecord(std::move(entry), file->second.modified));
    } else if (entry.saved_at > listed_[row].saved_at) {
      listed_[row] = FromRecord(std::move(entry), file->second.modified);
    }
  }

  // The record's pages whose cover it does not tell but whose pictures
  // folder is there: the ones ReadUnrecordedCovers reads.
  std::vector<std::string> UnrecordedCoverPages() const {
    std::vector<std::string> pages;
    for (const Listed& a : listed_) {
      if (!a.recorded_cover && EndsWith(a.file_name, kHtml) && folders_.contains(PicturesFolderName(a.file_name))) {
        pages.push_back(a.file_name);
      }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  std::vector<Listed> Finish(std::span<const LocalCover> covers) {
    for (const auto& [name, file] : files_) {
      if (file.row == kNoRow && IsFileRuleName(name)) listed_.push_back(FromFile({name, file.modified, true}));
    }
    std::unordered_map<std::string_view, std::string_view> cover_of;
    for (const LocalCover& cover : covers) cover_of.emplace(cover.file_name, cover.address);
    for (Listed& a : listed_) {
      const auto cover = cover_of.find(a.file_name);
      if (cover != cover_of.end()) {
        a.local_cover = cover->second;
      } else if (a.recorded_cover && CoverStillThere(*a.recorded_cover, a.file_name, folders_)) {
        a.local_cover = *a.recorded_cover;
      }
    }
    std::sort(listed_.begin(), listed_.end(), [](const Listed& a, const Listed& b) {
      return a.date != b.date ? a.date > b.date : a.file_name < b.file_name;
    });
    NameAccounts(listed_);
    files_.clear();
    return std::move(listed_);
  }

 private:
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  struct File {
    std::int64_t modified;
    std::size_t row;  // in listed_, or kNoRow while the record names it not
  };
  std::unordered_map<std::string, File> files_;
  std::unordered_set<std::string> folders_;
  std::vector<Listed> listed_;
};

std::vector<Listed> Listing(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder,
                            std::span<const LocalCover> covers = {}) {
  ListingBuilder builder(folder);
  for (const RecordEntry& entry : entries) builder.Add(entry);
  return builder.Finish(covers);
}

// A reference the list cut off: "&" and the start of a name or number that
// DecodeEntities would have read, at the very end.
std::size_t CutReferenceAt(std::string_view text) {
  const std::size_t amp = text.rfind('&');
  if (amp == std::string_view::npos || text.size() - amp > 10) return std::string_view::npos;
  const std::string_view rest = text.substr(amp + 1);
  if (rest.empty()) return std::string_view::npos;
  for (const std::string_view name : {"quot", "amp", "lt", "gt", "apos", "nbsp"}) {
    if (name.substr(0, std::min(name.size(), rest.size())) == rest && rest.size() <= name.size()) return amp;
  }
  if (rest[0] != '#') return std::string_view::npos;
  std::string_view number = rest.substr(1);
  const bool hex = !number.empty() && (number[0] == 'x' || number[0] == 'X');
  if (hex) number.remove_prefix(1);
  for (const char c : number) {
    const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return std::string_view::npos;
  }
  return amp;
}

std::string WithoutCutReference(std::string_view text) {
  const std::size_t at = CutReferenceAt(text);
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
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

// The account links at the top are flex rows; the account sections below
// are plain blocks (their rows take the list's whole width).
constexpr std::string_view kPageStyle = R"html(<style>
body{margin:0 auto;max-width:860px;padding:16px;box-sizing:border-box;font-family:system-ui,-apple-system,"PingFang SC","Microsoft YaHei",sans-serif;color:#222;background:#fafafa;overflow-wrap:anywhere}
#accounts{display:flex;flex-wrap:wrap;gap:8px 20px;margin:8px 0 4px}
#accounts .account{display:flex;align-items:center;gap:10px;min-width:0;max-width:100%;color:inherit;text-decoration:none}
.account_pic{flex:none;width:44px;height:44px;border-radius:50%;background:#d8dde3;color:#fff;font-size:20px;line-height:44px;text-align:center;overflow:hidden}
.account_name{font-size:18px;font-weight:600;min-width:0}
#accounts.several .account_pic{width:32px;height:32px;line-height:32px;font-size:15px}
#accounts.several .account_name{font-size:15px;font-weight:400}
.account_count{color:#888;font-size:13px;font-weight:400;margin-left:6px}
h1{font-size:22px;margin:8px 0}
#count{color:#666;margin:4px 0 12px}
#filters{display:flex;gap:8px}
#q{box-sizing:border-box;flex:1;min-width:0;width:100%;padding:8px 10px;font-size:16px;border:1px solid #ccc;border-radius:6px}
#album{flex:none;max-width:40%;padding:8px 6px;font-size:15px;border:1px solid #ccc;border-radius:6px;background:#fff}
section.account_section{display:block}
section.month{content-visibility:auto;contain-intrinsic-size:auto 1500px}
h2{font-size:17px;margin:24px 0 8px;padding-bottom:4px;border-bottom:1px solid #e4e4e4}
h2.account_title{font-size:19px;margin:32px 0 0;border-bottom:2px solid #d8dde3;display:flex;align-items:center;gap:10px}
h2.account_title>span:last-child{min-width:0}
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
.comments_missing{color:#b26a00}
.badge{color:#b35900}
.digest{color:#555;font-size:14px;margin:4px 0 0}
[hidden]{display:none!important}
@media (max-width:480px){.cover_box{width:88px;height:56px}}
@media (prefers-color-scheme:dark){body{background:#191919;color:#ddd}a.title,.meta a{color:#7d9fd3}.digest{color:#aaa}li.article{border-color:#333}h2{border-color:#333}.cover_box,img.cover::after{background:#2c2c2c}.account_pic{background:#3a4048}#q,#album{background:#222;color:#ddd;border-color:#444}}
</style>
</head>
<body>
)html";

// Filters the rows by title, account and digest (and album, where the page
// has the filter); "#q=TEXT" in the address fills the box in, so a filtered
// view can be bookmarked (and checked without typing). Each row's text is
// read and lower-cased once; a pass then only compares, changes the rows
// and sections whose state changes, and counts, so a key press stays within
// a frame at ten thousand rows.
constexpr std::string_view kPageScript = R"js(<script>
(function () {
  var box = document.getElementById("q");
  var albumBox = document.getElementById("album");
  var shown = document.getElementById("shown");
  var none = document.getElementById("none");
  var months = document.getElementsByClassName("month");
  var accounts = document.getElementsByClassName("account_section");
  var rows = [], texts = [], albums = [], monthOf = [], rowShown = [];
  var monthAccount = [], monthShown = [], monthCount = [], accountShown = [], accountCount = [];
  for (var a = 0; a < accounts.length; a++) { accountShown.push(true); accountCount.push(0); }
  for (var m = 0; m < months.length; m++) {
    var owner = months[m].parentNode;
    monthAccount.push(owner.className === "account_section" ? Number(owner.getAttribute("data-n")) : -1);
    monthShown.push(true);
    monthCount.push(0);
    var items = months[m].getElementsByTagName("li");
    for (var i = 0; i < items.length; i++) {
      var row = items[i], body = row.lastElementChild, title = body.firstElementChild, meta = title.nextElementSibling;
      var text = title.textContent;
      for (var c = meta.firstElementChild; c; c = c.nextElementSibling) {
        if (c.className === "account_of") text += "\n" + c.textContent;
      }
      if (meta.nextElementSibling) text += "\n" + meta.nextElementSibling.textContent;
      rows.push(row);
      texts.push(text.toLowerCase());
      albums.push(row.getAttribute("data-album") || "");
      monthOf.push(m);
      rowShown.push(true);
    }
  }
  function apply() {
    var q = box.value.trim().toLowerCase();
    var album = albumBox ? albumBox.value : "";
    var n = 0, i, j;
    for (j = 0; j < monthCount.length; j++) monthCount[j] = 0;
    for (j = 0; j < accountCount.length; j++) accountCount[j] = 0;
    for (i = 0; i < rows.length; i++) {
      var show = (q === "" || texts[i].indexOf(q) >= 0) && (album === "" || albums[i] === album);
      if (show !== rowShown[i]) { rows[i].hidden = !show; rowShown[i] = show; }
      if (show) { n++; monthCount[monthOf[i]]++; }
    }
    for (j = 0; j < monthCount.length; j++) {
      var on = monthCount[j] > 0;
      if (on !== monthShown[j]) { months[j].hidden = !on; monthShown[j] = on; }
      if (monthAccount[j] >= 0) accountCount[monthAccount[j]] += monthCount[j];
    }
    for (j = 0; j < accountCount.length; j++) {
      var any = accountCount[j] > 0;
      if (any !== accountShown[j]) { accounts[j].hidden = !any; accountShown[j] = any; }
    }
    shown.textContent = q === "" && album === "" ? "" : "，找到 " + n + " 篇";
    none.hidden = n > 0 || rows.length === 0;
  }
  function fromAddress() {
    var m = /^#q=(.*)$/.exec(location.hash);
    if (m) {
      try { box.value = decodeURIComponent(m[1]); } catch (e) { box.value = m[1]; }
    }
    apply();
  }
  // The covers waiting in data-src: given to a month's pictures as it nears the window.
  function cover(section) {
    var waiting = section.querySelectorAll("img[data-src]");
    for (var k = 0; k < waiting.length; k++) {
      waiting[k].src = waiting[k].getAttribute("data-src");
      waiting[k].removeAttribute("data-src");
    }
  }
  var near = window.IntersectionObserver && new IntersectionObserver(function (seen) {
    for (var k = 0; k < seen.length; k++) {
      if (seen[k].isIntersecting) { near.unobserve(seen[k].target); cover(seen[k].target); }
    }
  }, {rootMargin: "1000px 0px"});
  for (var s = 0; s < months.length; s++) {
    if (!months[s].querySelector("img[data-src]")) continue;
    if (near) near.observe(months[s]); else cover(months[s]);
  }
  box.addEventListener("input", apply);
  if (albumBox) albumBox.addEventListener("change", apply);
  window.addEventListener("hashchange", fromAddress);
  fromAddress();
})();
</script>
)js";

// The albums the rows name, numbered in order of their newest article: the
// filter's options and the rows' data-album.
using AlbumNumbers = std::unordered_map<std::string, std::size_t>;

// A file's text as it is made, in pieces of about kPieceBytes: no piece
// grows (and is copied) to the size of the whole. Each piece goes to `take`
// as soon as it is full, or, without one, is kept for Take.
class TextOut {
 public:
  static constexpr std::size_t kPieceBytes = 64 * 1024;
  using Taker = std::function<void(std::string_view piece)>;

  TextOut() = default;
  explicit TextOut(Taker take) : take_(std::move(take)) {}

  TextOut& operator+=(std::string_view text) {
    current_ += text;
    if (current_.size() >= kPieceBytes) Flush();
    return *this;
  }
  TextOut& operator+=(char c) { return *this += std::string_view(&c, 1); }
  TextPieces Take() {
    Flush();
    return std::move(pieces_);
  }
  void End() { Flush(); }

  std::size_t rows = 0;  // of the page so far, for the covers given at once

 private:
  void Flush() {
    if (current_.empty()) return;
    if (take_) {
      take_(current_);
      current_.clear();  // its room serves the next piece
      return;
    }
    pieces_.push_back(std::move(current_));
    current_ = std::string();
    current_.reserve(kPieceBytes + 4096);
  }

  Taker take_;
  TextPieces pieces_;
  std::string current_;
};

std::string Joined(const TextPieces& pieces) {
  std::string whole;
  std::size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  whole.reserve(size);
  for (const std::string& piece : pieces) whole += piece;
  return whole;
}

void AppendArticle(const Listed& a, const AlbumNumbers& albums, TextOut& out) {
  TextOut& page = out;
  // Past the first rows a cover's address waits in data-src until the page's
  // script sees its month near the window: thousands of pictures, even lazy
  // ones, cost the browser seconds to load the page and to show all rows again.
  const char* src_name = out.rows++ < settings::kIndexCoversAtOnce ? "src" : "data-src";
  page += "<li class=\"article\"";
  if (!a.album.empty()) page += " data-album=\"" + std::to_string(albums.at(a.album)) + "\"";
  page += "><span class=\"cover_box\">";
  if (!a.local_cover.empty()) {
    page += "<img class=\"cover\" " + std::string(src_name) + "=\"" + Attribute(a.local_cover) +
            "\" alt=\"\" loading=\"lazy\">";
  } else if (IsWebAddress(a.cover_address) || IsRelativePath(a.cover_address)) {
    const std::string src = IsWebAddress(a.cover_address) ? a.cover_address : RelativeAddress(a.cover_address);
    page += "<img class=\"cover\" " + std::string(src_name) + "=\"" + Attribute(src) +
            "\" alt=\"\" loading=\"lazy\" referrerpolicy=\"no-referrer\">";
  }
  page += "</span>";
  page += "<div><a class=\"title\" href=\"" + Attribute(RelativeAddress(a.file_name)) + "\">" + Text(a.title) + "</a>";
  page += "<div class=\"meta\"><span>" + DateText(a.date) + "</span>";
  if (!a.account_name.empty()) page += "<span class=\"account_of\">" + Text(a.account_name) + "</span>";
  if (!a.album.empty()) page += "<span class=\"album_of\">" + Text(a.album) + "</span>";
  if (a.original.value_or(false)) page += "<span class=\"badge\">原创</span>";
  // The comments' state as a small mark; one that may still come (-c) stands out.
  if (const std::string comments = CommentsText(a.comments, a.comments_count); !comments.empty()) {
    page += std::string("<span class=\"comments_of") + (CommentsMayCome(a.comments) ? " comments_missing" : "") +
            "\">" + Text(comments) + "</span>";
  }
  if (IsWebAddress(a.address)) {
    page += "<span><a class=\"source\" href=\"" + Attribute(a.address) + "\" rel=\"noreferrer\">原文链接</a></span>";
  }
  page += "</div>";
  const std::string digest = IndexDigest(a.digest);
  if (!digest.empty()) page += "<p class=\"digest\">" + Text(digest) + "</p>";
  page += "</div></li>\n";
}

// The articles of one account, or those the record does not know; newest
// first, as in the whole list.
struct AccountGroup {
  std::string key;
  std::string name;  // "" when only the biz or nothing is known
  // Pointers into the vector given to ByAccount, in that vector's order.
  std::vector<const Listed*> articles;
};

// Groups in the order of their newest article, each named as most of its
// rows are (Listing gave the rows whose page named no account their
// account's name); ties: the newest's.
std::vector<AccountGroup> ByAccount(const std::vector<Listed>& listed) {
  std::vector<AccountGroup> groups;
  std::unordered_map<std::string, std::size_t> at;
  for (const Listed& a : listed) {
    const auto [it, fresh] = at.emplace(a.account_key, groups.size());
    if (fresh) groups.push_back({a.account_key, "", {}});
    groups[it->second].articles.push_back(&a);
  }
  for (AccountGroup& group : groups) {
    std::vector<std::pair<std::string_view, std::size_t>> counted;
    for (const Listed* a : group.articles) {
      if (a->account_name.empty()) continue;
      auto it = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == a->account_name; });
      if (it == counted.end()) counted.emplace_back(a->account_name, 1); else ++it->second;
    }
    std::size_t most = 0;
    for (const auto& [name, count] : counted) {
      if (count > most) { most = count; group.name = std::string(name); }
    }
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

void AppendMonths(const std::vector<const Listed*>& articles, const AlbumNumbers& albums, TextOut& out) {
  TextOut& page = out;
  std::string month;
  for (const Listed* a : articles) {
    const std::string this_month = MonthText(a->date);
    if (this_month != month) {
      if (!month.empty()) page += "</ul></section>\n";
      month = this_month;
      page += "<section class=\"month\"><h2>" + month + "</h2><ul>\n";
    }
    AppendArticle(*a, albums, out);
  }
  if (!month.empty()) page += "</ul></section>\n";
}

void PageOf(const std::vector<Listed>& listed, TextOut& out) {
  std::vector<AccountGroup> groups = ByAccount(listed);
  // Files the record does not know most likely come from the folder's one
  // account (saved before there was a record): they get a section of their
  // own only beside two accounts or more.
  std::size_t known = 0;
  for (const AccountGroup& group : groups) known += group.key.empty() ? 0 : 1;
  const bool several = known > 1;
  if (!several && known == 1 && groups.size() == 2) {
    const std::size_t named = groups[0].key.empty() ? 1 : 0;
    groups = {std::move(groups[named])};
  }
  AlbumNumbers albums;
  std::vector<std::pair<std::string, std::size_t>> album_counts;
  for (const Listed& a : listed) {
    if (a.album.empty()) continue;
    const auto [it, fresh] = albums.emplace(a.album, album_counts.size() + 1);
    if (fresh) album_counts.emplace_back(a.album, 0);
    ++album_counts[it->second - 1].second;
  }
  const bool one_named = groups.size() == 1 && !groups[0].name.empty();
  TextOut& page = out;
  page += kPageTop;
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
      page += "<a class=\"account\" href=\"#account-" + std::to_string(i + 1) + "\">" + AccountPicture(groups[i]) +
              "<span class=\"account_name\">" + Text(GroupName(groups[i])) + "<span class=\"account_count\">" +
              std::to_string(groups[i].articles.size()) + " 篇</span></span></a>";
    }
    page += "</nav>\n";
  }
  page += "<p id=\"count\">共 " + std::to_string(listed.size()) + " 篇<span id=\"shown\"></span></p>\n";
  page += "<div id=\"filters\"><input id=\"q\" type=\"search\" placeholder=\"按标题、公众号或摘要搜索\" autocomplete=\"off\">";
  if (!album_counts.empty()) {
    page += "<select id=\"album\" aria-label=\"合集\"><option value=\"\">全部合集</option>";
    for (std::size_t i = 0; i < album_counts.size(); ++i) {
      page += "<option value=\"" + std::to_string(i + 1) + "\">" + Text(album_counts[i].first) + "（" +
              std::to_string(album_counts[i].second) + " 篇）</option>";
    }
    page += "</select>";
  }
  page += "</div>\n";
  page += "<p id=\"none\" hidden>没有标题、公众号或摘要含有这些文字的文章</p>\n";
  if (!several) {
    std::vector<const Listed*> all;
    all.reserve(listed.size());
    for (const Listed& a : listed) all.push_back(&a);
    AppendMonths(all, albums, out);
  } else {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      page += "<section class=\"account_section\" id=\"account-" + std::to_string(i + 1) + "\" data-n=\"" +
              std::to_string(i) + "\"><h2 class=\"account_title\">" + AccountPicture(groups[i]) + "<span>" +
              Text(GroupName(groups[i])) + "<span class=\"account_count\">" +
              std::to_string(groups[i].articles.size()) + " 篇</span></span></h2>\n";
      AppendMonths(groups[i].articles, albums, out);
      page += "</section>\n";
    }
  }
  page += kPageScript;
  page += "</body>\n</html>\n";
  out.End();
}

TextPieces PageOf(const std::vector<Listed>& listed) {
  TextOut out;
  PageOf(listed, out);
  return out.Take();
}

// A leading = + - @ (or tab, CR) would make a spreadsheet read the cell as a formula.
void AppendCell(std::string_view value, TextOut& csv) {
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

void AppendRow(std::initializer_list<std::string_view> cells, TextOut& csv) {
  bool first = true;
  for (const std::string_view cell : cells) {
    if (!first) csv += ',';
    first = false;
    AppendCell(cell, csv);
  }
  csv += "\r\n";
}

void CsvOf(const std::vector<Listed>& listed, TextOut& csv) {
  csv += "\xEF\xBB\xBF";
  AppendRow({"标题", "发布时间", "公众号", "链接", "文件名", "摘要", "原创", "合集", "留言"}, csv);
  for (const Listed& a : listed) {
    const std::string_view original = !a.original ? "" : *a.original ? "是" : "否";
    AppendRow({a.title, DateTimeText(a.date), a.account_name, a.address, a.file_name, WithoutCutReference(a.digest),
               original, a.album, CommentsText(a.comments, a.comments_count)},
              csv);
  }
  csv.End();
}

TextPieces CsvOf(const std::vector<Listed>& listed) {
  TextOut csv;
  CsvOf(listed, csv);
  return csv.Take();
}

using PieceMaker = std::function<void(const std::function<void(std::string_view)>& take)>;

// Writes the text `make` gives as it is made: a file that holds it already
// keeps its bytes and its time, and nothing is synced.
bool SaveInFolder(const std::string& folder, std::string_view name, const PieceMaker& make, std::string* error) {
  const std::string final_name(name);
  FileRewrite file(folder, final_name, TempName(final_name, NewRunId()));
  make([&file](std::string_view piece) { file.Add(piece); });
  std::string reason;
  if (file.Finish(static_cast<std::int64_t>(std::time(nullptr)), &reason)) return true;
  *error = "无法写入" + final_name + "：" + reason;
  return false;
}

// The cover link stands in the page's head, right after the og:image meta:
// within the first few dozen kilobytes of every form the platform serves.
constexpr std::size_t kCoverSearchBytes = 512 * 1024;

// Read as our own files are: never through a link, never waiting on a pipe.
std::string PageStart(const std::string& path) {
  std::string start, error;
  if (platform::ReadOwn(path, &start, &error, kCoverSearchBytes, true) != platform::OwnRead::kRead) start.clear();
  return start;
}

}  // namespace

std::string IndexDigest(std::string_view digest) {
  std::string text = WithoutCutReference(digest);
  for (const std::string_view written : {"\\r\\n", "\\n", "\\r", "\\t"}) text = ReplaceAll(text, written, " ");
  std::string spaced;
  spaced.reserve(text.size());
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
    if (!space) {
      spaced += c;
    } else if (!spaced.empty() && spaced.back() != ' ') {
      spaced += ' ';
    }
  }
  if (!spaced.empty() && spaced.back() == ' ') spaced.pop_back();
  // The decoded text is cut, so no reference can be cut in two.
  if (Utf8Length(spaced) <= settings::kIndexDigestCharacters) return spaced;
  std::size_t bytes = 0;
  for (std::size_t characters = 0; bytes < spaced.size() && characters < settings::kIndexDigestCharacters; ++characters) {
    ++bytes;
    while (bytes < spaced.size() && (static_cast<unsigned char>(spaced[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  std::string cut = spaced.substr(0, bytes);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + "…";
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
  return Joined(PageOf(Listing(entries, folder, covers)));
}

std::string ArticlesCsv(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder) {
  return Joined(CsvOf(Listing(entries, folder)));
}

struct IndexListing::Rows {
  explicit Rows(std::span<const platform::FolderEntry> folder) : builder(folder) {}
  ListingBuilder builder;
  std::vector<LocalCover> covers;
  std::vector<Listed> listed;
  bool finished = false;
};

IndexListing::IndexListing(std::span<const platform::FolderEntry> folder) : rows_(std::make_unique<Rows>(folder)) {}

IndexListing::IndexListing(std::span<const RecordEntry> entries, std::span<const platform::FolderEntry> folder,
                           std::span<const LocalCover> covers)
    : IndexListing(folder) {
  for (const RecordEntry& entry : entries) Add(entry);
  rows_->covers.assign(covers.begin(), covers.end());
  Finish();
}

IndexListing::~IndexListing() = default;

void IndexListing::Add(RecordEntry entry) { rows_->builder.Add(std::move(entry)); }

std::vector<LocalCover> IndexListing::ReadUnrecordedCovers(const std::string& folder) {
  std::vector<LocalCover> read;
  for (std::string& page : rows_->builder.UnrecordedCoverPages()) {
    std::string address = LocalCoverOf(PageStart(platform::InFolder(folder, page)), page);
    read.push_back({std::move(page), std::move(address)});
  }
  rows_->covers.insert(rows_->covers.end(), read.begin(), read.end());
  return read;
}

void IndexListing::Finish() {
  if (rows_->finished) return;
  rows_->listed = rows_->builder.Finish(rows_->covers);
  rows_->covers.clear();
  rows_->finished = true;
}

TextPieces IndexListing::Page() const { return PageOf(rows_->listed); }
TextPieces IndexListing::Csv() const { return CsvOf(rows_->listed); }

void IndexListing::Page(const std::function<void(std::string_view piece)>& take) const {
  TextOut out(take);
  PageOf(rows_->listed, out);
}

void IndexListing::Csv(const std::function<void(std::string_view piece)>& take) const {
  TextOut out(take);
  CsvOf(rows_->listed, out);
}

bool WriteArchiveIndex(const std::string& folder, std::span<const RecordEntry> entries, std::string* error) {
  std::vector<platform::FolderEntry> files;
  std::string reason;
  if (!platform::ListFolder(folder, &files, &reason)) {
    *error = "无法读取下载文件夹，未生成目录：" + reason;
    return false;
  }
  IndexListing listing(files);
  for (const RecordEntry& entry : entries) listing.Add(entry);
  listing.ReadUnrecordedCovers(folder);
  listing.Finish();
  return SaveInFolder(folder, kIndexPageName, [&listing](const auto& take) { listing.Page(take); }, error) &&
         SaveInFolder(folder, kArticlesCsvName, [&listing](const auto& take) { listing.Csv(take); }, error);
}

}  // namespace work
