// The one place that knows how the platform writes what the program reads off
// its pages: the comment id, the comment token, the publish time, the title,
// the notice of a page that is no article, where the comments go, and the
// text and pictures that share posts keep only in script.
//
// Two generations of pages are read. The older forms (pages of around 2020)
// come first and win wherever they are present; today's forms (2025 on) are
// read where the older ones are absent. Every function reads a whole text,
// keeps no state and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <re2/re2.h>

#include <string>
#include <string_view>
#include <vector>

namespace work {

// The older form of the comment id, on a rewritten page: group 1, a number
// that does not begin with 0.
extern const RE2 CMT_ID_REG;
// Every match of CMT_ID_REG begins with this text.
inline constexpr std::string_view kOlderCommentIdLead = "var comment_id = \"";

// The page's own comment id in today's forms (`var comment_id = '…'`, else
// `comment_id: JsDecode('…')` or `comment_id: '…'`): the first of them, since
// pages list related articles' ids after their own. "" for none and for 0.
// Callers use it only where the page holds no older-form id (no
// kOlderCommentIdLead at all).
std::string ReadCurrentCommentId(std::string_view page);
// What today's forms begin with: the script's own variable, and the member
// key (`comment_id:`) read only where that variable is absent.
inline constexpr std::string_view kCurrentCommentIdLead = "var comment_id = '";
inline constexpr std::string_view kCommentIdMemberKey = "comment_id:";
// ReadCurrentCommentId for a caller that knows where each form's text first
// stands at the earliest (npos: nowhere in the page), such as a page read as
// it arrives: nothing before those places is read.
std::string ReadCurrentCommentIdFrom(std::string_view page, std::size_t lead_from, std::size_t key_from);

// The comment id in every form: CMT_ID_REG's first match where the page holds
// the older form, else today's forms. "" for none.
std::string ReadCommentId(std::string_view page);

// A token as the page's script holds it: the greedy group of the older
// expression, cut at its first quote when that quote is followed by "||"
// (`"1352_x" || ""` gives 1352_x). A value is sent as the page holds it.
std::string TokenValue(std::string_view greedy_group);

// The token of a history page (window.appmsg_token = "…";). False when none.
bool ReadHistoryToken(std::string_view page, std::string* token);
// The token of an article page (var appmsg_token … = "…";). False when none.
bool ReadArticleToken(std::string_view page, std::string* token);

// Every value the page gives its appmsg_token (the session's token for the
// comment request) in any form (`var appmsg_token = "…"`,
// `window.appmsg_token = "…"`, `appmsg_token: '…'`), each once, for
// blanking in the saved page.
std::vector<std::string> ReadTokenValues(std::string_view page);

// The publish time: the older `var t="…",n="…",i="…";` script (its n, even
// when that is no number: then 0), else `var ct = "…"`, else
// `window.ct = '…'`, else `var create_time = "…" * 1`; only a quoted number
// counts in today's forms. False when the page holds none of them.
bool ReadPublishTime(std::string_view page, std::int64_t* seconds);

// The title: og:title (its attribute on the same or the next line), else
// `var msg_title = '…'` / `"…"`, else `window.msg_title = '…'`. JavaScript
// escapes of the script forms are decoded, and each literal "\n" (backslash,
// n) of a text share's title reads as a space; HTML references stay (the
// file name decodes them). False when the page holds none.
bool ReadTitle(std::string_view page, std::string* title);


// The account's name as the page shows it: `var nickname = "…"` (or
// `htmlDecode("…")`), else the text of its #js_name link; escapes and HTML
// references decoded, white space folded. False when the page names none.
bool ReadAccountName(std::string_view page, std::string* name);

// The page's own long address (its og:url, `&amp;` read as `&`), which a
// short link's page tells; "" when it names none.
std::string ReadPageAddress(std::string_view page);

// The page marks the article as the account's own work: its #copyright_logo
// element reads 原创, or its script's copyright_stat is "1" (or "11", the
// message list's value). False says only that the page does not tell.
bool MarkedOriginal(std::string_view page);

// A page that holds neither a title nor a publish time in any form is no
// article: a notice (deleted, removed, unavailable, a verification page) or
// an empty answer.
bool IsArticlePage(std::string_view page);

// What a notice page says: the text of its weui-msg__title element, else of
// its <title>, else "页面不是文章". White space is folded, tags dropped.
std::string NoticeText(std::string_view page);

// Whether a notice is the platform's verification ("environment abnormal")
// page, which it shows when it limits a network.
bool IsVerificationNotice(std::string_view notice_text);

// Whether a fetch that ended at `final_url` was sent to the platform's
// captcha page (/mp/wappoc_appmsgcaptcha, where it sends a link without its
// chksm, or a request without a browser's headers) or to its verification
// page (secitptpage/verify, where it sends batches): the platform limiting,
// as its verification notice is.
bool IsPlatformCheckAddress(std::string_view final_url);

// What to tell of an article whose fetch ended at such a page: for an
// article link without chksm, that the link is incomplete and how to get a
// whole one; else that the platform asks for verification.
std::string PlatformCheckReason(std::string_view article_url, std::string_view final_url);

// The older place of the comments, before the first like-toast element.
inline constexpr std::string_view kCommentsPlace = "<div id=\"js_like_toast\" style=\"display: none;\">";

// Where the comments go on a rewritten page that has no kCommentsPlace: right
// after the element that closes id="js_content", else before the last
// </body>, else at the end.
std::size_t CommentsPlaceWithoutToast(std::string_view page);

// What a share post (text or image share) shows only through its scripts, as
// HTML that shows without them: its text (the first `content_noencode` that
// holds any, escapes decoded, HTML escaped, line breaks kept) and its
// pictures (the items of `picture_page_info_list`, as plain <img> elements).
// Empty for every other page, reposts included. A rewritten page carries the
// marker in its reading stylesheet: ask only of pages whose received text
// holds kShareMarker.
inline constexpr std::string_view kShareMarker = "share_content_page";
std::string ShareContent(std::string_view page);
// The item-level picture addresses of an image share, in order, decoded.
std::vector<std::string> SharePictures(std::string_view page);
// A repost: an account shares another account's article with words of its
// own. The words are set by script into id="js_share_notice"; the shared
// article's body is only in the script (`content_noencode`, the first that
// holds any) while the card's id="js_content" stays empty; the card names
// the original title (id="original_panel_title"), account
// (id="js_share_author") and address (data-url of id="js_share_source").
struct RepostParts {
  std::string words;                          // HTML; "" when the page sets none
  std::size_t words_at = std::string_view::npos;   // just inside js_share_notice
  std::string shared;                         // the body, then a line naming and linking the original
  std::size_t shared_at = std::string_view::npos;  // just inside the card's js_content
};
// Empty parts (both places npos) for a page that is no repost, which is any
// page without kShareNotice.
inline constexpr std::string_view kShareNotice = "id=\"js_share_notice\"";
RepostParts ReadRepost(std::string_view page);

// Where ShareContent goes: right after the start tag of the text-share
// description (id="js_text_desc") or of the image share's container
// (id="js_base_container"); npos when the page has neither.
std::size_t SharePlace(std::string_view page);

}  // namespace work
