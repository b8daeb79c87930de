#include "work/page_rewrite.h"

#include <re2/re2.h>

#include "settings.h"
#include "work/text.h"

namespace work {

// Compiled once, before the entry runs, and only read afterwards.
const RE2 illegal_char_1("[/\\\\:*?|]");
const RE2 illegal_char_2("[\"<>]");

namespace {

constexpr std::string_view kLikeToast = "<div id=\"js_like_toast\" style=\"display: none;\">";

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
  page = ReplaceAll(page, "user-select", "usr-select");
  ReplaceFirst(&page, "class=\"pay__gift\"", "class=\"pay__gift\" style=\"display:none;\"");
  ReplaceFirst(&page, "<meta property=\"twitter:site\" content=\"微信公众平台\" />",
               std::string("<meta name=\"referrer\" content=\"never\"><link rel=\"stylesheet\" href=\"") +
                   settings::kStylesheetAddress + "\">");
  page = ReplaceAll(page, "data-src=\"http://", "data-src=\"https://");
  page = ReplaceAll(page, "data-src", "src");
  page = ReplaceAll(page, "&amp;", "&");
  ReplaceFirst(&page, "f=new Date(1e3*e)", "f=new Date()");
  ReplaceFirst(&page, "href=\"javascript:void(0);\" id=\"js_name\"",
               "href=\"" + AddressWithoutSecrets(article_url) + "\" id=\"js_name\"");
  return page;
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
  const std::size_t at = page->find(kLikeToast);
  if (at != std::string::npos) page->insert(at, fragment);
}

}  // namespace work
