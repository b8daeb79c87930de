#include "wechat/page_sources.h"

#include <re2/re2.h>

#include <set>

#include "base/address.h"
#include "settings.h"

namespace work {

namespace {

enum class LinkShape { kNone, kLong, kShort, kAlbum, kHomepage };

struct PlatformLink {
  LinkShape shape = LinkShape::kNone;
  std::string biz, mid, idx, sn, chksm, album_id, hid, short_id;
};

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The platform writes its values in these characters (base64 and numbers);
// a value with others is no value of its own: the addresses the walk builds
// from them must say nothing else.
bool PlainValue(std::string_view text) {
  for (char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
                       c == '/' || c == '=' || c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

bool ShortIdChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

// The link's text after the host, up to where it ends in the page, with the
// script escapes pages write links in undone (`\x26`, `\u0026`, `\/`) and
// every `&amp;` (also doubled) read as `&`.
std::string LinkTail(std::string_view page, std::size_t from) {
  std::string out;
  std::size_t i = from;
  while (i < page.size() && out.size() < 2048) {
    const char c = page[i];
    if (c == '\\') {
      const std::string_view rest = page.substr(i);
      if (rest.starts_with("\\x26")) {
        out += '&';
        i += 4;
      } else if (rest.starts_with("\\u0026")) {
        out += '&';
        i += 6;
      } else if (rest.starts_with("\\/")) {
        out += '/';
        i += 2;
      } else {
        break;  // \x22, \' and the like close the link
      }
      continue;
    }
    if (c == '"' || c == '\'' || c == '<' || c == '>' || c == ' ' || c == '\n' || c == '\r' || c == '\t' ||
        c == ')' || c == '`' || c == '$' || c == '{') {
      break;
    }
    out += c;
    ++i;
  }
  for (;;) {
    const std::size_t at = out.find("&amp;");
    if (at == std::string::npos) break;
    out.erase(at + 1, 4);
  }
  return out;
}

// `tail` is the text after the host ("/s?…", "/s/ID", "/mp/appmsgalbum?…").
PlatformLink ReadTail(std::string_view tail) {
  PlatformLink link;
  const std::size_t hash = tail.find('#');
  if (hash != std::string_view::npos) tail = tail.substr(0, hash);
  const std::size_t question = tail.find('?');
  const std::string_view path = tail.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view() : tail.substr(question + 1);
  if (path.starts_with("/s/")) {
    std::string_view id = path.substr(3);
    std::size_t n = 0;
    while (n < id.size() && ShortIdChar(id[n])) ++n;
    if (n == 0 || n != id.size()) return link;
    link.shape = LinkShape::kShort;
    link.short_id = std::string(id);
    return link;
  }
  std::string action;
  for (const QueryPair& pair : QueryPairs(query)) {
    std::string* into = nullptr;
    if (pair.name == "__biz") into = &link.biz;
    else if (pair.name == "mid" || pair.name == "appmsgid") into = &link.mid;
    else if (pair.name == "idx" || pair.name == "itemidx") into = &link.idx;
    else if (pair.name == "sn") into = &link.sn;
    else if (pair.name == "chksm") into = &link.chksm;
    else if (pair.name == "album_id") into = &link.album_id;
    else if (pair.name == "hid") into = &link.hid;
    else if (pair.name == "action") into = &action;
    if (into != nullptr && into->empty()) *into = pair.value;
  }
  if (link.biz.empty() || !PlainValue(link.biz) || !PlainValue(link.hid)) return link;
  if (!PlainValue(link.sn)) link.sn.clear();
  if (!PlainValue(link.chksm)) link.chksm.clear();
  if ((path == "/s" || path == "/s/") && AllDigits(link.mid) && AllDigits(link.idx)) {
    link.shape = LinkShape::kLong;
  } else if (path == "/mp/appmsgalbum" && action == "getalbum" && AllDigits(link.album_id)) {
    link.shape = LinkShape::kAlbum;
  } else if (path == "/mp/homepage" && !link.hid.empty()) {
    link.shape = LinkShape::kHomepage;
  }
  return link;
}

// The host stands right after "//" (or a script's "\/\/"), so that a path
// or another host ending in the platform's name is no link of the platform.
bool HostStartsAt(std::string_view text, std::size_t at) {
  const std::string_view before = text.substr(0, at);
  if (before.ends_with("\\/\\/")) return true;
  if (!before.ends_with("//")) return false;
  const std::string_view scheme = before.substr(0, before.size() - 2);
  // "//" of a path ("https://a.b//mp…") is no host's start: a scheme, a quote
  // or the text's start stands before a host.
  if (scheme.empty() || scheme.ends_with(":") || scheme.ends_with("\"") || scheme.ends_with("'")) return true;
  return false;
}

PlatformLink ReadOneLink(std::string_view link) {
  const std::string host = settings::kPlatformHost;
  const std::size_t at = link.find(host);
  if (at == std::string_view::npos || !HostStartsAt(link, at)) return PlatformLink{};
  return ReadTail(LinkTail(link, at + host.size()));
}

std::string KeyOf(const PlatformLink& link) {
  if (link.shape == LinkShape::kShort) return "s/" + link.short_id;
  if (link.shape == LinkShape::kLong) return link.biz + "|" + link.mid + "|" + link.idx;
  return "";
}

std::string AddressOf(const PlatformLink& link) {
  const std::string base = std::string("https://") + settings::kPlatformHost;
  if (link.shape == LinkShape::kShort) return base + "/s/" + link.short_id;
  if (link.shape != LinkShape::kLong) return "";
  std::string out = base + "/s?__biz=" + link.biz + "&mid=" + link.mid + "&idx=" + link.idx;
  if (!link.sn.empty()) out += "&sn=" + link.sn;
  if (!link.chksm.empty()) out += "&chksm=" + link.chksm;
  return out;
}

// Where the text before `scheme_at` opens an href attribute: 0 none, 1 as
// markup (`href="`), 2 in a script's copy of the body (`href=\x22`, `href=\"`).
int HrefBefore(std::string_view page, std::size_t scheme_at) {
  const std::string_view before = page.substr(0, scheme_at);
  if (before.ends_with("href=\\x22") || before.ends_with("href=\\\"")) return 2;
  if (before.ends_with("href=\"") || before.ends_with("href='")) return 1;
  return 0;
}

// Where the link's scheme starts, for a host found at `host_at`.
std::size_t SchemeStart(std::string_view page, std::size_t host_at) {
  std::size_t at = host_at;
  if (at >= 2 && page.substr(at - 2, 2) == "//") at -= 2;
  else if (at >= 4 && page.substr(at - 4, 4) == "\\/\\/") at -= 4;
  for (std::string_view scheme : {"https:", "http:"}) {
    if (at >= scheme.size() && page.substr(at - scheme.size(), scheme.size()) == scheme) return at - scheme.size();
  }
  return at;
}

const RE2& PageBizForm() {
  // `var biz = "…" || ""`, `window.biz = '' || '…'`: the first non-empty text.
  static const RE2 form(R"((?:var |window\.)biz\s*=\s*(?:(?:""|'')\s*\|\|\s*)*["']([A-Za-z0-9+/=%]+)["'])");
  return form;
}

// `var mid = "…" || ""`, `window.idx = '' || '' || '…'`: the first non-empty text.
const RE2& ScriptNumberForm(std::string_view name) {
  static const RE2 mid(R"re((?:var |window\.)mid\s*=\s*(?:(?:""|'')\s*\|\|\s*)*["'](\d+)["'])re");
  static const RE2 idx(R"re((?:var |window\.)idx\s*=\s*(?:(?:""|'')\s*\|\|\s*)*["'](\d+)["'])re");
  return name == "mid" ? mid : idx;
}

const RE2& AlbumIdForm() {
  static const RE2 form(R"(\balbum_id\s*:\s*(?:JsDecode\(\s*)?'(\d+)')");
  return form;
}

const RE2& OwnLinkForms() {
  static const RE2 form(R"re((?:property="og:url"\s+content="|var msg_link = ")([^"]+)")re");
  return form;
}

}  // namespace

