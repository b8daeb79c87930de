/*
 * Turns a text of unknown shape into a list of article links with the titles and times found
 * beside them. ReadLinkSource drops a byte-order mark, has KindOf judge the shape, and hands the
 * text to the reader for that kind. The readers share one path: ArticleLinksIn undoes escapes,
 * matches the link pattern and passes matches through ArticleAddress, and a Collector made for
 * that one read merges repeated mentions by ArticleKey. Times from feeds, CSV cells and JSON
 * strings go through ReadSourceTime, where 0 means unknown. Many helpers return views into the
 * text they are given, so that text must outlive them.
 */
#include "listing/link_sources.h"

#include <re2/re2.h>

#include <map>

#include <nlohmann/json.hpp>

#include "base/address.h"
#include "base/text.h"
#include "folder/folder_record.h"
#include "listing/link_list.h"

namespace work {

namespace {

using ordered_json = nlohmann::ordered_json;

// Removed before KindOf runs: Trimmed does not drop it, and a leading "{" or "<" would otherwise
// not be the first character seen.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::int64_t kChinaOffsetSeconds = 8 * 3600;

// Changes ASCII letters and nothing else, so UTF-8 text keeps its bytes and the copy keeps its
// length. Attribute and ReadHtml rely on that: they search the lowered copy and cut from the
// original at the same offsets.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// The result is a view into the caller's text, not a copy. It may be taken from a temporary string
// only within the same expression, as ReadCsv does with its cells.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero; yoe then
  // stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. For 1970-01-01 the year is now 1969, so era is 4 and yoe 369; doy is (153
  // * 10 + 2) / 5 = 306, doe is 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Seconds to subtract from a local time to get UTC. `known` turns false for an empty zone alone,
// which lets ReadSourceTime tell "no zone given" from a true offset of 0.
std::int64_t ZoneSeconds(std::string_view zone, bool* known) {
  *known = true;
  if (zone.empty()) {
    *known = false;
    return 0;
  }
  const std::string lower = Lower(zone);
  if (lower == "z" || lower == "gmt" || lower == "ut" || lower == "utc") return 0;
  if (zone[0] != '+' && zone[0] != '-') return 0;  // a named zone other than UTC: read as UTC
  // Dropping the colon makes "+08:00" and "+0800" the same four digits, both 28800; "-0530" gives
  // -19800.
  std::string digits;
  for (const char c : zone.substr(1)) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  if (digits.size() != 4) return 0;
  const std::int64_t seconds = ((digits[0] - '0') * 10 + (digits[1] - '0')) * 3600 +
                               ((digits[2] - '0') * 10 + (digits[3] - '0')) * 60;
  return zone[0] == '-' ? -seconds : seconds;
}

// Takes the first three letters in any case. The 0 for an unknown name is caught by
// ReadSourceTime's month check, which makes the whole time unreadable.
int MonthOf(std::string_view name) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string lower = Lower(name.substr(0, 3));
  for (int i = 0; i < 12; ++i) {
    if (lower == kMonths[i]) return i + 1;
  }
  return 0;
}

// Built once, at the first call, as compiling a pattern is costly. The outer group spans the whole
// link because FindAndConsume hands back the group. Quotes, "<", white space and non-ASCII
// characters are outside the accepted set, so a link ends there; sentence punctuation is inside it
// and is left for ArticleAddress to trim.
const RE2& ArticleLinkPattern() {
  static const RE2 pattern(
      R"((https?://mp\.weixin\.qq\.com/s(?:\?[A-Za-z0-9_.~%=&/?#@!$+*:-]*|/[A-Za-z0-9_-]+[A-Za-z0-9_.~%=&/?#@!$+*:-]*)))");
  return pattern;
}

// A text with the escapes links carry in pages, feeds and scripts undone.
std::string Unescaped(std::string_view text) {
  std::string out = ReplaceAll(text, "\\/", "/");
  out = ReplaceAll(out, "\\u0026", "&");
  out = ReplaceAll(out, "&#38;", "&");
  // A link escaped twice over (a page's text quoted in a feed) reads as once.
  while (out.find("&amp;") != std::string::npos) out = ReplaceAll(out, "&amp;", "&");
  return out;
}

// A found address as it is fetched: https, no fragment, no trailing
// punctuation; "" when it does not name an article.
std::string ArticleAddress(std::string_view found) {
  // The fragment goes before the punctuation, so that a "?" or "&" left just ahead of the "#" is
  // trimmed as well. "=" is not trimmed, since a parameter's value can end in it.
  std::string address(found.substr(0, found.find('#')));
  while (!address.empty() && (address.back() == '.' || address.back() == ':' || address.back() == '!' ||
                              address.back() == '*' || address.back() == '&' || address.back() == '?')) {
    address.pop_back();
  }
  if (address.starts_with("http://")) address.replace(0, 7, "https://");
  if (address.find("/s?") != std::string::npos) {
    // A /s? address without __biz, mid and idx is a search or sharing page.
    if (!IdOfAddress(address).short_url.empty()) return "";
  } else if (address.size() <= std::string_view("https://mp.weixin.qq.com/s/").size()) {
    // Reached, for example, by a link that was just ".../s?": the loop above took its "?", no
    // "/s?" is left to find, and the rest is too short to hold an id.
    return "";
  }
  return address;
}

// Collects links in order, each identity once; a later mention may bring
// the title or time an earlier one lacked.
class Collector {
 public:
  // The source is borrowed and must outlive the collector. While one is in use, links must be
  // added through it alone, as its index holds positions in source->links.
  explicit Collector(LinkSource* source) : source_(source) {}

