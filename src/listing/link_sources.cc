#include "listing/link_sources.h"

#include <re2/re2.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "base/address.h"
#include "base/text.h"
#include "folder/folder_record.h"
#include "listing/link_list.h"
#include "settings.h"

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
  std::string once = ReplaceAll(text, "\\/", "/");
  once = ReplaceAll(once, "\\u0026", "&");
  once = ReplaceAll(once, "&#38;", "&");
  // A link escaped twice over (a page's text quoted in a feed) reads as
  // once: "&" and every "amp;" that follows it are one "&". In one pass, so
  // that "&amp;amp;amp;…" costs its length, not its length squared.
  std::string out;
  out.reserve(once.size());
  for (std::size_t at = 0; at < once.size();) {
    out.push_back(once[at]);
    if (once[at++] != '&') continue;
    while (once.compare(at, 4, "amp;") == 0) at += 4;
  }
  return out;
}

// A short link's id with "~" read as "_": the platform writes "_", some feed
// services print "~" in its place.
void ShortIdUnderscored(std::string* address) {
  constexpr std::string_view kShort = "mp.weixin.qq.com/s/";
  const std::size_t at = address->find(kShort);
  if (at == std::string::npos) return;
  for (std::size_t i = at + kShort.size(); i < address->size(); ++i) {
    char& c = (*address)[i];
    if (c == '?' || c == '#' || c == '/') break;
    if (c == '~') c = '_';
  }
}

// A found address as it is fetched: https, no fragment, no trailing
// punctuation; "" when it does not name an article.
std::string ArticleAddress(std::string_view found) {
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
    return "";
  } else {
    ShortIdUnderscored(&address);
  }
  return address;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The host of a web address, lower-cased; "" for anything else.
std::string HostOf(std::string_view text) {
  const std::string_view trimmed = Trimmed(text);
  if (!IsWebAddress(trimmed)) return "";
  Address address;
  if (!ReadAddress(trimmed, &address)) return "";
  return Lower(address.host);
}

// Counts an item without an article link, and the host its own link names.
void CountItemWithoutLink(std::string_view own_link, LinkSource* source) {
  ++source->items_without_link;
  const std::string host = HostOf(own_link);
  if (host.empty()) return;
  for (auto& [known, count] : source->item_hosts) {
    if (known == host) {
      ++count;
      return;
    }
  }
  if (source->item_hosts.size() < settings::kMostNamedHosts) source->item_hosts.emplace_back(host, 1);
}

// Collects links in order, each identity once; a later mention may bring
// the title or time an earlier one lacked. Past settings::kMostSourceLinks
// links are counted, not kept.
class Collector {
 public:
  explicit Collector(LinkSource* source) : source_(source) {
    for (std::size_t i = 0; i < source_->links.size(); ++i) index_.emplace(ArticleKey(source_->links[i].url), i);
  }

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
    std::string key = ArticleKey(url);
    const auto known = index_.find(key);
    if (known == index_.end()) {
      if (source_->links.size() >= settings::kMostSourceLinks) {
        ++source_->links_left_out;
        return;
      }
      index_.emplace(std::move(key), source_->links.size());
      source_->links.push_back({url, title, date});
      return;
    }
    SourceLink& link = source_->links[known->second];
    if (link.title.empty()) link.title = title;
    if (link.date <= 0) link.date = date;
  }

 private:
  LinkSource* source_;
  // From identity key to position in source_->links; positions stay valid when the vector grows,
  // where pointers would not.
  std::map<std::string, std::size_t> index_;
};

// --- Tags ------------------------------------------------------------------

// The start tag at `at` (where text[at] is '<') up to its '>'; "" when the
// text ends, another '<' comes or settings::kMostTagBytes pass first. No scan
// passes the next '<', so reading every tag of a text is linear in it.
std::string_view TagAt(std::string_view text, std::size_t at) {
  const std::size_t limit = std::min(text.size(), at + 1 + settings::kMostTagBytes);
  for (std::size_t i = at + 1; i < limit; ++i) {
    if (text[i] == '>') return text.substr(at, i + 1 - at);
    if (text[i] == '<') return {};
  }
  return {};
}

