#include "article/comments.h"

#include <cstdio>

#include "base/china_time.h"
#include "base/json_reading.h"
#include "base/find_text.h"
#include "base/text.h"
#include "wechat/page_forms.h"

namespace work {

namespace {

using json = nlohmann::json;

// The text of `node[key]`, or false when `node` holds no such string.
bool TextField(const json& node, const char* key, const std::string** text) {
  // find gives end() on a node that is not an object, so such a node simply yields false. The
  // pointer handed out leads into the JSON tree and lasts no longer than the document; on false
  // `*text` stays as it was, which AppendReply relies on.
  const auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return false;
  *text = &it->get_ref<const std::string&>();
  return true;
}

// The "reply_list" array of `comment[key]`, or null.
const json* ReplyList(const json& comment, const char* key) {
  const auto holder = comment.find(key);
  if (holder == comment.end() || !holder->is_object()) return nullptr;
  const auto list = holder->find("reply_list");
  return list != holder->end() && list->is_array() ? &*list : nullptr;
}

// `node[key]` as a whole number: a JSON number, a string of digits (the
// platform writes some numbers as strings) or a boolean (1 or 0). False when absent or neither.
bool NumberField(const json& node, const char* key, std::int64_t* value) {
  const auto it = node.find(key);
  if (it == node.end()) return false;
  if (it->is_boolean()) {
    *value = it->get<bool>() ? 1 : 0;
    return true;
  }
  if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    // At most 18 digits, so the largest value, 999999999999999999, fits 64 bits and stoll cannot
    // throw. "007" reads as 7; "-1", "1.5" and "" count as absent.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::stoll(text);
    return true;
  }
  return it->is_number() && ReadInteger(*it, value);
}

// The like count and the time beneath a comment or reply, when the response
// gives them: a count above 0 (the platform shows none for 0), a time after
// 1970, as the date in China.
void AppendExtra(const json& item, const char* like_key, std::string& conved_str) {
  std::int64_t likes = 0, time = 0;
  const bool has_likes = NumberField(item, like_key, &likes) && likes > 0;
  const bool has_time = NumberField(item, "create_time", &time) && time > 0;
  // Returns before the div is opened, so an item with neither value gets no empty element.
  if (!has_likes && !has_time) return;
  conved_str += "<div class=\"discuss_extra\">";
  if (has_time) {
    const ChinaTime t = ChinaTimeOf(time);
    char text[48];
    // 2024年5月1日 takes 6 digits and three characters of 3 bytes in UTF-8, 15 bytes and the closing
    // zero; snprintf would cut a longer text at the buffer's size.
    std::snprintf(text, sizeof text, "%lld年%d月%d日", static_cast<long long>(t.year), t.month, t.day);
    conved_str += "<span class=\"discuss_time\">";
    conved_str += text;
    conved_str += "</span>";
  }
  if (has_likes) conved_str += "<span class=\"discuss_like\">" + std::to_string(likes) + "</span>";
  conved_str += "</div>";
}

void AppendReply(const json& reply, std::string& conved_str) {
  static const std::string kNoName;
  const std::string* nick_name = &kNoName;
  const std::string* content;
  // Checked before anything is appended, so a reply left out leaves no half-open element;
  // `content` is set once this line is passed.
  if (!reply.is_object() || !TextField(reply, "content", &content)) return;
  // The result is ignored on purpose: without a name the pointer stays on the empty kNoName, so a
  // missing name and an empty one both show as 作者.
  TextField(reply, "nick_name", &nick_name);
  conved_str +=
      "<div class=\"reply_result js_reply_item \"><div class=\"discuss_item_hd\"><div class=\"user_info "
      "author_info\"><div class=\"nickname_wrp\"><div class=\"nickname\">";
  conved_str += nick_name->empty() ? std::string("作者") : *nick_name;
  conved_str +=
      "</div></div></div></div><div class=\"discuss_message\"><div class=\"discuss_message_content "
      "js_reply_content\">";
  conved_str += *content;
  conved_str += "</div></div>";
  // Replies give their likes as reply_like_num; like_num in other forms.
  AppendExtra(reply, reply.contains("reply_like_num") ? "reply_like_num" : "like_num", conved_str);
  conved_str += "</div>";
}

// False for a comment left out.
bool AppendComment(const json& comment, std::string& conved_str) {
  const std::string* logo_url;
  const std::string* nick_name;
  const std::string* content;
  if (!comment.is_object() || !TextField(comment, "logo_url", &logo_url) ||
      !TextField(comment, "nick_name", &nick_name) || !TextField(comment, "content", &content)) {
    return false;
  }
  conved_str += "<li class=\"js_comment_item discuss_item\">";
  conved_str += "<div class=\"discuss_item_hd\"><div class=\"user_info\"><div class=\"nickname_wrp\">";
  conved_str += "<img class=\"avatar\" src=\"";
  conved_str += EscapeAttribute(*logo_url);
  conved_str += "\" alt=\"\"><strong class=\"nickname\">";
  conved_str += *nick_name;
  conved_str += "</strong>";
  std::int64_t top = 0;
  if (NumberField(comment, "is_top", &top) && top != 0) conved_str += "<span class=\"discuss_top\">置顶</span>";
  conved_str += "</div></div></div>";
  conved_str +=
      "<div class=\"discuss_message\"><span class=\"discuss_status\"></span><div class=\"discuss_message_content "
      "js_comment_content\">";
  conved_str += *content;
  conved_str += "</div></div>";
  AppendExtra(comment, "like_num", conved_str);
  const json* replies = ReplyList(comment, "reply_new");
  if (replies == nullptr) replies = ReplyList(comment, "reply");
  if (replies != nullptr) {
    for (const json& reply : *replies) AppendReply(reply, conved_str);
  }
  conved_str += "</li>";
  return true;
}

// The members the rendering reads; a comment response carries some twenty
// more per comment, which are not worth building a tree for.
bool RenderedMember(std::size_t depth, std::string_view key) {
  // Arrays count as a level of their own: "elected_comment" is at 1, its items at 2, their members
  // at 3, "reply_list" at 4, the replies at 5 and their members at 6.
  switch (depth) {
    case 1: return key == "elected_comment" || key == "base_resp" || key == "ret" || key == "errmsg";
    case 2: return key == "ret" || key == "errmsg";
    case 3:
      return key == "logo_url" || key == "nick_name" || key == "content" || key == "reply_new" || key == "reply" ||
             key == "like_num" || key == "create_time" || key == "is_top";
    case 4: return key == "reply_list";
    case 6:
      return key == "nick_name" || key == "content" || key == "reply_like_num" || key == "like_num" ||
             key == "create_time";
    default: return false;
  }
}

std::string RenderFrame(const json& document, std::size_t* count = nullptr) {
  std::size_t shown = 0;
  std::string conved_str;
  conved_str += "<div class=\"discuss_container\" id=\"js_cmt_main\" style=\"display: block;\">";
  conved_str += "<div class=\"mod_title_context\"><strong class=\"mod_title\">精选留言</strong></div>";
  conved_str += "<div class=\"discuss_list_wrp\">";
  conved_str += "<ul class=\"discuss_list\" id=\"js_cmt_list\">";
  if (document.is_object()) {
    const auto elected = document.find("elected_comment");
    if (elected != document.end() && elected->is_array()) {
      for (const json& comment : *elected) shown += AppendComment(comment, conved_str) ? 1 : 0;
    }
  }
  conved_str += "</ul></div></div>";
  if (count != nullptr) *count = shown;
  return conved_str;
}

// The platform's refusal in `holder` (its "ret" other than 0), or "";
// `expired` tells a refused session.
std::string Refusal(const json& holder, bool* expired) {
  if (!holder.is_object()) return "";
  const auto ret_node = holder.find("ret");
  std::int64_t ret = 0;
  if (ret_node == holder.end() || !ReadInteger(*ret_node, &ret) || ret == 0) return "";
  const auto errmsg = holder.find("errmsg");
  const std::string said = errmsg != holder.end() && errmsg->is_string() && !errmsg->get_ref<const std::string&>().empty()
                               ? errmsg->get<std::string>()
                               : "没有说明";
  if (ret == -3 || said == "no session") {
    *expired = true;
    return "登录信息无效或已过期（平台返回：" + said + "）";
  }
  return "平台拒绝了请求（ret=" + std::to_string(ret) + "，" + said + "）";
}

}  // namespace

