/*
 * Works out which article a saved HTML page holds and compares that with the article expected.
 * IdentityOfSavedPage searches the page text with regular expressions, taking values from script
 * assignments first and filling the gaps from addresses in the page. The resulting
 * SavedPageIdentity then goes to SavedPageIsArticle for the comparison, or to OwnAddressOf to
 * build a long address. An empty field means the page did not show that value.
 */
#include "folder/saved_page.h"

#include <re2/re2.h>

#include "base/address.h"
#include "settings.h"

namespace work {

namespace {

// Searching resumes after the inserted text, so a replacement is not itself replaced again. `from`
// must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The first non-empty quoted text of `value`, the right side of
// `mid = "…" || '' || "…"`.
std::string FirstQuoted(std::string_view value) {
  // For `'' || '123'` the empty pair is stepped over by moving `at` to its closing quote, and the
  // next pair gives 123. A quote that is not closed ends the search with "".
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char quote = value[at];
    if (quote != '"' && quote != '\'') continue;
    const std::size_t end = value.find(quote, at + 1);
    if (end == std::string_view::npos) return "";
    if (end > at + 1) return std::string(value.substr(at + 1, end - at - 1));
    at = end;
  }
  return "";
}

// An address as a script or an attribute of the page writes it.
std::string PageAddress(std::string text) {
  ReplaceAll(text, "\\x26", "&");
  ReplaceAll(text, "\\/", "/");
  return text;
}

// The query value `name` of `address`, or "" when it has none.
std::string AddressValue(std::string_view address, std::string_view name) {
  return QueryValue(address, name).value_or("");
}

}  // namespace

SavedPageIdentity IdentityOfSavedPage(std::string_view page) {
  static const RE2 kScriptValue(R"re((?:\bvar\s+|\bwindow\.)(mid|idx|sn|biz)\s*=\s*([^;\n]*))re");
  static const RE2 kAccountLink(R"re(href="([^"]*)" id="js_name")re");
  static const RE2 kMessageLink(R"re(\bvar\s+msg_link\s*=\s*"([^"]*)")re");
  SavedPageIdentity identity;
  re2::StringPiece rest(page.data(), page.size());
  std::string name, value;
  // An assignment without quoted text leaves its field empty, so a later assignment of the same
  // name can still fill it.
  while (RE2::FindAndConsume(&rest, kScriptValue, &name, &value)) {
    std::string* field = name == "mid" ? &identity.mid : name == "idx" ? &identity.idx
                         : name == "sn" ? &identity.sn : &identity.biz;
    // The page's own values stand first; related articles' come later.
    if (field->empty()) *field = FirstQuoted(value);
    if (!identity.mid.empty() && !identity.idx.empty() && !identity.sn.empty() && !identity.biz.empty()) break;
  }
  // Where the scripts say nothing, the addresses the page holds of itself.
  const auto fill_from = [&identity](const std::string& address) {
    if (address.empty()) return;
    if (identity.mid.empty()) identity.mid = AddressValue(address, "mid");
    if (identity.idx.empty()) identity.idx = AddressValue(address, "idx");
    if (identity.sn.empty()) identity.sn = AddressValue(address, "sn");
    if (identity.biz.empty()) identity.biz = AddressValue(address, "__biz");
  };
  std::string link;
  if (RE2::PartialMatch(page, kAccountLink, &link)) {
    link = PageAddress(std::move(link));
    // A relative link gives no `linked` identity, but its query values are still used below.
    if (link.starts_with("http")) identity.linked = IdOfAddress(link);
    fill_from(link);
  }
  std::string message_link;
  if (RE2::PartialMatch(page, kMessageLink, &message_link)) fill_from(PageAddress(std::move(message_link)));
  return identity;
}

std::string OwnAddressOf(const SavedPageIdentity& page) {
  if (page.biz.empty() || page.mid.empty() || page.idx.empty()) return "";
  // Each value as one query value, whatever the page's scripts hold.
  const auto value = [](std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
      // The unsigned value matters for bytes from 0x80 up: a negative char would index outside
      // kHex. As an example, '=' is 0x3D and becomes "%3D".
      const auto byte = static_cast<unsigned char>(c);
      if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '-' ||
          c == '_' || c == '.') {
        out += c;
      } else {
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
      }
    }
    return out;
  };
  std::string address = std::string("https://") + settings::kPlatformHost + "/s?__biz=" + value(page.biz) +
                        "&mid=" + value(page.mid) + "&idx=" + value(page.idx);
  if (!page.sn.empty()) address += "&sn=" + value(page.sn);
  return address;
}

bool SavedPageIsArticle(const SavedPageIdentity& page, const ArticleId& id, std::string_view sn) {
  if (id.empty()) return true;
  if (!id.short_url.empty()) return page.linked.empty() || page.linked == id;
  if (!page.biz.empty() && !id.biz.empty() && page.biz != id.biz) return false;
  // Once the page shows a mid, mid and idx decide alone. A page with mid 5 and idx 1 is refused
  // for an article with mid 5 and idx 2, whatever its sn.
  if (!page.mid.empty()) return page.mid == id.mid && page.idx == id.idx;
  return !sn.empty() && page.sn == sn;
}

}  // namespace work