  // Adds the links of `text`; the first of them gets `title` and `date`.
  // Returns how many links the text held.
  std::size_t Add(std::string_view text, const std::string& title = "", std::int64_t date = 0) {
    // Counts mentions, not new links: a record that repeats a known article still counts as having
    // a link. Later links in the same text get no title or date, since those describe the first.
    std::size_t found = 0;
    for (const std::string& url : ArticleLinksIn(text)) {
      AddOne(url, found == 0 ? title : std::string(), found == 0 ? date : 0);
      ++found;
    }
    return found;
  }

  void AddOne(const std::string& url, const std::string& title, std::int64_t date) {
    // The size before the push is the position the new link will take. If the key is known,
    // emplace changes nothing and `it` points at the earlier entry.
    const auto [it, added] = index_.emplace(ArticleKey(url), source_->links.size());
    if (added) {
      source_->links.push_back({url, title, date});
      return;
    }
    // The first mention keeps its place and its form of the address, and just its gaps are filled.
    // A bare link seen again with title "A" gets "A"; a third mention titled "B" changes nothing.
    SourceLink& known = source_->links[it->second];
    if (known.title.empty()) known.title = title;
    if (known.date <= 0) known.date = date;
  }

 private:
  LinkSource* source_;
  // From identity key to position in source_->links; positions stay valid when the vector grows,
  // where pointers would not.
  std::map<std::string, std::size_t> index_;
};

// --- Feeds -----------------------------------------------------------------

// The inner texts of every <name …>…</name> element, in order.
std::vector<std::string_view> Elements(std::string_view text, std::string_view name) {
  // A plain, case-sensitive text scan, not an XML parser. The views point into `text`.
  std::vector<std::string_view> found;
  const std::string open = "<" + std::string(name);
  const std::string close = "</" + std::string(name) + ">";
  for (std::size_t at = 0; (at = text.find(open, at)) != std::string_view::npos;) {
    const std::size_t after = at + open.size();
    // The name must end here, so that a search for "item" passes over "<items>".
    if (after >= text.size() || !(text[after] == '>' || text[after] == ' ' || text[after] == '/' ||
                                  text[after] == '\t' || text[after] == '\r' || text[after] == '\n')) {
      at = after;
      continue;
    }
    const std::size_t start_end = text.find('>', after);
    if (start_end == std::string_view::npos) break;
    // A self-closed element has no inner text, so the tag itself is returned; a link in its
    // attributes can then still be found.
    if (text[start_end - 1] == '/') {  // <name … />
      found.push_back(text.substr(at, start_end + 1 - at));
      at = start_end + 1;
      continue;
    }
    const std::size_t end = text.find(close, start_end);
    // An element that is never closed ends the scan, and the elements before it are kept, as in a
    // feed that was cut short.
    if (end == std::string_view::npos) break;
    found.push_back(text.substr(start_end + 1, end - start_end - 1));
    at = end + close.size();
  }
  return found;
}

// An element's text: CDATA unwrapped, references decoded, white space trimmed.
std::string ElementText(std::string_view inner) {
  inner = Trimmed(inner);
  // CDATA is literal text, so its references are not decoded here. Without a "]]>" the end is npos
  // and the rest of the text is taken.
  if (inner.starts_with("<![CDATA[")) {
    inner.remove_prefix(9);
    const std::size_t end = inner.find("]]>");
    return std::string(Trimmed(inner.substr(0, end)));
  }
  return std::string(Trimmed(DecodeEntities(inner)));
}

// A missing element gives "", which ReadSourceTime in turn reads as 0.
std::string FirstText(std::string_view block, std::string_view name) {
  const std::vector<std::string_view> found = Elements(block, name);
  return found.empty() ? "" : ElementText(found.front());
}

// The value of attribute `name` in a start tag, references decoded.
std::string Attribute(std::string_view tag, std::string_view name) {
  // `name` must be given in lower case, as it is looked for in the lowered tag. The value is cut
  // from the original, because article ids depend on case.
  const std::string lower = Lower(tag);
  for (const char quote : {'"', '\''}) {
    // The leading space keeps "href" from matching inside "data-href".
    const std::string lead = " " + std::string(name) + "=" + quote;
    const std::size_t at = lower.find(lead);
    if (at == std::string::npos) continue;
    const std::size_t start = at + lead.size();
    const std::size_t end = tag.find(quote, start);
    if (end == std::string_view::npos) return "";
    return DecodeEntities(tag.substr(start, end - start));
  }
  return "";
}

// One feed item: its own link element first, then any article link in it.
void ReadFeedItem(std::string_view block, const std::vector<std::string>& links, const char* const* time_names,
                  Collector& collector, LinkSource* source) {
  const std::string title = FirstText(block, "title");
  std::int64_t date = 0;
  // The names end with a null pointer and stand in order of preference; the loop stops at the
  // first that gives a readable time. An RSS item with an unreadable pubDate falls back to
  // dc:date.
  for (const char* const* name = time_names; *name != nullptr && date <= 0; ++name) {
    date = ReadSourceTime(FirstText(block, *name));
  }
  // The first candidate that holds an article settles the item, so an item adds at most one link.
  for (const std::string& link : links) {
    const std::vector<std::string> found = ArticleLinksIn(link);
    if (!found.empty()) {
      collector.AddOne(found.front(), title, date);
      return;
    }
  }
  // Falls back to the raw block, which finds a link that stands in a description, say.
  const std::vector<std::string> found = ArticleLinksIn(block);
  if (found.empty()) {
    ++source->items_without_link;
    return;
  }
  collector.AddOne(found.front(), title, date);
}

void ReadRss(std::string_view text, LinkSource* source) {
  static const char* const kTimes[] = {"pubDate", "dc:date", "updated", nullptr};
  // One collector for the whole feed, so an article named by two items is listed once.
  Collector collector(source);
  for (const std::string_view item : Elements(text, "item")) {
    std::vector<std::string> links;
    for (const std::string_view link : Elements(item, "link")) links.push_back(ElementText(link));
    for (const std::string_view guid : Elements(item, "guid")) links.push_back(ElementText(guid));
    ReadFeedItem(item, links, kTimes, collector, source);
  }
}

void ReadAtom(std::string_view text, LinkSource* source) {
  static const char* const kTimes[] = {"published", "updated", nullptr};
  Collector collector(source);
  for (const std::string_view entry : Elements(text, "entry")) {
    std::vector<std::string> links;
    // Atom keeps the address in the tag's href, so start tags are read here instead of Elements.
    // Each step moves past "<link" to reach the next tag.
    for (std::size_t at = 0; (at = entry.find("<link", at)) != std::string_view::npos; at += 5) {
      const std::size_t end = entry.find('>', at);
      if (end == std::string_view::npos) break;
      const std::string_view tag = entry.substr(at, end - at);
      const std::string rel = Attribute(tag, "rel");
      // The entry's own page first; related and enclosure links after.
      if (rel.empty() || rel == "alternate") {
        // Inserting at the front puts a later page link ahead of an earlier one, and both ahead of
        // the other kinds.
        links.insert(links.begin(), Attribute(tag, "href"));
      } else {
        links.push_back(Attribute(tag, "href"));
      }
    }
    for (const std::string_view id : Elements(entry, "id")) links.push_back(ElementText(id));
    ReadFeedItem(entry, links, kTimes, collector, source);
  }
}

// --- JSON ------------------------------------------------------------------

bool IsLinkField(std::string_view key) {
  // Serves JSON keys and CSV headings alike. Lower leaves the Chinese names untouched, so they
  // must match exactly.
  const std::string lower = Lower(key);
  return lower == "link" || lower == "url" || lower == "content_url" || lower == "链接" || lower == "文章链接";
}
bool IsTitleField(std::string_view key) {
  const std::string lower = Lower(key);
  return lower == "title" || lower == "标题";
}
// The time fields in the order they are trusted.
int TimeFieldRank(std::string_view key) {
  // 1 is the most trusted and 0 means the key is no time field, so callers must test for 0 before
  // comparing ranks.
  const std::string lower = Lower(key);
  if (lower == "create_time" || lower == "发布时间") return 1;
  if (lower == "datetime" || lower == "pubdate" || lower == "published" || lower == "时间" || lower == "日期") {
    return 2;
  }
  if (lower == "update_time" || lower == "updated") return 3;
  return 0;
}

std::int64_t JsonTime(const ordered_json& value) {
  // A time past the year 5000 (or its milliseconds) is no publish time; a
  // number beyond any integer must not reach a conversion at all.
  constexpr std::int64_t kMostMilliseconds = 100000000000000LL;
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMostMilliseconds)) {
    return 0;
  }
  if (value.is_number_integer() || value.is_number_unsigned()) {
    std::int64_t seconds = value.get<std::int64_t>();
    if (seconds < 0 || seconds > kMostMilliseconds) return 0;
    // Values above this limit are taken as milliseconds: 1700000000 stays as it is, while
    // 1700000000000 is divided down to 1700000000.
    if (seconds > 100000000000LL) seconds /= 1000;
    return seconds;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Written as a negated range so that NaN fails it too; casting a double that does not fit the
    // integer type is undefined.
    if (!(number >= 0 && number <= static_cast<double>(kMostMilliseconds))) return 0;
    std::int64_t seconds = static_cast<std::int64_t>(number);
    if (seconds > 100000000000LL) seconds /= 1000;
    return seconds;
  }
  if (value.is_string()) return ReadSourceTime(value.get_ref<const std::string&>());
  return 0;
}

