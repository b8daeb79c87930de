/*
 * Checks how a JSON comment response becomes the HTML block of a saved article, and how the
 * response itself is classed. Expected blocks are put together from small string builders and
 * compared whole, so a changed space or attribute fails a case. CommentsHtml gives a block even
 * for a body it cannot read, while RenderComments first judges the body and leaves the HTML empty
 * on a refusal. The last tests cover the stored names of the states, which states allow another
 * try, and the place in a page where the block goes.
 */
#include "article/comments.h"

#include <gtest/gtest.h>

#include <string>

namespace work {
namespace {

// The frame up to the open list. A response without usable comments yields exactly this followed
// by kClose, so the title shows even over an empty list.
const std::string kOpen =
    "<div class=\"discuss_container\" id=\"js_cmt_main\" style=\"display: block;\">"
    "<div class=\"mod_title_context\"><strong class=\"mod_title\">精选留言</strong></div>"
    "<div class=\"discuss_list_wrp\"><ul class=\"discuss_list\" id=\"js_cmt_list\">";
// Closes, in this order, the list, its wrapper and the outer container that kOpen leaves open.
const std::string kClose = "</ul></div></div>";

// `top` follows the name, `extra` the text (before the replies).
std::string Comment(const std::string& logo, const std::string& name, const std::string& content,
                    const std::string& replies, const std::string& top = "", const std::string& extra = "") {
  // Everything is pasted in unchanged, so a case passes each text as it must stand in the page,
  // with an avatar address already escaped. The replies go inside the comment's own list item,
  // after its date and likes.
  return "<li class=\"js_comment_item discuss_item\"><div class=\"discuss_item_hd\"><div class=\"user_info\">"
         "<div class=\"nickname_wrp\"><img class=\"avatar\" src=\"" +
         logo + "\" alt=\"\"><strong class=\"nickname\">" + name + "</strong>" + top +
         "</div></div></div><div class=\"discuss_message\"><span class=\"discuss_status\"></span>"
         "<div class=\"discuss_message_content js_comment_content\">" +
         content + "</div></div>" + extra + replies + "</li>";
}

// A reply has no avatar, and its name stands in a div where a comment uses a strong element. An
// empty name is not replaced here: cases for a nameless reply pass 作者 themselves, the name the
// renderer is expected to fill in.
std::string Reply(const std::string& name, const std::string& content, const std::string& extra = "") {
  return "<div class=\"reply_result js_reply_item \"><div class=\"discuss_item_hd\"><div class=\"user_info "
         "author_info\"><div class=\"nickname_wrp\"><div class=\"nickname\">" +
         name +
         "</div></div></div></div><div class=\"discuss_message\"><div class=\"discuss_message_content "
         "js_reply_content\">" +
         content + "</div></div>" + extra + "</div>";
}

const std::string kTop = "<span class=\"discuss_top\">置顶</span>";

// The line under a text: its date ("" for none) and like count ("" for none).
std::string Extra(const std::string& date, const std::string& likes) {
  // With both arguments empty this would still return an empty div. The renderer is expected to
  // write no such line when it has neither value, so those cases pass no Extra at all.
  std::string extra = "<div class=\"discuss_extra\">";
  if (!date.empty()) extra += "<span class=\"discuss_time\">" + date + "</span>";
  if (!likes.empty()) extra += "<span class=\"discuss_like\">" + likes + "</span>";
  return extra + "</div>";
}

// One response body with the exact block it must give; `what` labels the case when it fails.
struct Case {
  const char* what;
  std::string body;
  std::string expected;
};

TEST(CommentsHtmlTest, RendersPiecesInOrder) {
  const Case cases[] = {
      {"empty array", R"({"elected_comment":[]})", kOpen + kClose},
      {"absent", R"({"base_resp":{"ret":0}})", kOpen + kClose},
      {"null", R"({"elected_comment":null})", kOpen + kClose},
      {"top level array", R"([{"elected_comment":[]}])", kOpen + kClose},
      {"not json", "<html>error</html>", kOpen + kClose},
      {"empty body", "", kOpen + kClose},
      {"one comment, empty reply list",
       R"({"elected_comment":[{"logo_url":"L","nick_name":"N","content":"C","reply_new":{"reply_list":[]}}]})",
       kOpen + Comment("L", "N", "C", "") + kClose},
      {"author reply and named reply",
       R"({"elected_comment":[{"logo_url":"L","nick_name":"N","content":"C","reply_new":{"reply_list":[
           {"nick_name":"","content":"R1"},{"nick_name":"小明","content":"R2"}]}}]})",
       kOpen + Comment("L", "N", "C", Reply("作者", "R1") + Reply("小明", "R2")) + kClose},
      {"two comments, replies of the second in order",
       R"({"elected_comment":[
           {"logo_url":"L1","nick_name":"甲","content":"一","reply_new":{"reply_list":[]}},
           {"logo_url":"L2","nick_name":"乙","content":"二","reply_new":{"reply_list":[
             {"nick_name":"","content":"a"},{"nick_name":"丙","content":"b"}]}}]})",
       kOpen + Comment("L1", "甲", "一", "") + Comment("L2", "乙", "二", Reply("作者", "a") + Reply("丙", "b")) +
           kClose},
      {"texts unescaped",
       R"({"elected_comment":[{"logo_url":"L","nick_name":"<b>","content":"a<br/>b \u0026 c < d &amp;",
           "reply_new":{"reply_list":[]}}]})",
       kOpen + Comment("L", "<b>", "a<br/>b & c < d &amp;", "") + kClose},
      {"malformed comments and replies are left out",
       R"({"elected_comment":[7, {"logo_url":"L","nick_name":3,"content":"C"},
           {"logo_url":"L","nick_name":"N","content":"C","reply_new":{"reply_list":[
             "x", {"nick_name":"a"}, {"nick_name":"","content":"ok"}]}},
           {"logo_url":"L","nick_name":"M","content":"D","reply_new":{}},
           {"logo_url":"L","nick_name":"O","content":"E"}]})",
       kOpen + Comment("L", "N", "C", Reply("作者", "ok")) + Comment("L", "M", "D", "") +
           Comment("L", "O", "E", "") + kClose},
      {"older replies under reply, items without a name",
       R"({"elected_comment":[{"logo_url":"L","nick_name":"N","content":"C","reply":{"reply_list":[
           {"content":"R1","create_time":1510000000},{"content":"R2"}]}}]})",
       kOpen + Comment("L", "N", "C", Reply("作者", "R1", Extra("2017年11月7日", "")) + Reply("作者", "R2")) +
           kClose},
      {"reply_new wins over an empty older reply list",
       R"({"elected_comment":[{"logo_url":"L","nick_name":"N","content":"C","reply":{"reply_list":[]},
           "reply_new":{"reply_list":[{"nick_name":"乙","to_nick_name":"N","is_from":2,"content":"R"}]}}]})",
       kOpen + Comment("L", "N", "C", Reply("乙", "R")) + kClose},
      {"a quote in the avatar address cannot end its attribute",
       R"j({"elected_comment":[{"logo_url":"http://x/a\" onerror=\"alert(1)","nick_name":"N","content":"C"}]})j",
       kOpen + Comment("http://x/a&quot; onerror=&quot;alert(1)", "N", "C", "") + kClose},
  };
  for (const Case& c : cases) EXPECT_EQ(CommentsHtml(c.body), c.expected) << c.what;
}