// The value of attribute `name` (lower case) in a start tag, references
// decoded; attribute names are read without letter case, values quoted
// with either quote or not at all.
std::string Attribute(std::string_view tag, std::string_view name) {
  std::size_t i = 1;
  while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;  // the element's name
  while (i < tag.size()) {
    while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/')) ++i;
    const std::size_t name_start = i;
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/') ++i;
    const std::string_view attribute = tag.substr(name_start, i - name_start);
    if (attribute.empty()) {
      if (i < tag.size() && tag[i] == '=') {
        ++i;  // a stray "=": skip it
        continue;
      }
      break;
    }
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    std::string_view value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && IsSpace(tag[i])) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char quote = tag[i++];
        std::size_t end = tag.find(quote, i);
        if (end == std::string_view::npos) end = tag.size();
        value = tag.substr(i, end - i);
        i = end + 1;
      } else {
        const std::size_t value_start = i;
        while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '>') ++i;
        value = tag.substr(value_start, i - value_start);
      }
    }
    if (attribute.size() == name.size() && Lower(attribute) == name) return DecodeEntities(value);
  }
  return "";
}

// --- Feeds -----------------------------------------------------------------

// The inner texts of every <name …>…</name> element, in order (the whole
// tag of an empty <name … />).
std::vector<std::string_view> Elements(std::string_view text, std::string_view name) {
  std::vector<std::string_view> found;
  const std::string open = "<" + std::string(name);
  const std::string close = "</" + std::string(name) + ">";
  for (std::size_t at = 0; (at = text.find(open, at)) != std::string_view::npos;) {
    const std::size_t after = at + open.size();
    if (after >= text.size() || !(text[after] == '>' || text[after] == '/' || IsSpace(text[after]))) {
      at = after;
      continue;
    }
    const std::string_view tag = TagAt(text, at);
    if (tag.empty()) {
      at = after;
      continue;
    }
    const std::size_t start_end = at + tag.size() - 1;
    if (text[start_end - 1] == '/') {  // <name … />
      found.push_back(tag);
      at = start_end + 1;
      continue;
    }
    const std::size_t end = text.find(close, start_end);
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

// One feed item: its own link element first, then any article link in it.
void ReadFeedItem(std::string_view block, const std::vector<std::string>& links, const char* const* time_names,
                  Collector& collector, LinkSource* source) {
  const std::string title = FirstText(block, "title");
  std::int64_t date = 0;
  for (const char* const* name = time_names; *name != nullptr && date <= 0; ++name) {
    date = ReadSourceTime(FirstText(block, *name));
  }
  for (const std::string& link : links) {
    const std::vector<std::string> found = ArticleLinksIn(link);
    if (!found.empty()) {
      collector.AddOne(found.front(), title, date);
      return;
    }
  }
  const std::vector<std::string> found = ArticleLinksIn(block);
  if (found.empty()) {
    const auto own = std::find_if(links.begin(), links.end(), [](const std::string& l) { return IsWebAddress(l); });
    CountItemWithoutLink(own == links.end() ? std::string_view() : std::string_view(*own), source);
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
    for (std::size_t at = 0; (at = entry.find("<link", at)) != std::string_view::npos; at += 5) {
      const std::string_view tag = TagAt(entry, at);
      if (tag.empty()) continue;
      const std::string rel = Attribute(tag, "rel");
      // The entry's own page first; related and enclosure links after.
      if (rel.empty() || rel == "alternate") {
        links.insert(links.begin(), Attribute(tag, "href"));
      } else {
        links.push_back(Attribute(tag, "href"));
      }
    }
    for (const std::string_view id : Elements(entry, "id")) links.push_back(ElementText(id));
    ReadFeedItem(entry, links, kTimes, collector, source);
  }
}

// An OPML list of feeds: each outline's xmlUrl, once.
void ReadOpml(std::string_view text, LinkSource* source) {
  std::set<std::string> seen;
  for (std::size_t at = 0; (at = text.find("<outline", at)) != std::string_view::npos; at += 8) {
    const std::string_view tag = TagAt(text, at);
    if (tag.empty()) continue;
    const std::string feed(Trimmed(Attribute(tag, "xmlurl")));
    if (!IsWebAddress(feed) || !seen.insert(feed).second) continue;
    if (source->feeds.size() >= settings::kMostListedFeeds) {
      ++source->feeds_left_out;
      continue;
    }
    source->feeds.push_back(feed);
  }
}

// --- JSON ------------------------------------------------------------------

bool IsLinkField(std::string_view key) {
  const std::string lower = Lower(key);
  return lower == "link" || lower == "url" || lower == "content_url" || lower == "originalurl" ||
         lower == "original_url" || lower == "external_url" || lower == "链接" || lower == "文章链接";
}
bool IsTitleField(std::string_view key) {
  const std::string lower = Lower(key);
  return lower == "title" || lower == "标题";
}
// The time fields in the order they are trusted.
int TimeFieldRank(std::string_view key) {
  const std::string lower = Lower(key);
  if (lower == "create_time" || lower == "createdat" || lower == "created_at" || lower == "发布时间") return 1;
  if (lower == "datetime" || lower == "pubdate" || lower == "published" || lower == "date_published" ||
      lower == "publishedat" || lower == "published_at" || lower == "publish_time" || lower == "时间" ||
      lower == "日期") {
    return 2;
  }
  if (lower == "update_time" || lower == "updated" || lower == "date_modified" || lower == "updatedat" ||
      lower == "updated_at") {
    return 3;
  }
  return 0;
}

// A time past the year 5000 (or its milliseconds) is no publish time.
constexpr std::int64_t kMostMilliseconds = 100000000000000LL;

std::int64_t SecondsOf(std::int64_t number) {
  if (number < 0 || number > kMostMilliseconds) return 0;
  return number > 100000000000LL ? number / 1000 : number;
}

// Reads a JSON source as it streams, holding only the links found so far
// and, for each open object, what it needs to give its own link its title
// and time: no tree, no recursion. An object's link fields give their links
// the object's title and time; its other strings follow in order (the first
// link among them gets them too while the object has none), then what its
// arrays and objects hold, in place. A record (an object with a title) that
// holds no link is counted.
class JsonLinks final : public nlohmann::json_sax<ordered_json> {
 public:
  explicit JsonLinks(LinkSource* source) : source_(source) {}

  // The links found, in order, once the text has been read whole.
  void Finish(Collector& collector) {
    for (const Found& found : top_) collector.AddOne(found.url, found.title, found.date);
  }

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t value) override { return Time(SecondsOf(value)); }
  bool number_unsigned(number_unsigned_t value) override {
    return Time(value > static_cast<std::uint64_t>(kMostMilliseconds) ? 0 : SecondsOf(static_cast<std::int64_t>(value)));
  }
  bool number_float(number_float_t value, const string_t&) override {
    if (!(value >= 0 && value <= static_cast<double>(kMostMilliseconds))) return Time(0);
    return Time(SecondsOf(static_cast<std::int64_t>(value)));
  }
  bool binary(binary_t&) override { return Scalar(); }

  bool string(string_t& value) override {
    if (skipping_ > 0) return true;
    bool held = false;
    std::vector<std::string> links = LinksIn(value, &held);
    if (held && !frames_.empty()) frames_.back().held_link = true;
    if (frames_.empty() || !frames_.back().is_object) {
      std::vector<Found>* into = frames_.empty() ? &top_ : &frames_.back().found;
      for (std::string& url : links) into->push_back({std::move(url), "", 0});
      return true;
    }
    Frame& frame = frames_.back();
    if (TimeFieldRank(frame.key) != 0) Time(ReadSourceTime(value));
    if (IsTitleField(frame.key)) frame.title = value;
    if (IsLinkField(frame.key)) {
      if (frame.own_link.empty() && IsWebAddress(Trimmed(value))) frame.own_link = std::string(Trimmed(value));
      if (!links.empty()) frame.link_fields.push_back(std::move(links));
    } else if (!links.empty()) {
      frame.parts.push_back({std::move(links), {}});
    }
    return true;
  }

  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool key(string_t& key) override {
    if (skipping_ > 0) return true;
    Frame& frame = frames_.back();
    frame.key = key;
    if (IsTitleField(key)) frame.is_item = true;
    return true;
  }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Found {
    std::string url;
    std::string title;
    std::int64_t date = 0;
  };
  // In an object, one string's links, or (strings empty) what a nested
  // array or object held.
  struct Part {
    std::vector<std::string> strings;
    std::vector<Found> nested;
  };
  struct Frame {
    bool is_object = false;
    std::string key;  // an object's current key
    bool is_item = false;
    std::string title;
    std::int64_t date = 0;
    int date_rank = 0;
    std::string own_link;  // the first link field's web address, for an item without an article link
    std::vector<std::vector<std::string>> link_fields;
    std::vector<Part> parts;
    std::vector<Found> found;  // an array's links
    bool held_link = false;    // some string below held an article link, kept or not
  };

  // The links of a string, but those past what a source may give (counted
  // with their repetitions: what is held, not what is unique).
  std::vector<std::string> LinksIn(std::string_view value, bool* held) {
    std::vector<std::string> links = ArticleLinksIn(value);
    *held = !links.empty();
    const std::size_t room = settings::kMostSourceLinks - kept_;
    if (links.size() > room) {
      source_->links_left_out += links.size() - room;
      links.resize(room);
    }
    kept_ += links.size();
    return links;
  }

  bool Scalar() { return true; }

  // A value that may be the current object's time.
  bool Time(std::int64_t seconds) {
    if (skipping_ > 0 || frames_.empty() || !frames_.back().is_object) return true;
    Frame& frame = frames_.back();
    const int rank = TimeFieldRank(frame.key);
    if (rank != 0 && seconds > 0 && (frame.date_rank == 0 || rank < frame.date_rank)) {
      frame.date = seconds;
      frame.date_rank = rank;
    }
    return true;
  }

  bool Open(bool is_object) {
    if (skipping_ > 0 || frames_.size() >= settings::kMostSourceDepth) {
      if (skipping_++ == 0) ++source_->too_deep;
      return true;
    }
    frames_.emplace_back();
    frames_.back().is_object = is_object;
    return true;
  }

  bool Close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    std::vector<Found> links = frame.is_object ? Resolved(frame) : std::move(frame.found);
    std::vector<Found>* into = &top_;
    if (!frames_.empty()) {
      Frame& parent = frames_.back();
      parent.held_link = parent.held_link || frame.held_link;
      if (parent.is_object) {
        if (!links.empty()) parent.parts.push_back({{}, std::move(links)});
        return true;
      }
      into = &parent.found;
    }
    if (into->empty()) {
      *into = std::move(links);
    } else {
      into->insert(into->end(), std::make_move_iterator(links.begin()), std::make_move_iterator(links.end()));
    }
    return true;
  }

  // An object's links in order, its own first with its title and time.
  std::vector<Found> Resolved(Frame& frame) {
    std::vector<Found> out;
    for (std::vector<std::string>& links : frame.link_fields) {
      for (std::size_t i = 0; i < links.size(); ++i) {
        out.push_back({std::move(links[i]), i == 0 ? frame.title : "", i == 0 ? frame.date : 0});
      }
    }
    for (Part& part : frame.parts) {
      const bool first = out.empty();
      for (std::size_t i = 0; i < part.strings.size(); ++i) {
        const bool titled = first && i == 0;
        out.push_back({std::move(part.strings[i]), titled ? frame.title : "", titled ? frame.date : 0});
      }
      for (Found& found : part.nested) out.push_back(std::move(found));
    }
    // A record whose links were all past the bound held one all the same.
    if (frame.is_item && !frame.held_link) CountItemWithoutLink(frame.own_link, source_);
    return out;
  }

  LinkSource* source_;
  std::vector<Frame> frames_;
  std::size_t skipping_ = 0;  // levels open below the deepest read
  std::size_t kept_ = 0;
  std::vector<Found> top_;
};

