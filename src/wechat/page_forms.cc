#include "wechat/page_forms.h"

#include <algorithm>

#include "base/find_text.h"
#include "base/text.h"
#include "model/title.h"

namespace work {

// Compiled once, before the entry runs, and only read afterwards.
const RE2 CMT_ID_REG("var comment_id = \"([1-9][0-9]*)\"");

namespace {

// The group is greedy and runs to the last quote and semicolon on the line, so it can hold more
// than the token; TokenValue cuts it back.
const RE2 history_token_reg("window.appmsg_token = \"(.*)\";");
const RE2 article_token_reg("var appmsg_token.*= \"(.*)\";");
const RE2 date_reg("var t=\".*\",n=\"(.*)\",i=\".*\";");
const RE2 ct_reg("var ct = \"([0-9]+)\"");
const RE2 window_ct_reg("window\\.ct = '([0-9]+)'");
const RE2 create_time_reg("var create_time = \"([0-9]+)\" \\* 1");
const RE2 title_reg("<meta property=\"og:title\" content=\"(.*)\" />");
// Unlike title_reg, lets the content attribute stand on the next line and stops at its first
// double quote, so it is tried second.
const RE2 split_title_reg("<meta property=\"og:title\"\\s+content=\"([^\"]*)\"");
// The body takes either a plain character or a backslash with the character after it, so an
// escaped quote does not end the title. The other msg_title forms and the nickname work alike.
const RE2 msg_title_single_reg("var msg_title = '((?:[^'\\\\\\n]|\\\\.)*)'");
const RE2 msg_title_double_reg("var msg_title = \"((?:[^\"\\\\\\n]|\\\\.)*)\"");
const RE2 window_msg_title_reg("window\\.msg_title = '((?:[^'\\\\\\n]|\\\\.)*)'");
// Matches up to the end of the start tag, so consuming it leaves the rest at the element's text.
// The byte after the class name must be a quote or white space, which keeps out longer class
// names.
const RE2 notice_title_reg("class=[\"'][^\"'>]*weui-msg__title[\"'\\s][^>]*>");
const RE2 page_title_reg("(?i)<title[^>]*>");
const RE2 nickname_reg("var nickname = (?:htmlDecode\\()?\"((?:[^\"\\\\\\n]|\\\\.)*)\"");
const RE2 account_link_reg("id=\"js_name\"[^>]*>([^<]*)<");
const RE2 copyright_logo_reg("id=\"copyright_logo\"[^>]*>\\s*原创");
const RE2 copyright_stat_reg("var _?copyright_stat = \"(1|11)\"");

constexpr std::string_view kShareText = "content_noencode: JsDecode('";
constexpr std::string_view kPictureList = "picture_page_info_list = [";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Serves both script identifiers and HTML tag names. The dot counts, so a key reached through an
// object is not taken as standing alone; the hyphen does not, and AfterElement tests for it
// separately.
bool IsNameChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c == '.'; }

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// The digits of a quoted id starting at `at` (just after its opening quote),
// when `quote` closes them; "" otherwise. An id of 0 is none.
std::string QuotedId(std::string_view text, std::size_t at, char quote) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // The quote must follow the digits directly: 12x gives nothing, and neither does an id cut off
  // by the end of the text, which would otherwise come back too short.
  if (end == at || end >= text.size() || text[end] != quote) return "";
  const std::string_view id = text.substr(at, end - at);
  // Only an id made wholly of zeros is dropped; 007 is returned as it stands.
  if (id.find_first_not_of('0') == std::string_view::npos) return "";
  return std::string(id);
}

// A JavaScript string literal's content, starting just after its opening
// `quote`; escapes kept. Empty when it does not close.
std::string_view JsStringAt(std::string_view text, std::size_t at, char quote, std::size_t* end) {
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Steps over the escaped byte, so neither an escaped quote nor an escaped line break ends
      // the literal.
      ++i;
    } else if (text[i] == quote) {
      *end = i + 1;
      return text.substr(at, i - at);
    } else if (text[i] == '\n') {
      break;
    }
  }
  *end = text.size();
  // With the end set to the text's size, a caller that scans on from there stops instead of
  // reading the unclosed literal as code.
  return {};
}

