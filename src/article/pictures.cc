#include "article/pictures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "os/files.h"
#include "net/http_multi.h"
#include "settings.h"
#include "os/temp_name.h"
#include "article/page_rewrite.h"
#include "wechat/requests.h"
#include "base/text.h"

namespace work {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// `needle` (lower case) in text[from, to), letters compared without case.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at + needle.size() <= to; ++at) {
    if (StartsWithNoCase(text.substr(at), needle)) return at;
  }
  return npos;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsRemoteAddress(std::string_view address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

// ------------------------------------------------------------ reading tags

struct Attribute {
  std::string name;  // lower case
  std::size_t value_at = 0;
  std::size_t value_length = 0;
};

struct Tag {
  std::string name;  // lower case
  std::size_t name_end = 0;
  std::size_t end = 0;  // after its '>', or the page's end
  std::vector<Attribute> attributes;
};

bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == ':' || c == '_'; }

// The value after '=' at `i`: quoted or not. Moves `i` past it.
void ReadValue(std::string_view page, std::size_t& i, Attribute& attribute) {
  const std::size_t n = page.size();
  if (i < n && (page[i] == '"' || page[i] == '\'')) {
    const std::size_t close = std::min(page.find(page[i], i + 1), n);
    attribute.value_at = i + 1;
    attribute.value_length = close - i - 1;
    i = std::min(close + 1, n);
    return;
  }
  const std::size_t start = i;
  while (i < n && !IsSpace(page[i]) && page[i] != '>') ++i;
  attribute.value_at = start;
  attribute.value_length = i - start;
}