// Links anywhere below `node`; the object's own link fields carry its title
// and time. Returns how many links the subtree held.
std::size_t WalkJson(const ordered_json& node, Collector& collector, LinkSource* source) {
  if (node.is_string()) return collector.Add(node.get_ref<const std::string&>());
  if (node.is_array()) {
    std::size_t found = 0;
    for (const ordered_json& element : node) found += WalkJson(element, collector, source);
    return found;
  }
  if (!node.is_object()) return 0;
  std::string title;
  std::int64_t date = 0;
  int date_rank = 0;
  bool is_item = false;
  // Title and time are gathered in a pass of their own, because a record may name its link before
  // them.
  for (const auto& [key, value] : node.items()) {
    if (IsTitleField(key)) {
      is_item = true;
      // A title field marks the object as an item even when its value is not a string, so it can
      // still be counted as lacking a link.
      if (value.is_string()) title = value.get<std::string>();
    }
    const int rank = TimeFieldRank(key);
    if (rank != 0 && (date_rank == 0 || rank < date_rank)) {
      const std::int64_t read = JsonTime(value);
      // The rank is recorded just for a time that could be read, so an empty create_time does not
      // shut out a good update_time.
      if (read > 0) {
        date = read;
        date_rank = rank;
      }
    }
  }
  std::size_t found = 0;
  // The record's own link first, so that its title and time go with it.
  for (const auto& [key, value] : node.items()) {
    if (IsLinkField(key) && value.is_string()) found += collector.Add(value.get_ref<const std::string&>(), title, date);
  }
  for (const auto& [key, value] : node.items()) {
    // These were read in the pass above; reading them again would count their links twice.
    if (IsLinkField(key) && value.is_string()) continue;
    if (value.is_string()) {
      // The title and time go along until a first link turns up in this object. Nested objects and
      // arrays are walked without them, and bring their own.
      found += collector.Add(value.get_ref<const std::string&>(), found == 0 ? title : "", found == 0 ? date : 0);
    } else {
      found += WalkJson(value, collector, source);
    }
  }
  // `found` covers the whole subtree, so a titled wrapper around a list of records is not counted
  // as long as one of them holds a link.
  if (is_item && found == 0) ++source->items_without_link;
  return found;
}