// `comment_id: JsDecode('…')` or `comment_id: '…'`, the key standing alone
// (segment_comment_id and the like are other threads).
std::string CommentIdMember(std::string_view page, std::size_t from) {
  for (std::size_t at = FindText(page, kCommentIdMemberKey, from); at != std::string_view::npos;
       at = FindText(page, kCommentIdMemberKey, at + 1)) {
    // In segment_comment_id: the byte before the key is an underscore, so the match is passed over
    // and the search goes on one byte later.
    if (at > 0 && IsNameChar(page[at - 1])) continue;
    std::size_t value = SkipSpaces(page, at + kCommentIdMemberKey.size());
    constexpr std::string_view kJsDecode = "JsDecode(";
    if (page.substr(value, kJsDecode.size()) == kJsDecode) value = SkipSpaces(page, value + kJsDecode.size());
    // The first lone key with a single-quoted value settles the answer even when QuotedId gives
    // nothing. An id of 0 therefore ends the search and no later article's id is taken in its
    // place.
    if (value < page.size() && page[value] == '\'') return QuotedId(page, value + 1, '\'');
  }
  return "";
}

// White space is held back as a flag and written as one space only when another character follows,
// so none is left at either end: " a \n b " becomes "a b".
std::string FoldSpaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// The text of an element from the end of its start tag: tags dropped, up to
// the first closing tag of a block, at most a few hundred bytes.
std::string ElementText(std::string_view page, std::size_t from) {
  // The limit counts markup as well as text, and keeps an element that is never closed from
  // pulling in the rest of the page.
  std::string_view rest = page.substr(from, 2000);
  std::string text;
  for (std::size_t i = 0; i < rest.size();) {
    if (rest[i] == '<') {
      // Compared by prefix: closing a span, link or bold run lets the text continue, while closing
      // a div, heading or title ends it.
      if (rest.substr(i, 2) == "</" && rest.substr(i, 4) != "</sp" && rest.substr(i, 3) != "</a" &&
          rest.substr(i, 3) != "</b") {
        break;
      }
      const std::size_t close = rest.find('>', i);
      // A tag cut off by the window's end stops the text, so half a tag is never shown.
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    text.push_back(rest[i++]);
  }
  // References are decoded after the tags are gone; a less-than sign written as a reference is
  // thus kept as text and not taken for a tag.
  return FoldSpaces(DecodeEntities(text));
}


// After the matching close tag of the element whose start tag holds `at`.
// The start and close tags of the element's name are found together, a
// stretch of the page at a time, as the places where a '<' stands before
// the name's last byte (one pass, where a search per tag would start over at
// each tag of a body that nests its elements deeply).
std::size_t AfterElement(std::string_view page, std::size_t at) {
  // The offset may lie anywhere inside the start tag, since callers pass the place of an id
  // attribute; the tag's name is read from the nearest less-than sign before it.
  const std::size_t open = page.rfind('<', at);
  const std::size_t start_end = page.find('>', at);
  if (open == std::string_view::npos || start_end == std::string_view::npos) return std::string_view::npos;
  std::size_t name_end = open + 1;
  while (name_end < page.size() && IsNameChar(page[name_end])) ++name_end;
  const std::string_view name = page.substr(open + 1, name_end - open - 1);
  if (name.empty()) return std::string_view::npos;
  // Without this test a search for div would also count a tag named divider or div-x, and the
  // depth would go wrong.
  const auto ends_name = [&](std::size_t after) {
    return after < page.size() && !IsNameChar(page[after]) && page[after] != '-';
  };
  // "<name" and "</name", each whole in the page.
  const std::size_t opening_end = page.size() >= name.size() + 1 ? page.size() - name.size() : 0;
  // Both bounds are exclusive limits for a tag's first byte. With a page of 100 bytes and the name
  // div, an opening tag takes 4 bytes and must start before 97, a closing tag takes 5 and must
  // start before 96. Short pages give 0, as the unsigned subtraction would wrap.
  const std::size_t closing_end = page.size() >= name.size() + 2 ? page.size() - name.size() - 1 : 0;
  // Scanning by stretches lets the search stop soon after the element closes. A stretch limits
  // only where a tag starts, so one that crosses its edge is still compared whole.
  constexpr std::size_t kStretch = 64 * 1024;
  std::vector<std::size_t> tags;
  // Counts the element itself as open. One nested element of the same name takes the depth from 1
  // to 2, its closing tag back to 1, and the outer closing tag to 0.
  std::size_t depth = 1;
  for (std::size_t from = start_end + 1; from < opening_end || from < closing_end; from += kStretch) {
    const std::size_t stretch_end = from + std::min(kStretch, page.size() - from);
    // The third value is the distance from the less-than sign to the name's last byte, one more
    // for a closing tag because of its slash. The pair's index comes back as the low bit of each
    // hit.
    const BytePair pairs[2] = {{'<', name.back(), name.size(), std::min(opening_end, stretch_end)},
                               {'<', name.back(), name.size() + 1, std::min(closing_end, stretch_end)}};
    tags.clear();
    FindBytePairs(page, from, pairs, tags);
    // The depth is right only if opening and closing hits come interleaved in page order, which is
    // why both pairs go into one search.
    for (const std::size_t tag : tags) {
      const std::size_t tag_at = tag >> 1;
      if ((tag & 1) == 0) {
        // A hit proves only two bytes, so the whole name is compared before it counts.
        if (page.compare(tag_at + 1, name.size(), name) == 0 && ends_name(tag_at + 1 + name.size())) ++depth;
        continue;
      }
      if (page[tag_at + 1] != '/' || page.compare(tag_at + 2, name.size(), name) != 0) continue;
      // The name test stands first, so a longer name that merely begins alike does not lower the
      // depth.
      if (ends_name(tag_at + 2 + name.size()) && --depth == 0) {
        const std::size_t end = page.find('>', tag_at);
        return end == std::string_view::npos ? std::string_view::npos : end + 1;
      }
    }
  }
  return std::string_view::npos;
}

// The page from `before` bytes ahead of where `lead` first stands; empty when
// the page lacks it. An expression each of whose matches holds `lead` within
// `before` bytes of its start finds there the match it finds in the whole
// page, without walking through a page that cannot hold one.
re2::StringPiece FromLead(std::string_view page, std::string_view lead, std::size_t before = 0) {
  const std::size_t at = FindText(page, lead);
  if (at == std::string_view::npos) return re2::StringPiece();
  // Stepping back is capped at the page's start, since the unsigned difference would otherwise
  // wrap.
  const std::size_t from = at - std::min(at, before);
  return re2::StringPiece(page.data() + from, page.size() - from);
}

bool IsWebAddress(std::string_view address) {
  return address.substr(0, 7) == "http://" || address.substr(0, 8) == "https://";
}

}  // namespace

