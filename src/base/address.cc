/*
 * Reads web addresses with libcurl's URL parser, splits their queries into name and value pairs,
 * and answers questions built on the two. Most functions go through ReadAddress first and then,
 * where parameters matter, through QueryPairs. SecretValues instead searches the raw text, so it
 * also finds values in an address that does not parse. Two fixed name lists decide which
 * parameters a shortened address keeps and which values are reported as secret. Nothing mutable is
 * shared between calls.
 */
#include "base/address.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "settings.h"

namespace work {

namespace {

// Who an article, album or account is: the account (__biz), the message and
// its position (mid/idx, or appmsgid/itemidx on older links), the article's
// check values (sn, chksm), an album's id, a homepage's ids, and the page
// kind (action). A short link's id is its path.
constexpr std::array<std::string_view, 11> kIdentifying = {
    "__biz", "mid", "idx", "sn", "chksm", "appmsgid", "itemidx", "album_id", "action", "hid", "cid"};

// The reader's session as the client puts it into links and the program
// into its own requests.
constexpr std::array<std::string_view, 8> kSecret = {
    "key", "pass_ticket", "appmsg_token", "uin", "exportkey", "wxtoken", "sessionid", "session_us"};

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// An absent part and a failed read both come back as "", so callers can't tell them apart. libcurl
// allocates the text, hence the copy followed by curl_free.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return "";
  std::string out(text);
  curl_free(text);
  return out;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text after the first '?' of a line, fragment and all: the widest
// reading, for finding values that must not be kept.
std::string_view TextQuery(std::string_view text) {
  const std::size_t question = text.find('?');
  return question == std::string_view::npos ? std::string_view() : text.substr(question + 1);
}

// Names are compared after decoding and with case; the first match wins when a name is repeated.
std::optional<QueryPair> Find(std::string_view url, std::string_view name) {
  Address address;
  if (!ReadAddress(url, &address)) return std::nullopt;
  for (QueryPair& pair : QueryPairs(address.query)) {
    if (pair.name == name) return std::move(pair);
  }
  return std::nullopt;
}

}  // namespace

// Decodes in one pass, so "%2541" becomes "%41" and not "A". An incomplete or non-hex escape such
// as "%4" or "%zz" stays as written, and "+" is not turned into a space.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Fills `*address` only on success; on false the caller's object is unchanged. Text without a
// scheme is refused, since libcurl is not told to guess one.
bool ReadAddress(std::string_view text, Address* address) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (url == nullptr) return false;
  const std::string whole(text);
  // Schemes the libcurl at hand was built without read too, so that an
  // address reads the same on every system; only http(s) is ever fetched.
  if (curl_url_set(url.get(), CURLUPART_URL, whole.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
  Address read;
  read.scheme = Lowered(Part(url.get(), CURLUPART_SCHEME));
  read.userinfo = Part(url.get(), CURLUPART_USER);
  const std::string password = Part(url.get(), CURLUPART_PASSWORD);
  if (!password.empty()) read.userinfo += ":" + password;
  read.host = Lowered(Part(url.get(), CURLUPART_HOST));
  const std::string written_port = Part(url.get(), CURLUPART_PORT);
  read.port_written = !written_port.empty();
  const std::string port = read.port_written ? written_port : Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  read.port = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
  read.path = Part(url.get(), CURLUPART_PATH);
  if (read.path.empty()) read.path = "/";
  read.query = Part(url.get(), CURLUPART_QUERY);
  read.fragment = Part(url.get(), CURLUPART_FRAGMENT);
  if (read.host.empty()) return false;
  *address = std::move(read);
  return true;
}

std::vector<QueryPair> QueryPairs(std::string_view query) {
  std::vector<QueryPair> pairs;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // A query copied from HTML may still hold "&amp;": "a=1&amp;b=2" splits into "a=1" and
    // "amp;b=2", and dropping the prefix gives back "b=2".
    if (pair.starts_with("amp;")) pair.remove_prefix(4);
    if (pair.empty()) continue;
    // Only the first "=" separates, so "a=b=c" has the value "b=c". A name with no "=" is kept
    // with an empty value.
    const std::size_t eq = pair.find('=');
    QueryPair read;
    read.name = PercentDecoded(pair.substr(0, eq));
    if (eq != std::string_view::npos) {
      read.written_value = std::string(pair.substr(eq + 1));
      read.value = PercentDecoded(read.written_value);
    }
    pairs.push_back(std::move(read));
  }
  return pairs;
}

std::optional<std::string> QueryValue(std::string_view url, std::string_view name) {
  std::optional<QueryPair> pair = Find(url, name);
  if (!pair) return std::nullopt;
  return std::move(pair->value);
}

std::optional<std::string> WrittenQueryValue(std::string_view url, std::string_view name) {
  std::optional<QueryPair> pair = Find(url, name);
  if (!pair) return std::nullopt;
  return std::move(pair->written_value);
}

bool IsWebAddress(std::string_view url) {
  Address address;
  return ReadAddress(url, &address) && (address.scheme == "http" || address.scheme == "https");
}

bool IsPlatformAddress(std::string_view url) {
  Address address;
  // Text before an "@" can look like a host name, so an address with user information never counts
  // as the platform's.
  if (!ReadAddress(url, &address) || !address.userinfo.empty()) return false;
  // The -1 matches no port, not even the 0 of an unknown default, so schemes other than http and
  // https fail here.
  const long own_port = address.scheme == "https" ? 443 : address.scheme == "http" ? 80 : -1;
  return own_port == address.port && address.host == settings::kPlatformHost;
}

bool IsIdentifyingParameter(std::string_view name) {
  return std::find(kIdentifying.begin(), kIdentifying.end(), name) != kIdentifying.end();
}

bool IsSecretParameter(std::string_view name) {
  return std::find(kSecret.begin(), kSecret.end(), name) != kSecret.end();
}

std::string AddressWithoutSecrets(std::string_view url) {
  Address address;
  // Without a parsed query nothing can be picked out, so everything from the first "?" or "#" on
  // is dropped.
  if (!ReadAddress(url, &address)) return std::string(url.substr(0, url.find_first_of("?#")));
  std::string out = address.scheme + "://" + address.host;
  if (address.port_written) out += ":" + std::to_string(address.port);
  out += address.path;
  char separator = '?';
  for (const QueryPair& pair : QueryPairs(address.query)) {
    if (!IsIdentifyingParameter(pair.name)) continue;
    out.push_back(separator);
    out += pair.name + "=" + pair.written_value;
    separator = '&';
  }
  return out;
}

std::string LinkAddress(std::string_view url) {
  return IsWebAddress(url) ? AddressWithoutSecrets(url) : "";
}

std::vector<std::string> SecretValues(std::string_view url) {
  std::vector<std::string> values;
  const auto add = [&values](std::string value) {
    if (!value.empty() && std::find(values.begin(), values.end(), value) == values.end()) {
      values.push_back(std::move(value));
    }
  };
  std::string text(TextQuery(url));
  // Makes parameters in a fragment split off like those in the query; otherwise "sn=1#key=2" would
  // be read as one pair named sn.
  std::replace(text.begin(), text.end(), '#', '&');
  for (QueryPair& pair : QueryPairs(text)) {
    if (!IsSecretParameter(pair.name)) continue;
    // Both spellings are listed, because either may turn up in a text: "key=a%2Bb" gives "a%2Bb"
    // and "a+b". When they are equal, `add` keeps one.
    add(std::move(pair.written_value));
    add(std::move(pair.value));
  }
  return values;
}

}  // namespace work