// --- CSV -------------------------------------------------------------------

std::vector<std::vector<std::string>> CsvRows(std::string_view text) {
  // The last row is the one being filled, hence the start with one empty row. `any` records that
  // the line held something, which tells an empty cell from a blank line: "a," gives the cells "a"
  // and "", while a blank line gives no row.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one: the field "b ""c""" reads as b "c". Commas
      // and line ends inside quotes are kept as text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
      continue;
    }
    // A quote opens a quoted field just at the field's start; further in it is an ordinary
    // character.
    if (c == '"' && field.empty()) {
      quoted = any = true;
    } else if (c == ',') {
      rows.back().push_back(std::move(field));
      // A moved-from string has no guaranteed content, so it is cleared before the next field.
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      // CR LF counts as one line end.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) rows.back().push_back(std::move(field));
      field.clear();
      any = false;
      if (!rows.back().empty()) rows.emplace_back();
    } else {
      field.push_back(c);
      any = true;
    }
  }
  // Stores the last field when the text does not end with a line end, or ends inside an open
  // quote.
  if (any || !field.empty()) rows.back().push_back(std::move(field));
  // Drops the row opened after the final line end; an empty text thus yields no rows.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

void ReadCsv(std::string_view text, LinkSource* source) {
  const std::vector<std::vector<std::string>> rows = CsvRows(text);
  if (rows.empty()) return;
  int title_column = -1, link_column = -1, time_column = -1, time_rank = 0;
  const std::vector<std::string>& head = rows.front();
  for (std::size_t i = 0; i < head.size(); ++i) {
    const std::string_view name = Trimmed(head[i]);
    // The first title and link columns win, while the time column is the one with the best rank.
    // -1 means there is no such column.
    if (IsTitleField(name) && title_column < 0) title_column = static_cast<int>(i);
    if (IsLinkField(name) && link_column < 0) link_column = static_cast<int>(i);
    const int rank = TimeFieldRank(name);
    if (rank != 0 && (time_rank == 0 || rank < time_rank)) {
      time_column = static_cast<int>(i);
      time_rank = rank;
    }
  }
  // One known heading is enough to make the first row a head. Without any, that row is data, and
  // its links are found by searching the cells.
  const bool has_head = title_column >= 0 || link_column >= 0 || time_column >= 0;
  Collector collector(source);
  for (std::size_t r = has_head ? 1 : 0; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    const auto cell = [&row](int column) {
      // Rows may be shorter than the head; a missing cell or column reads as "".
      return column >= 0 && static_cast<std::size_t>(column) < row.size() ? row[column] : std::string();
    };
    const std::string title(Trimmed(cell(title_column)));
    const std::int64_t date = ReadSourceTime(Trimmed(cell(time_column)));
    // The link column goes first so that the row's title and time attach to its link; the other
    // cells are then searched, and get them if that column held none.
    std::size_t found = link_column >= 0 ? collector.Add(cell(link_column), title, date) : 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (static_cast<int>(i) == link_column) continue;
      found += collector.Add(row[i], found == 0 ? title : "", found == 0 ? date : 0);
    }
    if (found == 0) ++source->items_without_link;
  }
}