std::string ReadCurrentCommentId(std::string_view page) { return ReadCurrentCommentIdFrom(page, 0, 0); }

std::string ReadCurrentCommentIdFrom(std::string_view page, std::size_t lead_from, std::size_t key_from) {
  const std::size_t at =
      lead_from == std::string_view::npos ? lead_from : FindText(page, kCurrentCommentIdLead, lead_from);
  // Once the script variable is found its answer is final: an id of 0 gives "" and the member key
  // is not consulted.
  if (at != std::string_view::npos) return QuotedId(page, at + kCurrentCommentIdLead.size(), '\'');
  return key_from == std::string_view::npos ? "" : CommentIdMember(page, key_from);
}

std::string ReadCommentId(std::string_view page) {
  // The presence of the older lead alone decides the generation. If its value is 0 the expression
  // fails and the result is "", without a try at today's forms.
  if (FindText(page, kOlderCommentIdLead) != std::string_view::npos) {
    std::string id;
    return RE2::PartialMatch(page, CMT_ID_REG, &id) ? id : "";
  }
  return ReadCurrentCommentId(page);
}

// For a line ending in "1352_x" || ""; the greedy group is 1352_x" || ". The first quote is at 6,
// the bars at 8, so the first 6 bytes are kept. A group whose first quote is followed by anything
// else is returned whole.
std::string TokenValue(std::string_view greedy_group) {
  const std::size_t quote = greedy_group.find('"');
  if (quote != std::string_view::npos) {
    const std::size_t after = SkipSpaces(greedy_group, quote + 1);
    if (greedy_group.substr(after, 2) == "||") return std::string(greedy_group.substr(0, quote));
  }
  return std::string(greedy_group);
}

bool ReadHistoryToken(std::string_view page, std::string* token) {
  std::string group;
  // On failure the caller's token is left untouched; ReadArticleToken does the same.
  if (!RE2::PartialMatch(page, history_token_reg, &group)) return false;
  *token = TokenValue(group);
  return true;
}

bool ReadArticleToken(std::string_view page, std::string* token) {
  std::string group;
  if (!RE2::PartialMatch(page, article_token_reg, &group)) return false;
  *token = TokenValue(group);
  return true;
}