// False when the text is no JSON after all.
bool ReadJson(std::string_view text, LinkSource* source) {
  JsonLinks reader(source);
  if (!ordered_json::sax_parse(text.begin(), text.end(), &reader)) return false;
  Collector collector(source);
  reader.Finish(collector);
  return true;
}

// --- CSV -------------------------------------------------------------------

// Calls `row` with the fields of each row that has any, as Excel writes
// them (quotes, doubled quotes, line breaks in quotes). A row's fields past
// settings::kMostCsvFields are joined to its last, so a row of a million
// commas costs no million strings.
template <typename Row>
void ForEachCsvRow(std::string_view text, Row&& row) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  bool any = false;
  const auto end_field = [&] {
    if (fields.size() < settings::kMostCsvFields) {
      fields.push_back(std::move(field));
    } else {
      fields.back() += " " + field;
    }
    field.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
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
    if (c == '"' && field.empty()) {
      quoted = any = true;
    } else if (c == ',') {
      end_field();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) end_field();
      field.clear();
      any = false;
      if (!fields.empty()) row(fields);
      fields.clear();
    } else {
      field.push_back(c);
      any = true;
    }
  }
  if (any || !field.empty()) end_field();
  if (!fields.empty()) row(fields);
}

void ReadCsv(std::string_view text, LinkSource* source) {
  int title_column = -1, link_column = -1, time_column = -1, time_rank = 0;
  bool first = true;
  Collector collector(source);
  const auto read_row = [&](const std::vector<std::string>& row) {
    const auto cell = [&row](int column) {
      return column >= 0 && static_cast<std::size_t>(column) < row.size() ? row[column] : std::string();
    };
    const std::string title(Trimmed(cell(title_column)));
    const std::int64_t date = ReadSourceTime(Trimmed(cell(time_column)));
    std::size_t found = link_column >= 0 ? collector.Add(cell(link_column), title, date) : 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (static_cast<int>(i) == link_column) continue;
      found += collector.Add(row[i], found == 0 ? title : "", found == 0 ? date : 0);
    }
    if (found == 0) CountItemWithoutLink(cell(link_column), source);
  };
  ForEachCsvRow(text, [&](const std::vector<std::string>& row) {
    if (!first) return read_row(row);
    first = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string_view name = Trimmed(row[i]);
      if (IsTitleField(name) && title_column < 0) title_column = static_cast<int>(i);
      if (IsLinkField(name) && link_column < 0) link_column = static_cast<int>(i);
      const int rank = TimeFieldRank(name);
      if (rank != 0 && (time_rank == 0 || rank < time_rank)) {
        time_column = static_cast<int>(i);
        time_rank = rank;
      }
    }
    const bool has_head = title_column >= 0 || link_column >= 0 || time_column >= 0;
    if (!has_head) read_row(row);
  });
}