std::string CanonicalArticleAddress(std::string_view link) { return AddressOf(ReadOneLink(link)); }

std::string ArticleLinkKey(std::string_view link) { return KeyOf(ReadOneLink(link)); }

PageSources ReadPageSources(std::string_view page, std::string_view page_address) {
  PageSources found;
  std::string page_biz;
  if (RE2::PartialMatch(page, PageBizForm(), &page_biz)) found.biz = PercentDecoded(page_biz);
  const PlatformLink own = ReadOneLink(page_address);
  if (found.biz.empty()) found.biz = own.biz;

  std::set<std::string> own_keys;
  if (!KeyOf(own).empty()) own_keys.insert(KeyOf(own));
  {
    re2::StringPiece rest(page.data(), page.size());
    std::string own_link;
    while (RE2::FindAndConsume(&rest, OwnLinkForms(), &own_link)) {
      const std::string key = KeyOf(ReadOneLink(own_link));
      if (!key.empty()) own_keys.insert(key);
    }
  }

  {
    std::string mid;
    std::string idx;
    if (!found.biz.empty() && RE2::PartialMatch(page, ScriptNumberForm("mid"), &mid) &&
        RE2::PartialMatch(page, ScriptNumberForm("idx"), &idx)) {
      own_keys.insert(found.biz + "|" + mid + "|" + idx);
    }
  }
  found.own.assign(own_keys.begin(), own_keys.end());

  // The body's markup: from js_content to the first script after it.
  const std::size_t body_from = page.find("id=\"js_content\"");
  const std::size_t body_to = body_from == std::string_view::npos ? 0 : page.find("<script", body_from);

  std::set<std::string> seen_articles(own_keys);
  std::set<std::string> seen_others;
  std::set<std::string> seen_sources;
  auto add_album = [&](const std::string& biz, const std::string& id) {
    if (seen_sources.insert("album|" + biz + "|" + id).second) found.albums.push_back(AlbumSource{biz, id});
  };

  const std::string host = settings::kPlatformHost;
  for (std::size_t at = page.find(host); at != std::string_view::npos; at = page.find(host, at + host.size())) {
    if (!HostStartsAt(page, at)) continue;
    const PlatformLink link = ReadTail(LinkTail(page, at + host.size()));
    if (link.shape == LinkShape::kNone) continue;
    const std::string biz = PercentDecoded(link.biz);
    switch (link.shape) {
      case LinkShape::kLong: {
        const std::string key = KeyOf(link);
        if (found.biz.empty() || biz != found.biz) {
          if (seen_articles.count(key) == 0 && seen_others.insert(key).second) found.other_accounts.push_back(key);
          break;
        }
        PlatformLink same = link;
        if (seen_articles.insert(key).second) found.articles.push_back(AddressOf(same));
        break;
      }
      case LinkShape::kShort: {
        const int href = HrefBefore(page, SchemeStart(page, at));
        const bool in_body = href == 2 || (href == 1 && body_from != std::string_view::npos && at > body_from &&
                                           (body_to == std::string_view::npos || at < body_to));
        if (in_body && seen_articles.insert(KeyOf(link)).second) found.articles.push_back(AddressOf(link));
        break;
      }
      case LinkShape::kAlbum:
        if (!found.biz.empty() && biz == found.biz) add_album(biz, link.album_id);
        break;
      case LinkShape::kHomepage:
        if (!found.biz.empty() && biz == found.biz &&
            seen_sources.insert("homepage|" + biz + "|" + link.hid).second) {
          found.homepages.push_back(HomepageSource{biz, link.hid});
        }
        break;
      case LinkShape::kNone:
        break;
    }
  }
  if (!found.biz.empty()) {
    re2::StringPiece rest(page.data(), page.size());
    std::string id;
    while (RE2::FindAndConsume(&rest, AlbumIdForm(), &id)) add_album(found.biz, id);
  }
  return found;
}

}  // namespace work