// Each form's expression is tried only from its lead on, so a form the page
// lacks costs a scan for two of its bytes instead of the expression's walk
// through the whole page.
bool ReadPublishTime(std::string_view page, std::int64_t* seconds) {
  // The order is the precedence. Each lead is the literal beginning of its expression, which
  // FromLead needs here because it is asked to step back 0 bytes; a new form must keep to that.
  const struct {
    const RE2& form;
    std::string_view lead;
  } forms[] = {{date_reg, "var t=\""}, {ct_reg, "var ct = \""}, {window_ct_reg, "window.ct = '"},
               {create_time_reg, "var create_time = \""}};
  std::string text;
  for (const auto& [form, lead] : forms) {
    // A lead without a full match is no failure: the loop goes on to the next form.
    if (RE2::PartialMatch(FromLead(page, lead), form, &text)) {
      *seconds = ReadSignedDecimal(text);
      return true;
    }
  }
  return false;
}

bool ReadTitle(std::string_view page, std::string* title) {
  std::string text;
  // An og:title with empty content still matches, so the title is then "" and the result true, and
  // the script forms are not tried.
  if (RE2::PartialMatch(page, title_reg, &text) || RE2::PartialMatch(page, split_title_reg, &text)) {
    *title = TitleLineBreaks(std::move(text));
    return true;
  }
  // These values are script literals, so their escapes are decoded first and only then are line
  // breaks turned into spaces.
  if (RE2::PartialMatch(page, msg_title_single_reg, &text) || RE2::PartialMatch(page, msg_title_double_reg, &text) ||
      RE2::PartialMatch(page, window_msg_title_reg, &text)) {
    *title = TitleLineBreaks(DecodeJsEscapes(text));
    return true;
  }
  return false;
}


bool ReadAccountName(std::string_view page, std::string* name) {
  std::string text;
  if (RE2::PartialMatch(FromLead(page, "var nickname = "), nickname_reg, &text)) {
    // The order follows the nesting: the script literal wraps HTML text, so script escapes come
    // off first and may reveal references that the next step decodes.
    text = FoldSpaces(DecodeEntities(DecodeJsEscapes(text)));
  }
  // Tests the folded text rather than the match, so a nickname that is blank falls through to the
  // link as well.
  if (text.empty() && RE2::PartialMatch(FromLead(page, "id=\"js_name\""), account_link_reg, &text)) {
    text = FoldSpaces(DecodeEntities(text));
  }
  if (text.empty()) return false;
  *name = std::move(text);
  return true;
}

// Either sign is enough. The logo's word must follow its start tag with at most white space
// between, and the script value must be exactly 1 or 11.
bool MarkedOriginal(std::string_view page) {
  // "var copyright_stat" or "var _copyright_stat": the lead is 4 or 5 bytes in.
  return RE2::PartialMatch(FromLead(page, "id=\"copyright_logo\""), copyright_logo_reg) ||
         RE2::PartialMatch(FromLead(page, "copyright_stat = \"", 5), copyright_stat_reg);
}

// Only the success of the two readers matters; the values are dropped. The publish time is looked
// for only when no title is found.
bool IsArticlePage(std::string_view page) {
  std::string title;
  std::int64_t seconds;
  return ReadTitle(page, &title) || ReadPublishTime(page, &seconds);
}

std::string NoticeText(std::string_view page) {
  re2::StringPiece rest(page.data(), page.size());
  // Consuming moves the view to just after the start tag. It still points into the page, so the
  // difference of the two pointers is the offset ElementText needs.
  if (RE2::FindAndConsume(&rest, notice_title_reg)) {
    std::string text = ElementText(page, static_cast<std::size_t>(rest.data() - page.data()));
    if (!text.empty()) return text;
  }
  // Starts again from the top, because the first search may have moved past a title element that
  // stands earlier in the page.
  rest = re2::StringPiece(page.data(), page.size());
  if (RE2::FindAndConsume(&rest, page_title_reg)) {
    std::string text = ElementText(page, static_cast<std::size_t>(rest.data() - page.data()));
    if (!text.empty()) return text;
  }
  return "页面不是文章";
}

bool IsVerificationNotice(std::string_view notice_text) {
  return notice_text.find("环境异常") != std::string_view::npos ||
         notice_text.find("验证") != std::string_view::npos;
}