// 1714494600 is 2024-04-30 16:30 UTC, already 1 May in China;
// 1510000000 is 2017-11-06 20:26 UTC, 7 Nov in China.
TEST(CommentsHtmlTest, ShowsLikesTimeAndTopWhereTheResponseGivesThem) {
  // Adds fields to an otherwise fixed comment. They must begin with a comma, or be empty, because
  // they follow the content value directly; the tail closes the comment, the array and the
  // response.
  const auto one = [](const std::string& fields) {
    return R"({"elected_comment":[{"logo_url":"L","nick_name":"N","content":"C")" + fields + "}]}";
  };
  // Dates are taken at UTC+8 and written without leading zeros: 16:30 UTC on 30 April becomes
  // 00:30 on 1 May, shown as 2024年5月1日. A number in quotes counts like a plain one, while zero,
  // null and "many" count as absent. For replies, R1 takes its likes from reply_like_num, R2 from
  // like_num, and R3 with 0 gets no line.
  const Case cases[] = {
      {"none of them", one(""), kOpen + Comment("L", "N", "C", "") + kClose},
      {"likes only", one(R"(,"like_num":12)"), kOpen + Comment("L", "N", "C", "", "", Extra("", "12")) + kClose},
      {"time only, China's date", one(R"(,"create_time":1714494600)"),
       kOpen + Comment("L", "N", "C", "", "", Extra("2024年5月1日", "")) + kClose},
      {"both", one(R"(,"like_num":3,"create_time":1510000000)"),
       kOpen + Comment("L", "N", "C", "", "", Extra("2017年11月7日", "3")) + kClose},
      {"numbers as strings", one(R"(,"like_num":"7","create_time":"1714494600")"),
       kOpen + Comment("L", "N", "C", "", "", Extra("2024年5月1日", "7")) + kClose},
      {"no likes and no time are not shown", one(R"(,"like_num":0,"create_time":0)"),
       kOpen + Comment("L", "N", "C", "") + kClose},
      {"values of no number are not shown", one(R"(,"like_num":"many","create_time":null,"is_top":"yes")"),
       kOpen + Comment("L", "N", "C", "") + kClose},
      {"top comment", one(R"(,"is_top":1)"), kOpen + Comment("L", "N", "C", "", kTop) + kClose},
      {"top as a boolean", one(R"(,"is_top":true)"), kOpen + Comment("L", "N", "C", "", kTop) + kClose},
      {"not top", one(R"(,"is_top":0)"), kOpen + Comment("L", "N", "C", "") + kClose},
      {"replies: reply_like_num, like_num, time, none",
       one(R"(,"like_num":9,"reply_new":{"reply_list":[
           {"nick_name":"","content":"R1","reply_like_num":2,"create_time":1714494600},
           {"nick_name":"乙","content":"R2","like_num":4},
           {"nick_name":"丙","content":"R3","reply_like_num":0}]})"),
       kOpen +
           Comment("L", "N", "C",
                   Reply("作者", "R1", Extra("2024年5月1日", "2")) + Reply("乙", "R2", Extra("", "4")) +
                       Reply("丙", "R3"),
                   "", Extra("", "9")) +
           kClose},
  };
  for (const Case& c : cases) EXPECT_EQ(CommentsHtml(c.body), c.expected) << c.what;
}