std::string CommentsHtml(std::string_view cmt_byte) { return RenderFrame(ReadFirstJsonValue(cmt_byte, RenderedMember)); }

std::string_view CommentsStateName(CommentsState state) {
  switch (state) {
    case CommentsState::kUnknown: return "";
    case CommentsState::kSaved: return "saved";
    case CommentsState::kNoneElected: return "none";
    case CommentsState::kClosed: return "closed";
    case CommentsState::kNoSession: return "no_session";
    case CommentsState::kExpired: return "expired";
    case CommentsState::kLimited: return "limited";
    case CommentsState::kFailed: return "failed";
  }
  return "";
}

CommentsState CommentsStateNamed(std::string_view name) {
  for (const CommentsState state :
       {CommentsState::kSaved, CommentsState::kNoneElected, CommentsState::kClosed, CommentsState::kNoSession,
        CommentsState::kExpired, CommentsState::kLimited, CommentsState::kFailed}) {
    if (name == CommentsStateName(state)) return state;
  }
  return CommentsState::kUnknown;
}

bool CommentsMayCome(CommentsState state) {
  return state != CommentsState::kSaved && state != CommentsState::kNoneElected && state != CommentsState::kClosed;
}

RenderedComments RenderComments(std::string_view cmt_byte) {
  RenderedComments rendered;
  const json document = ReadFirstJsonValue(cmt_byte, RenderedMember);
  if (document.is_discarded()) {
    // The endpoint answers a session it does not accept with a page that
    // sends the reader to the client.
    const bool refused = cmt_byte.find("请在微信客户端打开链接") != std::string_view::npos ||
                         cmt_byte.find("失效的验证页面") != std::string_view::npos;
    rendered.state = refused ? CommentsState::kExpired : CommentsState::kFailed;
    rendered.result = {Status::Kind::kUnreadable,
                       refused ? std::string("登录信息无效或已过期（平台要求在微信客户端打开）") : std::string("平台返回的留言内容无法解析")};
    return rendered;
  }
  if (document.is_object()) {
    bool expired = false;
    const auto base_resp = document.find("base_resp");
    std::string refusal = base_resp != document.end() ? Refusal(*base_resp, &expired) : "";
    if (refusal.empty()) refusal = Refusal(document, &expired);
    if (!refusal.empty()) {
      rendered.state = expired ? CommentsState::kExpired : CommentsState::kFailed;
      rendered.result = {Status::Kind::kUnreadable, std::move(refusal)};
      return rendered;
    }
  }
  rendered.html = RenderFrame(document, &rendered.count);
  rendered.state = rendered.count > 0 ? CommentsState::kSaved : CommentsState::kNoneElected;
  return rendered;
}

namespace {
constexpr std::string_view kBlockMark = "id=\"js_cmt_main\"";
constexpr std::string_view kCommentMark = "<li class=\"js_comment_item discuss_item\">";
}  // namespace

bool HasCommentBlock(std::string_view page) { return FindText(page, kBlockMark) != std::string_view::npos; }

std::size_t CommentsInBlock(std::string_view page) {
  std::size_t count = 0;
  for (std::size_t at = FindText(page, kCommentMark); at != std::string_view::npos;
       at = FindText(page, kCommentMark, at + kCommentMark.size())) {
    ++count;
  }
  return count;
}

std::size_t SavedCommentsPlace(std::string_view page) {
  const std::size_t toast = FindText(page, kCommentsPlace);
  return toast != std::string_view::npos ? toast : CommentsPlaceWithoutToast(page);
}

}  // namespace work