bool IsPlatformCheckAddress(std::string_view final_url) {
  // The query is cut off first, so an address that merely carries such a path in a parameter is
  // not taken for a check page.
  const std::string_view path = final_url.substr(0, final_url.find('?'));
  return path.find("/mp/wappoc_appmsgcaptcha") != std::string_view::npos ||
         path.find("/secitptpage/verify") != std::string_view::npos;
}

std::string PlatformCheckReason(std::string_view article_url, std::string_view final_url) {
  // Only the fragment is cut here; the query must stay, as the parameter is looked for in it.
  const std::string_view query = article_url.substr(0, article_url.find('#'));
  const bool captcha = final_url.substr(0, final_url.find('?')).find("/mp/wappoc_appmsgcaptcha") != std::string_view::npos;
  // Short links, with a path after /s/ instead of a query, have no chksm to lose, so they get the
  // general reason.
  const bool full_form = query.find("/s?") != std::string_view::npos;
  // The separator before the name is part of each search, so a parameter whose name only ends in
  // chksm does not count. The third spelling covers links copied out of HTML.
  const bool has_chksm = query.find("?chksm=") != std::string_view::npos || query.find("&chksm=") != std::string_view::npos ||
                         query.find("&amp;chksm=") != std::string_view::npos;
  if (captcha && full_form && !has_chksm) {
    return "平台要求验证（验证码页面）：链接不完整，缺少 chksm 参数。请在微信中打开文章，点右上角“…”选“复制链接”，"
           "或在浏览器中打开文章后复制地址栏中的完整链接，再重试";
  }
  return "平台要求验证（环境异常），可能是访问过于频繁，请稍后再试";
}

std::size_t CommentsPlaceWithoutToast(std::string_view page) {
  const std::size_t content = FindText(page, "id=\"js_content\"");
  if (content != std::string_view::npos) {
    // When the content element is never closed this gives npos, and the place falls back to the
    // end of the body.
    const std::size_t after = AfterElement(page, content);
    if (after != std::string_view::npos) return after;
  }
  const std::size_t body_end = page.rfind("</body>");
  return body_end != std::string_view::npos ? body_end : page.size();
}

std::vector<std::string> SharePictures(std::string_view page) {
  std::vector<std::string> pictures;
  const std::size_t list = FindText(page, kPictureList);
  if (list == std::string_view::npos) return pictures;
  // Depth 1 is the list itself, 2 an item, and more is an object nested in an item. Addresses are
  // read at 2 only, so variants inside nested objects are left out.
  int depth = 1;
  // The header has no step, so every branch must move i forward or the loop would not end.
  for (std::size_t i = list + kPictureList.size(); i < page.size() && depth > 0;) {
    const char c = page[i];
    if (c == '\'' || c == '"') {
      // Strings are skipped whole, so brackets inside them do not shift the depth. An unclosed one
      // moves i to the page's end and stops the scan.
      JsStringAt(page, i + 1, c, &i);
    } else if (c == '{' || c == '[') {
      ++depth, ++i;
    } else if (c == '}' || c == ']') {
      --depth, ++i;
    } else if (depth == 2 && page.substr(i, 7) == "cdn_url" && !IsNameChar(page[i - 1])) {
      // For a longer key such as cdn_url_x the next byte is an underscore, neither colon nor
      // quote, so the scan resumes there and later skips that key's string.
      std::size_t value = SkipSpaces(page, i + 7);
      if (value < page.size() && page[value] == ':') value = SkipSpaces(page, value + 1);
      if (value < page.size() && page[value] == '\'') {
        const std::string address = DecodeEntities(DecodeJsEscapes(JsStringAt(page, value + 1, '\'', &i)));
        // Addresses are compared after decoding, so two spellings of one picture count once; the
        // order of first appearance is kept.
        if (IsWebAddress(address) && std::find(pictures.begin(), pictures.end(), address) == pictures.end()) {
          pictures.push_back(address);
        }
      } else {
        i = value;
      }
    } else {
      ++i;
    }
  }
  return pictures;
}

namespace {

// The first `content_noencode` of the page's script that holds any text,
// escapes decoded: pages may carry an empty one before it.
std::string ScriptContent(std::string_view page) {
  for (std::size_t at = FindText(page, kShareText); at != std::string_view::npos;
       at = FindText(page, kShareText, at + 1)) {
    std::size_t end;
    std::string text = DecodeJsEscapes(JsStringAt(page, at + kShareText.size(), '\'', &end));
    // A blank or unclosed literal is passed over, and the search resumes one byte after its key.
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) return text;
  }
  return "";
}