// In UTF-8 kOpen takes 228 bytes, 12 of them for the four characters of the title, and kClose 17.
// The fixed number also catches an edit made to the renderer and to these constants alike.
TEST(CommentsHtmlTest, EmptyFrameIs245Bytes) { EXPECT_EQ(CommentsHtml("{}").size(), 245u); }

// For a refusal, reason_holds is a piece of text the reason must contain; accepted bodies leave it
// empty and it is not looked at.
struct OutcomeCase {
  const char* body;
  bool ok;
  const char* reason_holds;  // for a refusal
};

TEST(RenderCommentsTest, AnErrorResponseIsNoEmptyBlock) {
  // A nonzero ret refuses the body whether it stands in base_resp or at the top level, and so does
  // text that is not JSON. The array [1,2] passes: it parses and carries no error code. Without an
  // errmsg the reason falls back on the number, as in ret=-2.
  const OutcomeCase cases[] = {
      {R"({"base_resp":{"ret":0,"errmsg":"ok"},"elected_comment":[]})", true, ""},
      {R"({"base_resp":{"ret":0},"elected_comment":[]})", true, ""},
      {R"({"elected_comment":[],"continue_flag":0})", true, ""},
      {R"([1,2])", true, ""},
      {R"({"base_resp":{"ret":-3,"errmsg":"no session","cookie_count":0}})", false, "no session"},
      {R"({"base_resp":{"ret":-2}})", false, "ret=-2"},
      {R"({"ret":-3,"errmsg":"no session"})", false, "登录信息"},
      {"<html><body>系统错误</body></html>", false, "无法解析"},
      {"", false, "无法解析"},
  };
  for (const OutcomeCase& c : cases) {
    const RenderedComments rendered = RenderComments(c.body);
    // Each refusal here has the same kind, so what went wrong can be told apart by the reason
    // alone.
    EXPECT_EQ(rendered.result.kind, c.ok ? Status::Kind::kOk : Status::Kind::kUnreadable) << c.body;
    if (c.ok) {
      EXPECT_EQ(rendered.html, CommentsHtml(c.body)) << c.body;
    } else {
      // Empty HTML keeps a refusal distinct from an article without comments, whose block is the
      // bare frame.
      EXPECT_TRUE(rendered.html.empty()) << c.body;
      EXPECT_NE(rendered.result.reason.find(c.reason_holds), std::string::npos) << c.body << " → " << rendered.result.reason;
    }
  }
}