// --- Pages -----------------------------------------------------------------

void ReadHtml(std::string_view text, LinkSource* source) {
  Collector collector(source);
  // Searches the whole page text, scripts included, and not just its anchors.
  collector.Add(text);
  // The page's other links are its items without an article.
  const std::string lower = Lower(text);
  for (std::size_t at = 0; (at = lower.find("<a ", at)) != std::string::npos; at += 3) {
    const std::size_t end = lower.find('>', at);
    if (end == std::string::npos) break;
    const std::string href = Attribute(std::string_view(text).substr(at, end - at), "href");
    // This pass merely counts; it adds no links. Anchors without an href are left out of the
    // count.
    if (!href.empty() && ArticleLinksIn(href).empty()) ++source->items_without_link;
  }
}

SourceKind KindOf(std::string_view text) {
  // The shape is judged from the first 4096 bytes, so markers further on have no effect.
  const std::string_view start = Trimmed(text.substr(0, 4096));
  if (start.starts_with("{") || start.starts_with("[")) return SourceKind::kJson;
  const std::string head = Lower(start);
  // Feeds are tested before the general "<" test, which they would pass as well.
  if (head.find("<rss") != std::string::npos || head.find("<rdf:rdf") != std::string::npos) return SourceKind::kRss;
  if (head.find("<feed") != std::string::npos) return SourceKind::kAtom;
  if (head.starts_with("<")) return SourceKind::kHtml;
  const std::string_view first_line = Trimmed(start.substr(0, start.find('\n')));
  // A "#" line is a comment of a plain list, and a comma in it does not make the text CSV.
  if (first_line.find(',') != std::string_view::npos && !first_line.starts_with("#")) return SourceKind::kCsv;
  // Catches pieces of a page that begin with text instead of a tag.
  if (head.find("<a ") != std::string::npos || head.find("href=") != std::string::npos) return SourceKind::kHtml;
  return SourceKind::kPlain;
}