// Just after the start tag of the element whose start tag holds `at`.
std::size_t InsideElement(std::string_view page, std::size_t at) {
  // Passing npos through lets callers hand over a search result without testing it.
  if (at == std::string_view::npos) return at;
  const std::size_t start_end = page.find('>', at);
  return start_end == std::string_view::npos ? start_end : start_end + 1;
}

constexpr std::string_view kShareCard = "id=\"js_share_content\"";

bool IsRepost(std::string_view page) {
  // Both the notice and the card must be there. ShareContent asks the same question, so a page is
  // handled either as a repost or as a share post, not as both.
  return FindText(page, kShareNotice) != std::string_view::npos &&
         FindText(page, kShareCard) != std::string_view::npos;
}

// The string a script assigns to innerHTML within `element` (its own text).
std::string AssignedHtml(std::string_view element) {
  constexpr std::string_view kInner = "innerHTML";
  // Only the first innerHTML counts, and only one literal assigned to it: 'a' + 'b' gives a, while
  // a comparison or a variable gives "".
  const std::size_t at = element.find(kInner);
  if (at == std::string_view::npos) return "";
  std::size_t value = SkipSpaces(element, at + kInner.size());
  if (value >= element.size() || element[value] != '=') return "";
  value = SkipSpaces(element, value + 1);
  if (value >= element.size() || (element[value] != '\'' && element[value] != '"')) return "";
  std::size_t end;
  return DecodeJsEscapes(JsStringAt(element, value + 1, element[value], &end));
}

// The value of attribute `name` in the start tag that holds `at`.
std::string AttributeOfTag(std::string_view page, std::size_t at, std::string_view name) {
  const std::size_t open = page.rfind('<', at);
  const std::size_t close = page.find('>', at);
  if (open == std::string_view::npos || close == std::string_view::npos) return "";
  const std::string_view tag = page.substr(open, close - open);
  // The leading space keeps the name from matching the tail of a longer attribute name.
  const std::string lead = " " + std::string(name) + "=\"";
  const std::size_t found = tag.find(lead);
  if (found == std::string_view::npos) return "";
  const std::size_t start = found + lead.size();
  // If the value has no closing quote the count becomes huge, and substr then stops at the end of
  // the tag.
  return DecodeEntities(tag.substr(start, tag.find('"', start) - start));
}

}  // namespace

RepostParts ReadRepost(std::string_view page) {
  RepostParts parts;
  if (!IsRepost(page)) return parts;
  const std::size_t notice = FindText(page, kShareNotice);
  const std::size_t words_at = InsideElement(page, notice);
  const std::size_t notice_end = AfterElement(page, notice);
  // The slice ends with the notice element, so an innerHTML assigned by a later script is not
  // mistaken for the words.
  if (words_at != std::string_view::npos && notice_end != std::string_view::npos && notice_end > words_at) {
    parts.words = AssignedHtml(page.substr(words_at, notice_end - words_at));
    // The place is set only together with words, so npos tells the caller that there is nothing to
    // insert.
    if (!parts.words.empty()) parts.words_at = words_at;
  }
  const std::size_t card = FindText(page, kShareCard);
  // Searching from the card on passes over a js_content that stands before it.
  const std::size_t content = FindText(page, "id=\"js_content\"", card);
  const std::size_t inside = InsideElement(page, content);
  // Words already read are still returned when the card has no content element.
  if (inside == std::string_view::npos) return parts;
  // A card that shows its text already needs only the line naming the original.
  const std::size_t content_end = AfterElement(page, content);
  const std::string_view inner =
      content_end == std::string_view::npos ? std::string_view() : page.substr(inside, content_end - inside);
  // The slice includes the closing tag, so it is blank when the first non-blank byte is also the
  // first closing tag. Two spaces and the closing tag give 2 and 2; a paragraph reading Hi gives 0
  // and 5. An element that never closes leaves the slice empty and counts as not blank.
  const bool empty = !inner.empty() && inner.find_first_not_of(" \t\r\n") == inner.find("</");
  if (empty) parts.shared = ScriptContent(page);
  const std::size_t title_at = FindText(page, "id=\"original_panel_title\"", card);
  const std::size_t author_at = FindText(page, "id=\"js_share_author\"", card);
  const std::size_t source_at = FindText(page, "id=\"js_share_source\"", card);
  const std::string title = title_at == std::string_view::npos ? "" : ElementText(page, InsideElement(page, title_at));
  const std::string author =
      author_at == std::string_view::npos ? "" : ElementText(page, InsideElement(page, author_at));
  std::string address = source_at == std::string_view::npos ? "" : AttributeOfTag(page, source_at, "data-url");
  if (address.starts_with("http://")) address.replace(0, 7, "https://");
  // After the change of scheme above, anything that is not https is dropped, and the line then
  // shows the title without a link.
  if (!address.starts_with("https://")) address.clear();
  std::string line;
  // An author alone makes no line. A missing title is replaced by the address as the shown text.
  if (!title.empty() || !address.empty()) {
    const std::string shown = EscapeHtmlText(title.empty() ? address : title);
    line = "<p class=\"tolvane_repost_source\">原文：" +
           (address.empty() ? shown : "<a href=\"" + EscapeAttribute(address) + "\">" + shown + "</a>");
    if (!author.empty()) line += "（" + EscapeHtmlText(author) + "）";
    line += "</p>";
  }
  // The script's body goes in as HTML, unescaped, while title, author and address were escaped
  // when the line was built.
  parts.shared += line;
  if (!parts.shared.empty()) parts.shared_at = inside;
  return parts;
}