TEST(RenderCommentsTest, TellsWhatBecameOfTheComments) {
  // ret -3 and the page asking to open the link in WeChat both mean an expired session; ret -2 and
  // any other page here mean a plain failure. The count is of comments rendered, not received:
  // three items with one lacking nick_name give 2.
  const struct {
    const char* why;
    std::string body;
    CommentsState state;
    std::size_t count;
    bool ok;
  } cases[] = {
      {"two elected, one left out for lacking its name",
       R"({"base_resp":{"ret":0},"elected_comment":[{"logo_url":"a","nick_name":"甲","content":"一"},)"
       R"({"logo_url":"b","nick_name":"乙","content":"二"},{"logo_url":"c","content":"三"}]})",
       CommentsState::kSaved, 2, true},
      {"none elected", R"({"base_resp":{"ret":0},"elected_comment":[]})", CommentsState::kNoneElected, 0, true},
      {"no array at all", R"({"base_resp":{"ret":0}})", CommentsState::kNoneElected, 0, true},
      {"the expired session's JSON", R"({"base_resp":{"ret":-3,"errmsg":"no session"},"ret":-3})",
       CommentsState::kExpired, 0, false},
      {"the page the endpoint answers a refused session with",
       "<html><head><title>失效的验证页面</title></head><body><p>请在微信客户端打开链接</p></body></html>",
       CommentsState::kExpired, 0, false},
      {"another refusal", R"({"base_resp":{"ret":-2,"errmsg":"system error"}})", CommentsState::kFailed, 0, false},
      {"an error page", "<html><body>系统繁忙</body></html>", CommentsState::kFailed, 0, false},
  };
  for (const auto& c : cases) {
    const RenderedComments rendered = RenderComments(c.body);
    EXPECT_EQ(rendered.state, c.state) << c.why;
    EXPECT_EQ(rendered.count, c.count) << c.why;
    EXPECT_EQ(rendered.result.ok(), c.ok) << c.why;
    // The block is present exactly when the response was accepted, so an article with none elected
    // has a block and a count of 0.
    EXPECT_EQ(HasCommentBlock(rendered.html), c.ok) << c.why;
    // Counting the comments back out of the finished HTML must agree with the count from
    // rendering, which ties CommentsInBlock to the markup written.
    if (c.ok) EXPECT_EQ(CommentsInBlock(rendered.html), c.count) << c.why;
  }
}

TEST(CommentsStateTest, NamesReadBackAndOnlyAnswersThatCannotChangeAreFinal) {
  // kUnknown is left out because it is what unrecognised names read back as. The lists in this
  // test are written by hand, so a new state has to be added to them to be covered.
  for (const CommentsState state :
       {CommentsState::kSaved, CommentsState::kNoneElected, CommentsState::kClosed, CommentsState::kNoSession,
        CommentsState::kExpired, CommentsState::kLimited, CommentsState::kFailed}) {
    EXPECT_FALSE(CommentsStateName(state).empty());
    EXPECT_EQ(CommentsStateNamed(CommentsStateName(state)), state);
  }
  EXPECT_EQ(CommentsStateNamed(""), CommentsState::kUnknown);
  EXPECT_EQ(CommentsStateNamed("later"), CommentsState::kUnknown);
  for (const CommentsState state : {CommentsState::kSaved, CommentsState::kNoneElected, CommentsState::kClosed}) {
    EXPECT_FALSE(CommentsMayCome(state));
  }
  // kUnknown belongs here, so an article whose stored state is missing or unreadable stays open
  // for another try.
  for (const CommentsState state : {CommentsState::kUnknown, CommentsState::kNoSession, CommentsState::kExpired,
                                    CommentsState::kLimited, CommentsState::kFailed}) {
    EXPECT_TRUE(CommentsMayCome(state));
  }
}

TEST(SavedCommentsPlaceTest, IsWhereASaveWithCommentsPutsThem) {
  // Older pages have this element right after the article text, and the block must go directly
  // before it.
  const std::string toast = "<div id=\"js_like_toast\" style=\"display: none;\">";
  const std::string older = "<body><div id=\"js_content\">正文</div>" + toast + "</div></body>";
  EXPECT_EQ(SavedCommentsPlace(older), older.find(toast));
  // Without that element the place is just past the end of the js_content div, not at the end tag
  // of the paragraph inside it. The result is a byte offset into the page, hence the comparison
  // with find.
  const std::string today = "<body><div class=\"rich_media_content\" id=\"js_content\"><p>正文</p></div><div>尾</div></body>";
  EXPECT_EQ(SavedCommentsPlace(today), today.find("<div>尾"));
}

}  // namespace
}  // namespace work
