#include "work/page_rewrite.h"

#include <re2/re2.h>

#include <algorithm>
#include <vector>

#include "settings.h"
#include "work/find_text.h"

namespace work {

// Compiled once, before the entry runs, and only read afterwards.
const RE2 illegal_char_1("[/\\\\:*?|]");
const RE2 illegal_char_2("[\"<>]");

namespace {

constexpr std::string_view kLikeToast = "<div id=\"js_like_toast\" style=\"display: none;\">";

constexpr std::string_view kPayGift = "class=\"pay__gift\"";
constexpr std::string_view kHidden = " style=\"display:none;\"";
constexpr std::string_view kTwitterSite = "<meta property=\"twitter:site\" content=\"微信公众平台\" />";
constexpr std::string_view kPublishDate = "f=new Date(1e3*e)";
constexpr std::string_view kPlainDate = "f=new Date()";
constexpr std::string_view kAccountLink = "href=\"javascript:void(0);\" id=\"js_name\"";
constexpr std::string_view kUserSelect = "user-select";
constexpr std::string_view kDataSrcHttp = "data-src=\"http://";
constexpr std::string_view kDataSrc = "data-src";
constexpr std::string_view kAmp = "&amp;";

// Appends `text` with the four replace-all rewrites made: user-select,
// data-src="http://, data-src and &amp;. No two of their patterns can
// overlap, so one left-to-right pass gives what four passes in order give.
// "user-select" and "data-src" both have "-s" at index 4, "&amp;" has '&' and
// ';' four apart: the pass jumps from one such pair of bytes to the next.
void AppendReplaced(std::string_view text, std::string& out) {
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t copied = 0;
  std::size_t dash = FindBytePair(text, 0, '-', 's', 1);
  std::size_t amp = FindBytePair(text, 0, '&', ';', 4);
  while (dash != npos || amp != npos) {
    if (amp < dash) {
      if (text.compare(amp, kAmp.size(), kAmp) == 0) {
        out.append(text.substr(copied, amp - copied)).push_back('&');
        copied = amp + kAmp.size();
      }
      amp = FindBytePair(text, amp + 1, '&', ';', 4);
      continue;
    }
    if (dash >= copied + 4) {
      const std::size_t at = dash - 4;
      if (text.compare(at, kUserSelect.size(), kUserSelect) == 0) {
        out.append(text.substr(copied, at - copied)).append("usr-select");
        copied = at + kUserSelect.size();
      } else if (text.compare(at, kDataSrcHttp.size(), kDataSrcHttp) == 0) {
        out.append(text.substr(copied, at - copied)).append("src=\"https://");
        copied = at + kDataSrcHttp.size();
      } else if (text.compare(at, kDataSrc.size(), kDataSrc) == 0) {
        out.append(text.substr(copied, at - copied)).append("src");
        copied = at + kDataSrc.size();
      }
    }
    dash = FindBytePair(text, dash + 1, '-', 's', 1);
  }
  out.append(text.substr(copied));
}

bool IsSecretParameter(std::string_view pair) {
  const std::string_view name = pair.substr(0, pair.find('='));
  return name == "key" || name == "pass_ticket";
}

}  // namespace

std::string CleanTitle(std::string_view title) {
  std::string name(title);
  RE2::GlobalReplace(&name, illegal_char_1, "_");
  RE2::GlobalReplace(&name, illegal_char_2, "");
  return name;
}

std::string AddressWithoutSecrets(std::string_view url) {
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  std::size_t query_end = url.find('#', query);
  if (query_end == std::string_view::npos) query_end = url.size();
  std::string out(url.substr(0, query + 1));
  bool first = true;
  for (std::size_t pos = query + 1; pos <= query_end;) {
    std::size_t amp = url.find('&', pos);
    if (amp == std::string_view::npos || amp > query_end) amp = query_end;
    const std::string_view pair = url.substr(pos, amp - pos);
    if (!IsSecretParameter(pair)) {
      if (!first) out.push_back('&');
      out.append(pair);
      first = false;
    }
    pos = amp + 1;
  }
  out.append(url.substr(query_end));
  return out;
}

std::string RewritePage(std::string page, std::string_view article_url) {
  const std::string_view text = page;
  // The four first-only rewrites, as edits of the received text. No
  // replace-all pattern can make, break or straddle one of their markers, and
  // the texts they put in hold none of those patterns (the stylesheet's test
  // checks it), so the edits and the replace-all rewrites can be made in the
  // same pass with the result of the eight in order.
  struct Edit {
    std::size_t at;
    std::size_t length;  // of the received text that the edit replaces
    std::string by;
  };
  std::vector<Edit> edits;
  edits.reserve(4);
  if (const std::size_t at = FindText(text, kPayGift); at != std::string_view::npos) {
    // The marker stays; the style goes after it.
    edits.push_back({at + kPayGift.size(), 0, std::string(kHidden)});
  }
  if (const std::size_t at = FindText(text, kTwitterSite); at != std::string_view::npos) {
    edits.push_back({at, kTwitterSite.size(),
                     std::string("<meta name=\"referrer\" content=\"never\"><link rel=\"stylesheet\" href=\"") +
                         settings::kStylesheetAddress + "\">"});
  }
  if (const std::size_t at = FindText(text, kPublishDate); at != std::string_view::npos) {
    edits.push_back({at, kPublishDate.size(), std::string(kPlainDate)});
  }
  if (const std::size_t at = FindText(text, kAccountLink); at != std::string_view::npos) {
    edits.push_back({at, kAccountLink.size(), "href=\"" + AddressWithoutSecrets(article_url) + "\" id=\"js_name\""});
  }
  // An insertion goes before a replacement that starts where it stands.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.at != b.at ? a.at < b.at : a.length < b.length; });

  std::string out;
  std::size_t grows = 0;
  for (const Edit& edit : edits) grows += edit.by.size();
  // Of the replace-all rewrites only http -> https lengthens the text, by one
  // byte per 17 at most: with that room the page is written once, never moved.
  out.reserve(text.size() + grows + text.size() / kDataSrcHttp.size() + 1);
  std::size_t from = 0;
  for (const Edit& edit : edits) {
    AppendReplaced(text.substr(from, edit.at - from), out);
    out += edit.by;
    from = edit.at + edit.length;
  }
  AppendReplaced(text.substr(from), out);
  return out;
}

std::string CommentAddress(std::string_view biz, std::string_view mid, std::string_view idx,
                           std::string_view comment_id, std::string_view token) {
  std::string address = std::string("https://") + settings::kPlatformHost;
  address += "/mp/appmsg_comment?action=getcomment&scene=0&appmsgid=";
  address.append(mid).append("&idx=").append(idx).append("&comment_id=").append(comment_id);
  address += "&offset=0&limit=100&send_time=&uin=777&key=777&pass_ticket=&wxtoken=777&devicetype=android-28";
  address += "&clientversion=27001543&__biz=";
  address.append(biz).append("&appmsg_token=").append(token).append("&x5=0&f=json");
  return address;
}

void InsertComments(std::string* page, std::string_view fragment) {
  const std::size_t at = FindText(*page, kLikeToast);
  if (at != std::string::npos) page->insert(at, fragment);
}

}  // namespace work
