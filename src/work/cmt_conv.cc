/*
 * Turns the comment response into HTML in one pass over a reduced JSON tree. RenderedMember tells
 * the parser which members to keep, then Cmt_conv walks the kept tree, AppendComment writes one
 * list item and AppendReply nests its replies inside it. They all append to the same string, so
 * the order of calls is the order of the markup. A member newly read by the rendering must also be
 * let through by RenderedMember, or it will look absent.
 */
#include "work/cmt_conv.h"

#include "work/json_reading.h"

namespace work {

namespace {

using json = nlohmann::json;

// The text of `node[key]`, or false when `node` holds no such string.
bool TextField(const json& node, const char* key, const std::string** text) {
  // A number or null under the key counts as missing. On success the pointer refers to the string
  // inside the tree, so it is valid only while the parsed document lives and is unchanged; on
  // failure it is not set, and callers must not read it.
  const auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return false;
  *text = &it->get_ref<const std::string&>();
  return true;
}

void AppendReply(const json& reply, std::string& conved_str) {
  const std::string* nick_name;
  const std::string* content;
  // Both texts are checked before anything is appended, so a reply that is dropped leaves no
  // unclosed tags behind.
  if (!reply.is_object() || !TextField(reply, "nick_name", &nick_name) || !TextField(reply, "content", &content)) {
    return;
  }
  conved_str +=
      "<div class=\"reply_result js_reply_item \"><div class=\"discuss_item_hd\"><div class=\"user_info "
      "author_info\"><div class=\"nickname_wrp\"><div class=\"nickname\">";
  // An empty name is not a missing one: the reply stays and is shown under the label "作者", while a
  // reply without the member was dropped above.
  conved_str += nick_name->empty() ? std::string("作者") : *nick_name;
  conved_str +=
      "</div></div></div></div><div class=\"discuss_message\"><div class=\"discuss_message_content "
      "js_reply_content\">";
  conved_str += *content;
  conved_str += "</div></div></div>";
}

void AppendComment(const json& comment, std::string& conved_str) {
  const std::string* logo_url;
  const std::string* nick_name;
  const std::string* content;
  if (!comment.is_object() || !TextField(comment, "logo_url", &logo_url) ||
      !TextField(comment, "nick_name", &nick_name) || !TextField(comment, "content", &content)) {
    return;
  }
  conved_str += "<li class=\"js_comment_item discuss_item\">";
  conved_str += "<div class=\"discuss_item_hd\"><div class=\"user_info\"><div class=\"nickname_wrp\">";
  conved_str += "<img class=\"avatar\" src=\"";
  conved_str += *logo_url;
  conved_str += "\"><strong class=\"nickname\">";
  conved_str += *nick_name;
  conved_str += "</strong></div></div></div>";
  conved_str +=
      "<div class=\"discuss_message\"><span class=\"discuss_status\"></span><div class=\"discuss_message_content "
      "js_comment_content\">";
  conved_str += *content;
  conved_str += "</div></div>";
  const auto reply_new = comment.find("reply_new");
  // Replies are optional: without a usable reply_list the comment is still written and its list
  // item closed below. A malformed reply drops only itself, not the comment or its other replies.
  if (reply_new != comment.end() && reply_new->is_object()) {
    const auto reply_list = reply_new->find("reply_list");
    if (reply_list != reply_new->end() && reply_list->is_array()) {
      for (const json& reply : *reply_list) AppendReply(reply, conved_str);
    }
  }
  conved_str += "</li>";
}

// The members the rendering reads; a comment response carries some twenty
// more per comment, which are not worth building a tree for.
bool RenderedMember(std::size_t depth, std::string_view key) {
  // Arrays count as levels too. The response's own members are at depth 1, the elements of
  // elected_comment at 2, a comment's members at 3, reply_new's at 4, the elements of reply_list
  // at 5 and a reply's members at 6. That is why 2 and 5 have no names to list here.
  switch (depth) {
    case 1: return key == "elected_comment";
    case 3: return key == "logo_url" || key == "nick_name" || key == "content" || key == "reply_new";
    case 4: return key == "reply_list";
    case 6: return key == "nick_name" || key == "content";
    default: return false;
  }
}

}  // namespace

std::string Cmt_conv(std::string_view cmt_byte) {
  const json document = ReadFirstJsonValue(cmt_byte, RenderedMember);
  std::string conved_str;
  conved_str += "<div class=\"discuss_container\" id=\"js_cmt_main\" style=\"display: block;\">";
  conved_str += "<div class=\"mod_title_context\"><strong class=\"mod_title\">精选留言</strong></div>";
  conved_str += "<div class=\"discuss_list_wrp\">";
  conved_str += "<ul class=\"discuss_list\" id=\"js_cmt_list\">";
  if (document.is_object()) {
    const auto elected = document.find("elected_comment");
    if (elected != document.end() && elected->is_array()) {
      for (const json& comment : *elected) AppendComment(comment, conved_str);
    }
  }
  conved_str += "</ul></div></div>";
  return conved_str;
}

}  // namespace work