// --- Pages -----------------------------------------------------------------

void ReadHtml(std::string_view text, LinkSource* source) {
  Collector collector(source);
  collector.Add(text);
  // The page's other links are its items without an article.
  const std::string lower = Lower(text);
  for (std::size_t at = 0; (at = lower.find("<a", at)) != std::string::npos; at += 2) {
    if (at + 2 >= lower.size() || !IsSpace(lower[at + 2])) continue;
    const std::string_view tag = TagAt(text, at);
    if (tag.empty()) continue;
    const std::string href = Attribute(tag, "href");
    if (!href.empty() && ArticleLinksIn(href).empty()) CountItemWithoutLink(href, source);
  }
}

SourceKind KindOf(std::string_view text) {
  const std::string_view start = Trimmed(text.substr(0, 4096));
  if (start.starts_with("{") || start.starts_with("[")) return SourceKind::kJson;
  const std::string head = Lower(start);
  if (head.find("<rss") != std::string::npos || head.find("<rdf:rdf") != std::string::npos) return SourceKind::kRss;
  if (head.find("<opml") != std::string::npos) return SourceKind::kOpml;
  if (head.find("<feed") != std::string::npos) return SourceKind::kAtom;
  if (head.starts_with("<")) return SourceKind::kHtml;
  const std::string_view first_line = Trimmed(start.substr(0, start.find('\n')));
  if (first_line.find(',') != std::string_view::npos && !first_line.starts_with("#")) return SourceKind::kCsv;
  if (head.find("<a ") != std::string::npos || head.find("href=") != std::string::npos) return SourceKind::kHtml;
  return SourceKind::kPlain;
}

LinkSource ReadPlain(std::string_view text) {
  LinkSource source;
  LinkList list = ReadLinkList(text);
  source.rejected = std::move(list.rejected);
  source.rejected_count = list.rejected_count;
  Collector collector(&source);
  for (std::string& link : list.links) {
    ShortIdUnderscored(&link);
    collector.AddOne(link, "", 0);
  }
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
    case SourceKind::kOpml: ReadOpml(text, &source); break;
    case SourceKind::kJson:
      if (!ReadJson(text, &source)) {
        // Not JSON after all: a page or text that begins with a bracket.
        source = LinkSource();
        source.kind = SourceKind::kHtml;
        ReadHtml(text, &source);
      }
      break;
  }
  return source;
}

std::size_t MergeSourceLinks(std::vector<SourceLink>* links, const std::vector<SourceLink>& more) {
  LinkSource merged;
  merged.links = std::move(*links);
  Collector collector(&merged);
  for (const SourceLink& link : more) collector.AddOne(link.url, link.title, link.date);
  *links = std::move(merged.links);
  return merged.links_left_out;
}

}  // namespace work