LinkSource ReadPlain(std::string_view text) {
  // ReadLinkSource returns this object in place of its own, so its kind must be kPlain, which is
  // the default.
  LinkSource source;
  LinkList list = ReadLinkList(text);
  source.rejected = std::move(list.rejected);
  Collector collector(&source);
  for (std::string& link : list.links) collector.AddOne(link, "", 0);
  return source;
}

}  // namespace

std::vector<std::string> ArticleLinksIn(std::string_view text) {
  std::vector<std::string> links;
  // A cheap test first: this runs for every cell and JSON string, and most work below needs a copy
  // of the text.
  if (text.find("mp.weixin.qq.com") == std::string_view::npos) return links;
  const std::string unescaped = Unescaped(text);
  // `rest` and `found` point into `unescaped`, which must stay alive and unchanged through the
  // loop. FindAndConsume moves `rest` past each match, which is how the loop ends.
  re2::StringPiece rest(unescaped.data(), unescaped.size());
  re2::StringPiece found;
  while (RE2::FindAndConsume(&rest, ArticleLinkPattern(), &found)) {
    std::string address = ArticleAddress(std::string_view(found.data(), found.size()));
    if (!address.empty()) links.push_back(std::move(address));
  }
  return links;
}

std::string ArticleKey(std::string_view url) { return IdOfAddress(url).Key(); }

bool IsSourceAddress(std::string_view text) { return IsWebAddress(text); }

std::string SourceAddressForFetch(std::string_view url) {
  Address address;
  // An address that cannot be read is returned as given, less its fragment.
  if (!ReadAddress(url, &address)) return std::string(url.substr(0, url.find('#')));
  std::string out = (address.scheme == "http" ? std::string("https") : address.scheme) + "://";
  if (!address.userinfo.empty()) out += address.userinfo + "@";
  out += address.host;
  if (address.port_written) out += ":" + std::to_string(address.port);
  out += address.path;
  // Becomes "&" after the first parameter kept, so the "?" is right even when leading ones are
  // dropped, and absent when none remain.
  char separator = '?';
  for (const QueryPair& pair : QueryPairs(address.query)) {
    if (IsSecretParameter(pair.name)) continue;
    out.push_back(separator);
    out += pair.name;
    if (!pair.written_value.empty()) out += "=" + pair.written_value;
    separator = '&';
  }
  return out;
}