// The start tag at `lt`: page[lt] is '<' and a letter follows.
Tag ReadTag(std::string_view page, std::size_t lt) {
  const std::size_t n = page.size();
  Tag tag;
  std::size_t i = lt + 1;
  while (i < n && IsNameChar(page[i])) ++i;
  tag.name = Lowered(page.substr(lt + 1, i - lt - 1));
  tag.name_end = i;
  for (;;) {
    while (i < n && (IsSpace(page[i]) || page[i] == '/')) ++i;
    if (i >= n) {
      tag.end = n;
      return tag;
    }
    if (page[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const std::size_t name_at = i++;
    while (i < n && !IsSpace(page[i]) && page[i] != '/' && page[i] != '>' && page[i] != '=') ++i;
    Attribute attribute;
    attribute.name = Lowered(page.substr(name_at, i - name_at));
    attribute.value_at = i;
    std::size_t after_name = i;
    while (after_name < n && IsSpace(page[after_name])) ++after_name;
    if (after_name < n && page[after_name] == '=') {
      i = after_name + 1;
      while (i < n && IsSpace(page[i])) ++i;
      ReadValue(page, i, attribute);
    }
    tag.attributes.push_back(std::move(attribute));
  }
}

const Attribute* FindAttribute(const Tag& tag, std::string_view name) {
  for (const Attribute& attribute : tag.attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

std::string_view ValueOf(std::string_view page, const Attribute& attribute) {
  return page.substr(attribute.value_at, attribute.value_length);
}

// Where the text of a raw-text element (script, style, ...) that starts at
// `from` ends: at its end tag, else at the page's end.
std::size_t RawTextEnd(std::string_view page, std::size_t from, std::string_view name) {
  const std::string end_tag = "</" + std::string(name);
  const std::size_t found = FindNoCase(page, end_tag, from, page.size());
  return found == npos ? page.size() : found;
}

bool IsRawTextElement(std::string_view name) {
  return name == "script" || name == "style" || name == "textarea" || name == "title";
}

// ------------------------------------------------------------ finding pictures

class PictureFinder {
 public:
  explicit PictureFinder(std::string_view page) : page_(page) {}

  std::vector<PictureRef> Find() {
    const std::size_t n = page_.size();
    for (std::size_t i = 0; (i = page_.find('<', i)) != npos;) {
      if (page_.compare(i, 4, "<!--") == 0) {
        const std::size_t close = page_.find("-->", i + 4);
        i = close == npos ? n : close + 3;
      } else if (i + 1 < n && IsLetter(page_[i + 1])) {
        const Tag tag = ReadTag(page_, i);
        Element(tag);
        i = IsRawTextElement(tag.name) ? RawTextEnd(page_, tag.end, tag.name) : tag.end;
      } else {
        ++i;
      }
    }
    if (has_cover_link_) {
      std::erase_if(refs_, [](const PictureRef& ref) { return ref.kind == PictureKind::kCover; });
    }
    return std::move(refs_);
  }

 private:
  void Element(const Tag& tag) {
    const bool src_kept = FindAttribute(tag, "data-tolvane-src") != nullptr;
    const bool srcset_kept = FindAttribute(tag, "data-tolvane-srcset") != nullptr;
    for (const Attribute& attribute : tag.attributes) {
      const std::string& name = attribute.name;
      if (name == "style") {
        Backgrounds(tag, attribute, src_kept);
      } else if (tag.name == "img" && name == "src") {
        Add(tag, attribute.value_at, attribute.value_length, PictureKind::kImage, src_kept);
      } else if ((tag.name == "img" || tag.name == "source") && name == "srcset") {
        Srcset(tag, attribute, srcset_kept);
      } else if (tag.name == "image" && (name == "href" || name == "xlink:href")) {
        Add(tag, attribute.value_at, attribute.value_length, PictureKind::kSvgImage, src_kept);
      }
    }
    if (tag.name == "meta") Cover(tag);
    if (tag.name == "link") CoverLink(tag, src_kept);
  }

  // Adds the address written at page[at, at + length) when it is http(s).
  PictureRef* Add(const Tag& tag, std::size_t at, std::size_t length, PictureKind kind, bool kept) {
    const std::string_view raw = page_.substr(at, length);
    const std::string_view trimmed = Trimmed(raw);
    const std::string decoded = DecodeEntities(trimmed);
    const std::string_view address = Trimmed(decoded);
    if (!IsRemoteAddress(address)) return nullptr;
    PictureRef ref;
    ref.at = at + static_cast<std::size_t>(trimmed.data() - raw.data());
    ref.length = trimmed.size();
    ref.address = std::string(address);
    ref.kind = kind;
    ref.insert_at = tag.name_end;
    ref.original_kept = kept;
    ref.original = ref.address;
    refs_.push_back(std::move(ref));
    return &refs_.back();
  }

  // Each candidate of a srcset: an address, then an optional descriptor up
  // to the next comma; commas that end the address belong to the separator.
  void Srcset(const Tag& tag, const Attribute& attribute, bool kept) {
    const std::size_t end = attribute.value_at + attribute.value_length;
    const std::string whole = DecodeEntities(ValueOf(page_, attribute));
    for (std::size_t i = attribute.value_at; i < end;) {
      while (i < end && (IsSpace(page_[i]) || page_[i] == ',')) ++i;
      if (i >= end) break;
      const std::size_t start = i;
      while (i < end && !IsSpace(page_[i])) ++i;
      std::size_t stop = i;
      bool ended_by_comma = false;
      while (stop > start && page_[stop - 1] == ',') {
        --stop;
        ended_by_comma = true;
      }
      if (!ended_by_comma) SkipDescriptor(i, end);
      if (PictureRef* ref = Add(tag, start, stop - start, PictureKind::kSrcset, kept)) ref->original = whole;
    }
  }

  void SkipDescriptor(std::size_t& i, std::size_t end) const {
    while (i < end && page_[i] != ',') {
      if (page_[i] == '(') {
        while (i < end && page_[i] != ')') ++i;
      }
      if (i < end) ++i;
    }
  }

  // url(…) in a style attribute, as written in the page: quoted with ", ',
  // a reference that stands for either, or not quoted.
  void Backgrounds(const Tag& tag, const Attribute& attribute, bool kept) {
    static constexpr std::string_view kQuotes[] = {"\"", "'", "&quot;", "&#34;", "&#x22;", "&apos;", "&#39;", "&#x27;"};
    const std::size_t end = attribute.value_at + attribute.value_length;
    for (std::size_t i = attribute.value_at; (i = FindNoCase(page_, "url(", i, end)) != npos;) {
      i += 4;
      while (i < end && IsSpace(page_[i])) ++i;
      std::string_view quote;
      for (std::string_view candidate : kQuotes) {
        if (StartsWithNoCase(page_.substr(i, end - i), candidate)) {
          quote = candidate;
          break;
        }
      }
      std::size_t close;
      if (!quote.empty()) {
        i += quote.size();
        close = FindNoCase(page_, quote, i, end);
        if (close == npos) continue;
        Add(tag, i, close - i, PictureKind::kBackground, kept);
        i = close + quote.size();
      } else {
        close = page_.find(')', i);
        if (close == npos || close > end) return;
        Add(tag, i, close - i, PictureKind::kBackground, kept);
        i = close + 1;
      }
    }
  }

  void Cover(const Tag& tag) {
    const Attribute* property = FindAttribute(tag, "property");
    if (property == nullptr) property = FindAttribute(tag, "name");
    const Attribute* content = FindAttribute(tag, "content");
    if (cover_seen_ || property == nullptr || content == nullptr ||
        Lowered(Trimmed(ValueOf(page_, *property))) != "og:image") {
      return;
    }
    cover_seen_ = true;
    if (PictureRef* ref = Add(tag, content->value_at, content->value_length, PictureKind::kCover, false)) {
      ref->insert_at = tag.end;
    }
  }

  void CoverLink(const Tag& tag, bool kept) {
    const Attribute* rel = FindAttribute(tag, "rel");
    const Attribute* href = FindAttribute(tag, "href");
    if (rel == nullptr || Lowered(Trimmed(ValueOf(page_, *rel))) != "tolvane-cover") return;
    has_cover_link_ = true;
    if (href != nullptr) Add(tag, href->value_at, href->value_length, PictureKind::kCoverLink, kept);
  }

  std::string_view page_;
  std::vector<PictureRef> refs_;
  bool cover_seen_ = false;
  bool has_cover_link_ = false;
};

// ------------------------------------------------------------ picture types

bool IsHtml(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  bytes = Trimmed(bytes.substr(0, 512));
  return StartsWithNoCase(bytes, "<!doctype html") || StartsWithNoCase(bytes, "<html") ||
         StartsWithNoCase(bytes, "<head") || StartsWithNoCase(bytes, "<body");
}

// An SVG document: its text, after an optional byte order mark, XML
// declaration, comments and doctype, opens an <svg> element.
bool IsSvg(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  bytes = bytes.substr(0, 4096);
  for (;;) {
    bytes = Trimmed(bytes);
    if (StartsWithNoCase(bytes, "<svg")) return bytes.size() > 4 && (IsSpace(bytes[4]) || bytes[4] == '>');
    std::string_view close;
    if (bytes.substr(0, 5) == "<?xml") {
      close = "?>";
    } else if (bytes.substr(0, 4) == "<!--") {
      close = "-->";
    } else if (StartsWithNoCase(bytes, "<!doctype")) {
      close = ">";
    } else {
      return false;
    }
    const std::size_t end = bytes.find(close);
    if (end == npos) return false;
    bytes.remove_prefix(end + close.size());
  }
}

std::string_view ExtensionBySignature(std::string_view b) {
  if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "png";
  if (b.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
  if (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a") return "gif";
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "webp";
  // BMP: "BM", then the file size and two reserved words of 0.
  if (b.size() >= 26 && b.substr(0, 2) == "BM" && b.substr(6, 4) == std::string_view("\0\0\0\0", 4)) return "bmp";
  if (b.size() >= 12 && b.substr(4, 4) == "ftyp" && (b.substr(8, 4) == "avif" || b.substr(8, 4) == "avis")) {
    return "avif";
  }
  if (b.size() >= 6 && b.substr(0, 4) == std::string_view("\0\0\1\0", 4) && b[4] != 0) return "ico";
  if (IsSvg(b)) return "svg";
  return "";
}

std::string_view ExtensionByType(std::string_view content_type) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"image/png", "png"},   {"image/apng", "png"},   {"image/jpeg", "jpg"},
      {"image/jpg", "jpg"},   {"image/pjpeg", "jpg"},  {"image/gif", "gif"},
      {"image/webp", "webp"}, {"image/svg+xml", "svg"}, {"image/bmp", "bmp"},
      {"image/x-ms-bmp", "bmp"}, {"image/avif", "avif"}, {"image/x-icon", "ico"},
      {"image/vnd.microsoft.icon", "ico"}, {"image/tiff", "tif"}, {"image/heic", "heic"},
      {"image/heif", "heif"}};
  const std::string type = Lowered(Trimmed(content_type.substr(0, content_type.find(';'))));
  for (const auto& [known, extension] : kTypes) {
    if (type == known) return extension;
  }
  return "";
}

// ------------------------------------------------------------ fetching and writing

std::string AttributeText(std::string_view text) { return ReplaceAll(ReplaceAll(text, "&", "&amp;"), "\"", "&quot;"); }

std::string WithoutFragment(std::string_view address) { return std::string(address.substr(0, address.find('#'))); }

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The page file name's folder part ("" or ending in a separator).
std::string_view FolderPart(std::string_view page_file_name) {
  const std::size_t slash = page_file_name.find_last_of("/\\");
  return slash == npos ? std::string_view() : page_file_name.substr(0, slash + 1);
}

// Headers of a picture request: the article (without its secrets) as
// Referer, since the image servers answer other referrers with a "not to be
// quoted" placeholder; never the session.
platform::HeaderList PictureHeaders(std::string_view article_url) {
  platform::HeaderList headers;
  headers.emplace_back("Referer", WithoutFragment(AddressWithoutSecrets(article_url)));
  headers.emplace_back("Accept", "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8");
  for (const auto& [name, value] : PlatformHeaders()) {
    if (name == "User-Agent") headers.emplace_back(name, value);
  }
  return headers;
}

// The pictures' distinct addresses (without their fragment, which no server
// sees), in order of first appearance, and which of them each ref names.
struct Distinct {
  std::vector<std::string> addresses;
  std::vector<std::size_t> of_ref;
};

Distinct DistinctAddresses(std::span<const PictureRef> refs) {
  Distinct distinct;
  std::unordered_map<std::string, std::size_t> index;
  for (const PictureRef& ref : refs) {
    std::string address = WithoutFragment(ref.address);
    const auto [at, added] = index.try_emplace(address, distinct.addresses.size());
    if (added) distinct.addresses.push_back(std::move(address));
    distinct.of_ref.push_back(at->second);
  }
  return distinct;
}

// How many written pictures one article holds before they are settled.
std::atomic<std::size_t> unsettled_at_once{settings::kMostUnsettledPictures};

// Where one page's pictures go, and what has been written there. The folder
// is opened without following a link at its name: a link there is left
// alone and no picture is written through it.
class PicturesFolder {
 public:
  PicturesFolder(const std::string& folder, std::string_view page_file_name, std::string run_id)
      : name_(PicturesFolderName(page_file_name)),
        parent_(FolderPart(page_file_name).empty() ? folder
                                                   : platform::InFolder(folder, FolderPart(page_file_name))),
        run_id_(std::move(run_id)),
        own_(platform::OwnFolder::Open(parent_, name_, false)) {}

  // Why nothing may be written here: a link (or a file) stands at the
  // folder's name. Empty when the folder is there or may be made.
  std::string Blocked() const {
    return own_.state() == platform::OwnFolder::State::kLink ? "图片文件夹" + own_.error() : std::string();
  }

  // The address the page gives `file` in the folder.
  std::string Address(std::string_view file) const { return PercentEncodePath(name_ + "/" + std::string(file)); }

  // Writes `bytes` as `file` under a temporary name, to be renamed into
  // place by Settle. Settles the files written so far when they are as many
  // as one article may hold (SetPictureWorkers).
  bool Write(const std::string& file, std::string_view bytes, std::string* error) {
    if (!own_.open()) own_ = platform::OwnFolder::Open(parent_, name_, true);
    if (!own_.open()) {
      *error = own_.state() == platform::OwnFolder::State::kLink
                   ? "图片文件夹" + own_.error()
                   : "无法创建图片文件夹（" + own_.path() + "）：" + own_.error();
      return false;
    }
    if (unsettled_.size() >= unsettled_at_once.load()) Settle();
    const std::string_view pieces[] = {bytes};
    platform::OwnFolder::Unsettled written;
    if (!own_.WriteUnsettled(file, TempName(file, run_id_), pieces, platform::kTimeOfWriting, &written, error)) return false;
    unsettled_.push_back(std::move(written));
    return true;
  }

  // Flushes the files Write wrote and renames each into place; the reason
  // for each that failed is kept, by its name, in failed().
  void Settle() {
    for (platform::OwnFolder::Unsettled& file : unsettled_) {
      std::string error;
      if (!own_.Settle(&file, &error)) failed_.emplace(file.name, std::move(error));
    }
    unsettled_.clear();
  }
  const std::map<std::string, std::string>& failed() const { return failed_; }

  bool Sync(std::string* error) const { return !own_.open() || own_.Sync(error); }

  // The number after the highest "<n>.<ext>" already in the folder.
  std::size_t NextNumber() const {
    std::vector<platform::FolderEntry> entries;
    std::string error;
    std::size_t highest = 0;
    if (!own_.open() || !own_.List(&entries, &error)) return 1;
    for (const platform::FolderEntry& entry : entries) {
      std::size_t number = 0, digits = 0;
      while (digits < entry.name.size() && digits < 9 && IsDigit(entry.name[digits])) {
        number = number * 10 + static_cast<std::size_t>(entry.name[digits++] - '0');
      }
      if (digits > 0 && digits < entry.name.size() && entry.name[digits] == '.') highest = std::max(highest, number);
    }
    return highest + 1;
  }

 private:
  std::string name_;
  std::string parent_;
  std::string run_id_;
  platform::OwnFolder own_;
  std::vector<platform::OwnFolder::Unsettled> unsettled_;
  std::map<std::string, std::string> failed_;  // by file name: why it could not be settled
};

struct Fetched {
  std::vector<std::string> local_of_ref;  // "" where the picture stays remote
  std::size_t saved = 0;
  std::size_t failed = 0;
  std::vector<std::string> reasons;
  std::string folder_refused;
};

// Fetches the refs' pictures and writes each that arrived as an image as
// soon as its transfer ends, numbered from `first` in order of first
// appearance: only the transfers under way hold a body. Nothing is fetched
// when a link stands where the pictures' folder should be.
Fetched FetchPictures(std::span<const PictureRef> refs, std::string_view article_url, PicturesFolder& folder,
                      std::size_t first) {
  const Distinct distinct = DistinctAddresses(refs);
  Fetched fetched;
  std::vector<std::string> local(distinct.addresses.size());
  if (const std::string blocked = folder.Blocked(); !blocked.empty()) {
    for (const std::string& address : distinct.addresses) fetched.reasons.push_back("图片 " + address + "：" + blocked);
    fetched.failed = distinct.addresses.size();
    fetched.local_of_ref.assign(refs.size(), "");
    fetched.folder_refused = blocked;
    return fetched;
  }
  std::vector<platform::ManyRequest> requests;
  const platform::HeaderList headers = PictureHeaders(article_url);
  for (const std::string& address : distinct.addresses) requests.push_back({address, headers});
  platform::ManyOptions options;
  options.limits = {settings::kMostPictureBytes, settings::kMostPictureSeconds};
  options.most_at_once = settings::kPicturesAtOnce;
  options.most_tries = settings::kPictureTries;
  options.most_total_bytes = settings::kMostArticlePictureBytes;
  options.most_total_seconds = settings::kMostArticlePictureSeconds;
  std::vector<std::string> errors(distinct.addresses.size());
  std::vector<std::string> files(distinct.addresses.size());  // written under a temporary name
  options.on_done = [&](std::size_t i, platform::ManyResponse& response) {
    std::string& error = errors[i];
    error = response.result.reason;
    if (response.result.ok()) {
      const std::string_view extension = ImageExtension(response.body, response.content_type);
      const std::string file = std::to_string(first + i) + "." + std::string(extension);
      if (extension.empty()) {
        error = "服务器返回的不是图片（" + (response.content_type.empty() ? "未标明类型" : response.content_type) + "）";
      } else if (folder.Write(file, response.body, &error)) {
        files[i] = file;
      }
    }
  };
  platform::HttpGetMany(requests, options);
  folder.Settle();
  for (std::size_t i = 0; i < local.size(); ++i) {
    if (files[i].empty()) continue;
    const auto failed = folder.failed().find(files[i]);
    if (failed == folder.failed().end()) {
      local[i] = folder.Address(files[i]);
    } else {
      errors[i] = failed->second;
    }
  }
  for (std::size_t i = 0; i < local.size(); ++i) {
    if (local[i].empty()) fetched.reasons.push_back("图片 " + distinct.addresses[i] + "：" + errors[i]);
  }
  std::string error;
  const bool any = std::any_of(local.begin(), local.end(), [](const std::string& l) { return !l.empty(); });
  if (any && !folder.Sync(&error)) {
    // Pictures that may not survive a crash are not given to the page.
    for (std::size_t i = 0; i < local.size(); ++i) {
      if (!local[i].empty()) fetched.reasons.push_back("图片 " + distinct.addresses[i] + "：" + error);
      local[i].clear();
    }
  }
  for (const std::string& l : local) ++(l.empty() ? fetched.failed : fetched.saved);
  for (std::size_t index : distinct.of_ref) fetched.local_of_ref.push_back(local[index]);
  return fetched;
}

}  // namespace

std::vector<PictureRef> FindPictures(std::string_view page) { return PictureFinder(page).Find(); }

std::string_view ImageExtension(std::string_view bytes, std::string_view content_type) {
  if (bytes.empty() || IsHtml(bytes)) return "";
  const std::string_view by_signature = ExtensionBySignature(bytes);
  return by_signature.empty() ? ExtensionByType(content_type) : by_signature;
}

std::string PicturesFolderName(std::string_view page_file_name) {
  std::string_view name = page_file_name.substr(FolderPart(page_file_name).size());
  if (name.size() > 5 && Lowered(name.substr(name.size() - 5)) == ".html") name.remove_suffix(5);
  return std::string(name) + "_files";
}

bool IsPictureTempName(std::string_view name) {
  // "." digits "." extension "." run id ".part", each part of its own
  // characters: [0-9], [0-9a-z] (ImageExtension's), [0-9a-z] (NewRunId's).
  constexpr std::string_view kPart = ".part";
  if (name.size() <= kPart.size() || name.substr(name.size() - kPart.size()) != kPart || name[0] != '.') return false;
  name = name.substr(1, name.size() - 1 - kPart.size());
  const auto take = [&name](std::size_t most, bool letters, bool last) {
    std::size_t n = 0;
    while (n < name.size() && n < most && (IsDigit(name[n]) || (letters && name[n] >= 'a' && name[n] <= 'z'))) ++n;
    if (n == 0 || (last ? n != name.size() : n >= name.size() || name[n] != '.')) return false;
    name.remove_prefix(last ? n : n + 1);
    return true;
  };
  return take(9, false, false) && take(8, true, false) && take(16, true, true);
}

std::string PercentEncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    if (IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

std::string LocalPicturesPage(std::string_view page, std::span<const PictureRef> refs,
                              std::span<const std::string> local_names) {
  struct Edit {
    std::size_t at;
    std::size_t length;
    std::string text;
  };
  std::vector<Edit> edits;
  std::set<std::pair<std::size_t, std::string_view>> kept;  // (element, attribute) given an original
  for (std::size_t i = 0; i < refs.size() && i < local_names.size(); ++i) {
    const PictureRef& ref = refs[i];
    const std::string& local = local_names[i];
    if (ref.kind == PictureKind::kCover) {
      edits.push_back({ref.insert_at, 0,
                       "<link rel=\"tolvane-cover\" href=\"" + AttributeText(local.empty() ? ref.address : local) +
                           "\" data-tolvane-src=\"" + AttributeText(ref.original) + "\">"});
      continue;
    }
    const std::string_view attribute = ref.kind == PictureKind::kSrcset ? "data-tolvane-srcset" : "data-tolvane-src";
    if (!ref.original_kept && kept.insert({ref.insert_at, attribute}).second) {
      edits.push_back({ref.insert_at, 0, " " + std::string(attribute) + "=\"" + AttributeText(ref.original) + "\""});
    }
    if (!local.empty()) edits.push_back({ref.at, ref.length, local});
  }
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string out;
  out.reserve(page.size() + edits.size() * 64);
  std::size_t copied = 0;
  for (const Edit& edit : edits) {
    if (edit.at < copied || edit.at > page.size()) continue;  // refs of another page, or overlapping
    out.append(page.substr(copied, edit.at - copied)).append(edit.text);
    copied = edit.at + edit.length;
  }
  out.append(page.substr(std::min(copied, page.size())));
  return out;
}

void SetPictureWorkers(std::size_t workers) {
  const std::size_t most = std::max<std::size_t>(settings::kPicturesAtOnce, workers * settings::kPicturesAtOncePerWorker);
  platform::SetManyAtOnceOverall(static_cast<int>(std::min<std::size_t>(most, 1024)));
  unsettled_at_once.store(std::clamp<std::size_t>(settings::kMostUnsettledPicturesInAll / std::max<std::size_t>(workers, 1),
                                                  1, settings::kMostUnsettledPictures));
}

PicturesResult SavePictures(std::string_view page, std::string_view article_url, const std::string& folder,
                            const std::string& page_file_name, const std::string& run_id) {
  PicturesResult result;
  const std::vector<PictureRef> refs = FindPictures(page);
  if (refs.empty()) {
    result.page = std::string(page);
    return result;
  }
  PicturesFolder pictures(folder, page_file_name, run_id);
  Fetched fetched = FetchPictures(refs, article_url, pictures, 1);
  result.page = LocalPicturesPage(page, refs, fetched.local_of_ref);
  result.saved = fetched.saved;
  result.failed = fetched.failed;
  result.reasons = std::move(fetched.reasons);
  result.folder_refused = std::move(fetched.folder_refused);
  return result;
}

PicturesResult CompleteSavedPictures(const std::string& folder, const std::string& page_file_name,
                                     std::string_view article_url, std::int64_t publish_time,
                                     const std::string& run_id) {
  PicturesResult result;
  const std::string path = platform::InFolder(folder, page_file_name);
  // A saved page holds the page and its comments.
  constexpr auto kMostSavedPageBytes = static_cast<std::size_t>(settings::kMostPageBytes) * 2;
  std::string page, error;
  if (!platform::ReadOwnFile(path, &page, &error, kMostSavedPageBytes)) {
    result.reasons.push_back("无法读取已保存的页面（" + path + "）：" + error);
    return result;
  }
  const std::vector<PictureRef> refs = FindPictures(page);
  if (refs.empty()) return result;
  PicturesFolder pictures(folder, page_file_name, run_id);
  Fetched fetched = FetchPictures(refs, article_url, pictures, pictures.NextNumber());
  result.failed = fetched.failed;
  result.reasons = std::move(fetched.reasons);
  result.folder_refused = std::move(fetched.folder_refused);
  if (fetched.saved == 0) return result;

  std::string completed = LocalPicturesPage(page, refs, fetched.local_of_ref);
  std::int64_t stamp = publish_time;
  if (stamp <= 0 && !platform::FileModTime(path, &stamp)) stamp = NowSeconds();
  const std::string_view pieces[] = {completed};
  if (!platform::SaveNewFile(folder, page_file_name, TempName(page_file_name, run_id), pieces, stamp, &error)) {
    result.failed += fetched.saved;
    result.reasons.push_back("页面改写失败：" + error + "（" + path + "）");
    return result;
  }
  result.saved = fetched.saved;
  result.page = std::move(completed);
  return result;
}

}  // namespace work