namespace {

std::string ShareText(std::string_view page) {
  std::string html;
  const std::string text = DecodeEntities(ScriptContent(page));
  if (!text.empty()) {
    // Escaping must come before the line breaks are replaced, or the break tags would be escaped
    // too and show as text.
    html += "<span class=\"tolvane_share_text\">" + ReplaceAll(EscapeHtmlText(text), "\n", "<br>") + "</span>";
  }
  return html;
}

}  // namespace

std::string ShareContent(std::string_view page) {
  if (FindText(page, kShareMarker) == std::string_view::npos || IsRepost(page)) return "";
  std::string html = ShareText(page);
  for (const std::string& picture : SharePictures(page)) {
    html += "<img class=\"tolvane_share_picture\" src=\"" + EscapeAttribute(picture) +
            "\" style=\"display:block;max-width:100%;margin:1em auto\">";
  }
  return html;
}

std::size_t SharePlace(std::string_view page) {
  // The description is tried first and wins where both ids are present; an id whose tag never
  // closes passes to the next.
  for (const std::string_view id : {std::string_view("id=\"js_text_desc\""), std::string_view("id=\"js_base_container\"")}) {
    const std::size_t at = FindText(page, id);
    if (at == std::string_view::npos) continue;
    const std::size_t start_end = page.find('>', at);
    if (start_end != std::string_view::npos) return start_end + 1;
  }
  return std::string_view::npos;
}

}  // namespace work

namespace work {

namespace {

// After "appmsg_token", any spacing, '=' or ':', any spacing, then a quoted
// value: `var appmsg_token = "…"`, `window.appmsg_token = "…"`,
// `appmsg_token: '…'`.
const RE2 token_value_reg("^\\s*[=:]\\s*(?:JsDecode\\()?([\"'])([^\"'\\n]*)[\"']");

}  // namespace

std::vector<std::string> ReadTokenValues(std::string_view page) {
  constexpr std::string_view kName = "appmsg_token";
  // The window holds the spacing and both quotes too; a value whose closing quote lies beyond it
  // is not returned.
  constexpr std::size_t kMostValueBytes = 512;
  std::vector<std::string> values;
  for (std::size_t at = FindText(page, kName, 0); at != std::string_view::npos;
       at = FindText(page, kName, at + kName.size())) {
    const std::string_view after = page.substr(at + kName.size(), kMostValueBytes);
    std::string quote, value;
    // The expression is anchored to the byte after the name, so a mere mention of the name, or an
    // empty value, is skipped.
    if (!RE2::PartialMatch(after, token_value_reg, &quote, &value) || value.empty()) continue;
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(std::move(value));
  }
  return values;
}

std::string ReadPageAddress(std::string_view page) {
  static const RE2 kPageAddress(R"re(<meta\s+property="og:url"\s+content="([^"<>]*)")re");
  std::string address;
  if (!RE2::PartialMatch(page, kPageAddress, &address)) return "";
  return ReplaceAll(address, "&amp;", "&");
}

}  // namespace work