std::int64_t ReadSourceTime(std::string_view text) {
  text = Trimmed(text);
  if (text.empty()) return 0;
  bool digits = true;
  for (const char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    // Thirteen digits such as 1700000000123 become 1700000000. If more than 12 digits remain after
    // the cut, the number is refused, which also bounds what ReadSignedDecimal is given.
    if (text.size() > 12) text = text.substr(0, text.size() - 3);  // milliseconds
    return text.size() > 12 ? 0 : ReadSignedDecimal(text);
  }
  // FullMatch needs the whole text to fit, so a date inside a sentence is not read. The time of
  // day and the zone are optional here, and groups that took no part come back empty.
  static const RE2 iso(
      R"((\d{4})-(\d{1,2})-(\d{1,2})(?:[T ](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?\s*(Z|[+-]\d{2}:?\d{2})?)");
  static const RE2 rfc822(
      R"((?:[A-Za-z]{3},\s*)?(\d{1,2})\s+([A-Za-z]{3})[A-Za-z]*\s+(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([A-Za-z]+|[+-]\d{4})?)");
  std::string year, month, day, hour, minute, second, zone;
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  if (RE2::FullMatch(text, iso, &year, &month, &day, &hour, &minute, &second, &zone)) {
    y = ReadSignedDecimal(year);
    m = static_cast<unsigned>(ReadSignedDecimal(month));
    d = static_cast<unsigned>(ReadSignedDecimal(day));
  } else if (RE2::FullMatch(text, rfc822, &day, &month, &year, &hour, &minute, &second, &zone)) {
    y = ReadSignedDecimal(year);
    m = static_cast<unsigned>(MonthOf(month));
    d = static_cast<unsigned>(ReadSignedDecimal(day));
  } else {
    return 0;
  }
  // A month of 0 from MonthOf ends here, before DaysFromCivil, which expects a month from 1 to 12.
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1970) return 0;
  bool known = false;
  const std::int64_t offset = ZoneSeconds(zone, &known);
  // Local time as if it were UTC; the offset is then taken off. "2026-12-19 08:00" without a zone
  // and "2026-12-19T00:00:00Z" thus give the same result.
  const std::int64_t local = DaysFromCivil(y, m, d) * 86400 + ReadSignedDecimal(hour) * 3600 +
                             ReadSignedDecimal(minute) * 60 + ReadSignedDecimal(second);
  // Without a zone, a time is the platform's: China time.
  return local - (known ? offset : kChinaOffsetSeconds);
}

LinkSource ReadLinkSource(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  LinkSource source;
  source.kind = KindOf(text);
  switch (source.kind) {
    case SourceKind::kPlain: return ReadPlain(text);
    case SourceKind::kRss: ReadRss(text, &source); break;
    case SourceKind::kAtom: ReadAtom(text, &source); break;
    case SourceKind::kCsv: ReadCsv(text, &source); break;
    case SourceKind::kHtml: ReadHtml(text, &source); break;
    case SourceKind::kJson: {
      // An ordered_json keeps fields in the order of the text, where the default json type sorts
      // them by key; the links' source order rests on this. With exceptions off, bad input comes
      // back as a discarded value.
      const ordered_json document = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
      if (document.is_discarded()) {
        // Not JSON after all: a page or text that begins with a bracket.
        source.kind = SourceKind::kHtml;
        // Nothing has been collected yet, so the same source can be filled afresh; the changed
        // kind tells the caller how the text was read.
        ReadHtml(text, &source);
        break;
      }
      Collector collector(&source);
      WalkJson(document, collector, &source);
      break;
    }
  }
  return source;
}

}  // namespace work
