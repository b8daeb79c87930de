/*
 * Builds an article page and a comment response as text in memory, making its random-looking
 * choices with a fixed-seed generator. The page grows front to back in one string: a fixed head, a
 * random article body, the fixed markup that closes it, random script and style blocks, newline
 * padding, and a last script holding the comment id. The helpers append to the string they are
 * given and draw from the caller's generator, so the order of calls and draws is part of the
 * result. The article's identifiers are written out in several places, which have to agree.
 */
#include "sample_page.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace bench {

namespace {

// A small fixed-seed generator: the same page on every run and machine.
class Lcg {
 public:
  // Steps the state modulo 2^64 (unsigned overflow wraps) and returns its top 31 bits, so results
  // stay below 2^31. The low bits of such a generator repeat after short periods, bit 0 merely
  // alternating, so they are dropped.
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // A value from 0 to n - 1. n must not be zero, as it is the divisor.
  std::size_t Below(std::size_t n) { return Next() % n; }

 private:
  // Every Lcg starts here, so two generators give the same sequence. Another seed changes all
  // generated text.
  std::uint64_t state_ = 0x746f6c76616e65ULL;
};

// Also spelled out in kHead, Tail and ArticleUrl, which cannot pick up a change made here.
constexpr std::string_view kBiz = "MzA5NzAxNjkxMw==";
constexpr std::string_view kMid = "2650000016";
// Links the two outputs: Tail writes it as the page's comment id, and MakeCommentResponse starts
// each content_id with it.
constexpr std::string_view kCommentId = "265000001600001001";

// sizeof counts the terminating NUL of the alphabet, so 1 is taken off: 62 characters can be drawn
// and a NUL never lands in the page.
void AppendHash(Lcg& rng, std::size_t length, std::string& out) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t i = 0; i < length; ++i) out.push_back(kAlphabet[rng.Below(sizeof kAlphabet - 1)]);
}

// Used both as HTML in the article and inside JSON strings in the comment response, where they are
// not escaped. A phrase must therefore hold no double quote, backslash or line break. The entities
// give the page's "&amp;" count part of its hits.
const std::string_view kPhrases[] = {
    "清晨的山谷里雾气还没散，鸟叫声一阵接一阵。",
    "我们沿着溪水往上走，柴米油盐 &amp; 诗和远方，都在这条小路上。",
    "老街的石板路被雨水洗得发亮，两旁的铺子陆续开了门。",
    "他说：&ldquo;慢一点走，风景才看得清。&rdquo;",
    "读书笔记：第三章讲的是节气与物候，&nbsp;春分之后，燕子归来。",
    "厨房里飘出米饭的香味，窗外是一片刚插完秧的水田。",
    "摄影课堂 | 光线 &amp; 构图 &amp; 耐心，缺一不可。",
    "谢谢你读到这里，下周再见。",
    "河流与桥：这座石拱桥已经有三百多年的历史了。",
    "植物图鉴：蒲公英、车前草、狗尾巴草 &mdash; 路边最常见的三种。",
};

void AppendParagraph(Lcg& rng, std::string& out) {
  // Roughly one section in three carries the no-select style, as editor output does.
  if (rng.Below(3) == 0) {
    // "user-select" occurs twice in this style, once inside the -webkit- name, so each such
    // section adds two to a count of that text.
    out += "<section style=\"margin: 0px 8px 24px;-webkit-user-select: none; user-select: none;"
           "line-height: 1.75em;\">";
  } else {
    out += "<section style=\"margin: 0px 8px 24px;line-height: 1.75em;letter-spacing: 0.5px;\">";
  }
  out += "<p style=\"text-align: justify;\"><span style=\"font-size: 15px;color: rgb(62, 62, 62);\">";
  // Two to five phrases; the same one may come up more than once.
  const std::size_t sentences = 2 + rng.Below(4);
  for (std::size_t i = 0; i < sentences; ++i) out += kPhrases[rng.Below(std::size(kPhrases))];
  out += "</span></p></section>\n";
}

// The address goes into data-src and there is no src attribute, as in a page that loads its images
// lazily. Each image brings four "&amp;" in its query.
void AppendImage(Lcg& rng, std::string& out) {
  static constexpr std::string_view kFormats[] = {"jpeg", "png", "gif"};
  const std::string_view format = kFormats[rng.Below(3)];
  out += "<p style=\"text-align: center;\"><img class=\"rich_pages wxw-img\" data-ratio=\"0.6666667\" "
         "data-s=\"300,640\" data-src=\"";
  // Older articles still carry http image addresses.
  out += rng.Below(4) == 0 ? "http" : "https";
  out += "://mmbiz.qpic.cn/mmbiz_";
  // The path says "jpg" where the query and data-type say "jpeg": a jpeg gives
  // "mmbiz_jpg/…?wx_fmt=jpeg", while png and gif read the same in both places.
  out += format == "jpeg" ? "jpg" : format;
  out += '/';
  AppendHash(rng, 64, out);
  out += "/640?wx_fmt=";
  out += format;
  out += "&amp;from=appmsg&amp;tp=webp&amp;wxfrom=5&amp;wx_lazy=1\" data-type=\"";
  out += format;
  out += "\" data-w=\"1080\" style=\"width: 100%;height: auto !important;\" /></p>\n";
}

void AppendLink(Lcg& rng, std::string& out) {
  out += "<p style=\"text-align: left;\"><a href=\"https://mp.weixin.qq.com/s?__biz=";
  out += kBiz;
  out += "&amp;mid=";
  // Gives ten digits, from 2650000000 to 2650099999, so the length of a link does not depend on
  // the draw.
  out += std::to_string(2650000000u + rng.Below(100000));
  out += "&amp;idx=1&amp;sn=";
  AppendHash(rng, 32, out);
  out += "&amp;chksm=";
  AppendHash(rng, 76, out);
  out += "&amp;scene=21#wechat_redirect\" target=\"_blank\" data-linktype=\"2\">往期回顾 &amp; 更多文章</a></p>\n";
}

// Pieces of minified script and style of the kind the platform inlines.
const std::string_view kScriptPieces[] = {
    "function(e,t,n){\"use strict\";var o=n(12),r=n(7),i=o.getQuery(location.href),a=i.__biz||\"\";"
    "e.exports={init:function(){r.on(\"click\",\".js_jump\",function(e){e.preventDefault()})}}}",
    "var u=document.querySelectorAll(\"img[data-src]\");for(var k=0;k<u.length;k++){var s=u[k].getAttribute("
    "\"data-src\");s&&u[k].setAttribute(\"src\",s.replace(/^http:/,\"https:\"))}",
    "t.template='<div class=\"weui-dialog\"><div class=\"weui-dialog__hd\"><strong class=\"weui-dialog__title\">'"
    "+e.title+'</strong></div><a href=\"/mp/report?action=show&amp;scene=1&amp;__biz='+e.biz+'\">投诉</a></div>';",
    "n.ajax({url:\"/mp/getappmsgext?f=json&mock=&uin=\"+c.uin+\"&key=\"+c.key+\"&pass_ticket=\"+c.pass_ticket"
    "+\"&wxtoken=777&devicetype=\"+c.devicetype+\"&clientversion=\"+c.clientversion,type:\"POST\",async:!0,"
    "success:function(e){try{e=JSON.parse(e)}catch(t){e={}}l(e)},error:function(){l({})}});",
    "if(\"undefined\"!=typeof window.__second_open__&&window.__second_open__){var p=document.getElementById("
    "\"js_content\");p&&(p.style.visibility=\"visible\",p.style.opacity=1)}",
    "o.prototype.lazyLoad=function(){var e=this,t=window.innerHeight||document.documentElement.clientHeight;"
    "e.images.forEach(function(n){n.getBoundingClientRect().top<2*t&&!n.loaded&&(n.src=n.dataset.src,n.loaded=!0)})}",
    "a.html=function(e){return String(e).replace(/&amp;/g,\"&\").replace(/&lt;/g,\"<\").replace(/&gt;/g,\">\")"
    ".replace(/&quot;/g,'\"').replace(/&#39;/g,\"'\")};",
    "var c={\"font-size\":\"15px\",\"line-height\":\"1.75em\",\"text-align\":\"justify\",\"max-width\":\"100%\","
    "\"box-sizing\":\"border-box\",\"word-wrap\":\"break-word\"};",
};

// The first piece holds "user-select" three times, so hits for that text also turn up outside the
// article body.
const std::string_view kStylePieces[] = {
    ".rich_media_tool{-webkit-user-select:none;-moz-user-select:none;user-select:none;overflow:hidden}",
    ".weui-flex{display:-webkit-box;display:-webkit-flex;display:flex}"
    ".js_wx_tap_highlight{-webkit-tap-highlight-color:rgba(0,0,0,0)}",
    ".discuss_item .discuss_message_content{font-size:15px;line-height:1.6;word-wrap:break-word;"
    "-webkit-hyphens:auto;-ms-hyphens:auto;hyphens:auto}",
    ".rich_media_meta_list{margin-bottom:22px;line-height:20px;font-size:0;word-wrap:break-word;"
    "word-break:break-all}.rich_media_meta{display:inline-block;vertical-align:middle;margin:0 10px 10px 0}",
    "@media screen and (min-width:1024px){.rich_media_area_primary_inner{max-width:677px;margin-left:auto;"
    "margin-right:auto}}",
};

// Appends one block of about `budget` bytes, a style block one time in eight and a script
// otherwise. Pieces are never cut, so the block can run past the budget by part of a piece and the
// closing tag; MakeArticlePage leaves room for that.
void AppendScriptBlock(Lcg& rng, std::size_t budget, std::string& out) {
  const std::size_t end = out.size() + budget;
  if (rng.Below(8) == 0) {
    out += "<style>";
    while (out.size() < end) out += kStylePieces[rng.Below(std::size(kStylePieces))];
    out += "</style>\n";
    return;
  }
  out += "<script nonce=\"1182358399\" type=\"text/javascript\">!function(e){var t={};";
  // Numbers the pieces so that each is assigned to its own entry: t[0]=…;t[1]=…;
  std::size_t n = 0;
  while (out.size() < end) {
    out += "t[";
    out += std::to_string(n++);
    out += "]=";
    out += kScriptPieces[rng.Below(std::size(kScriptPieces))];
    out += ';';
  }
  out += "}(window);</script>\n";
}

// Everything up to and including the opening tag of js_content. The elements left open here are
// closed by AfterContent, so the two must be changed together. The og:title element has to stay on
// one line, because the benchmark's title expression uses "." and that does not match a line
// break.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html class="">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<meta http-equiv="X-UA-Compatible" content="IE=edge">
<meta name="viewport" content="width=device-width,initial-scale=1.0,maximum-scale=1.0,user-scalable=0,viewport-fit=cover">
<link rel="shortcut icon" type="image/x-icon" href="//res.wx.qq.com/a/wx_fed/assets/res/NTI4MWU5.ico">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="format-detection" content="telephone=no">
<meta name="description" content="清晨的山谷里雾气还没散" />
<meta name="author" content="小记编辑部" />
<meta property="og:title" content="第12篇：山间小路（1）" />
<meta property="og:url" content="http://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&amp;mid=2650000016&amp;idx=1&amp;sn=5e2a9c7b41d3a0f9e8d7c6b5a4f3e2d1&amp;chksm=0#rd" />
<meta property="og:image" content="http://mmbiz.qpic.cn/mmbiz_jpg/Q29WZXJJbWFnZUhhc2g/0?wx_fmt=jpeg" />
<meta property="og:site_name" content="微信公众平台" />
<meta property="og:type" content="article" />
<meta property="twitter:card" content="summary" />
<meta property="twitter:title" content="第12篇：山间小路（1）" />
<meta property="twitter:creator" content="山间小记" />
<meta property="twitter:site" content="微信公众平台" />
<meta property="twitter:description" content="清晨的山谷里雾气还没散" />
<title>第12篇：山间小路（1）</title>
<style>.rich_media_content{-webkit-user-select:none;-moz-user-select:none;user-select:none;overflow:hidden;color:#333;font-size:17px;word-wrap:break-word;text-align:justify}</style>
<link rel="stylesheet" href="//res.wx.qq.com/mmbizwap/zh_CN/htmledition/style/page/appmsg_new/combo47874b.css">
</head>
<body id="activity-detail" class="zh_CN wx_wap_page mm_appmsg comment_feature discuss_tab appmsg_skin_default">
<script nonce="1182358399" type="text/javascript">
    var biz = "MzA5NzAxNjkxMw=="||"";
    var sn = "5e2a9c7b41d3a0f9e8d7c6b5a4f3e2d1" || ""|| "";
    var mid = "2650000016" || ""|| "";
    var idx = "1" || "" || "";
    window.appmsg_token = "1093_0UJ6eG%2B8hxxwPpyDs08GIIv26v8QCtLvA_fSEw~~";
</script>
<div id="js_article" class="rich_media">
    <div class="rich_media_inner">
        <div id="page-content" class="rich_media_area_primary">
          <div class="rich_media_area_primary_inner">
            <div id="img-content" class="rich_media_wrp">
                <h1 class="rich_media_title " id="activity-name">第12篇：山间小路（1）</h1>
                <div id="meta_content" class="rich_media_meta_list">
                    <span class="rich_media_meta rich_media_meta_text">小记编辑部</span>
                    <span class="rich_media_meta rich_media_meta_nickname" id="profileBt">
                      <a href="javascript:void(0);" id="js_name">山间小记</a>
                    </span>
                    <em id="publish_time" class="rich_media_meta rich_media_meta_text"></em>
                </div>
                <div class="rich_media_content " id="js_content" style="visibility: hidden;">
)";

// The part after the article. The older form has the reward element, the
// like toast and the date script; today's has none of them.
std::string AfterContent(bool today) {
  // Closes js_content, which kHead left open. The next closing tag ends img-content, so the older
  // form's reward element sits inside img-content but after the article text.
  std::string after = R"(                </div>
)";
  if (!today) {
    after += R"(                <div class="reward_area tc reward_area_primary" id="js_reward_area" style="display:none;">
                    <p class="reward_tips js_reward_wording">喜欢作者</p>
                    <div class="pay__gift" id="js_pay_gift"><span class="pay__gift-title">赞赏</span></div>
                </div>
)";
  }
  after += R"(            </div>
)";
  if (!today) {
    after += R"(<div id="js_like_toast" style="display: none;">
  <div class="weui-mask_transparent"></div>
  <div class="weui-toast"><p class="weui-toast__content" id="js_toast_msg">已发送</p></div>
</div>
)";
  }
  after += R"(<div class="rich_media_area_extra"><div class="discuss_container" id="js_cmt_area" style="display:none"></div></div>
          </div>
        </div>
    </div>
</div>
<script nonce="1182358399" type="text/javascript">
)";
  if (today) {
    after += R"(    var create_time = "1767139200" * 1;
    var publish_time = "2025-12-31" || "";
)";
  } else {
    // The second line is what the benchmark's date expression matches, with n as the captured
    // time, so t, n and i must stay together on one line in this order. n is the same number as
    // create_time in today's form.
    after += R"(!function(e){
var t="1767142800",n="1767139200",i="2025-12-31";
e(t,n,i,document.getElementById("publish_time"));
}(function(e,t,n,s){
var i="",o=86400,f=new Date(1e3*e),r=1*t,l=n||"";
f.setHours(0),f.setMinutes(0),f.setSeconds(0);
s&&(s.innerText=i||l);
});
)";
  }
  after += "</script>\n";
  return after;
}

// The last script, which names the comment id: today's form quotes it with
// '…', the older one with "…" and gives it twice.
std::string Tail(bool today) {
  const char quote = today ? '\'' : '"';
  std::string tail = R"(<script nonce="1182358399" type="text/javascript">
    var appuin = "MzA5NzAxNjkxMw=="||"";
    var appmsg_token   = "1093_0UJ6eG%2B8hxxwPpyDs08GIIv26v8QCtLvA_fSEw~~";
    var appmsgid = '' || '2650000016'|| "";
    var comment_id = )";
  // Today's form comes out as '265000001600001001' * 1, the older one as "265000001600001001" ||
  // "265000001600001001" * 1.
  tail.append(1, quote).append(kCommentId);
  // The inner quotes are fixed double quotes, which fits because only the older form, whose
  // `quote` is also a double quote, gets here.
  if (!today) tail.append("\" || \"").append(kCommentId);
  tail.append(1, quote);
  tail += R"( * 1;
    var comment_enabled = "1" * 1;
</script>
</body>
</html>
)";
  return tail;
}

}  // namespace

std::string MakeArticlePage(std::size_t size, PageForm form) {
  // Smaller requests are raised to 64 KB. The sizes below are unsigned, so a page too small for
  // its fixed parts would make the subtractions wrap to huge values.
  if (size < 65536) size = 65536;
  const bool today = form == PageForm::kToday;
  Lcg rng;
  // Built first because its length decides where the scripts and the padding must end.
  const std::string tail = Tail(today);

  std::string page;
  // The finished page is no longer than `size`, so the string is not reallocated while it grows.
  page.reserve(size + 4096);
  page += kHead;
  // The article itself: about two fifths of the page, one image per ~2.2 KB
  // of it (some 450 at 2.5 MB) and a link now and then.
  const std::size_t body_end = size * 2 / 5;
  // The limit counts the head already in the page. For 2500000 bytes the loop runs until the page
  // reaches 1000000, and the last round may go a little beyond.
  while (page.size() < body_end) {
    AppendParagraph(rng, page);
    // The draw is made whether or not an image follows. Adding, dropping or reordering a draw
    // changes everything generated after it.
    if (rng.Below(4) == 0) AppendImage(rng, page);
    if (rng.Below(12) == 0) AppendLink(rng, page);
  }
  page += AfterContent(today);
  // The rest: inline scripts and styles in blocks of 4 to 60 KB.
  const std::size_t scripts_end = size - tail.size() - 1024;
  // Going on only while more than 4096 bytes are left keeps `room - 2048` below from wrapping, and
  // keeps the last block from being tiny.
  while (page.size() + 4096 < scripts_end) {
    const std::size_t room = scripts_end - page.size();
    // A block wants 4096 to 61439 bytes but stops 2048 short of the room left, which takes up the
    // overrun of AppendScriptBlock. With 10000 bytes of room the budget is at most 7952.
    const std::size_t block = std::min<std::size_t>(room - 2048, 4096 + rng.Below(56 * 1024));
    AppendScriptBlock(rng, block, page);
  }
  // Fills the gap so that page and tail together come to exactly `size`. The loop stops at most
  // 4096 bytes before scripts_end, which itself lies 1024 before the tail, so at most 5120
  // newlines are added.
  page.append(size - tail.size() - page.size(), '\n');
  page += tail;
  return page;
}

// Writes the JSON by hand, with its own generator, so the text depends only on `comments`. Commas
// go before every element but the first, which leaves a valid empty array for 0.
std::string MakeCommentResponse(int comments) {
  Lcg rng;
  std::string out = "{\"base_resp\":{\"ret\":0,\"errmsg\":\"ok\",\"wxtoken\":777},\"elected_comment\":[";
  for (int c = 0; c < comments; ++c) {
    if (c > 0) out += ',';
    // Ids and reader names count from 1, while c counts from 0.
    const std::string n = std::to_string(c + 1);
    out += "{\"id\":" + n + ",\"my_id\":" + n + ",\"nick_name\":\"读者" + n + "\",\"logo_url\":\"http://wx.qlogo.cn/mmopen/";
    AppendHash(rng, 80, out);
    out += "/132\",\"content\":\"";
    const std::size_t sentences = 1 + rng.Below(3);
    for (std::size_t i = 0; i < sentences; ++i) out += kPhrases[rng.Below(std::size(kPhrases))];
    out += " \\u0026 写得真好\\n谢谢\",\"create_time\":" + std::to_string(1767139800 + c * 60) +
           ",\"content_id\":\"" + std::string(kCommentId) + n + "\",\"like_id\":" + std::to_string(10001 + c) +
           ",\"like_num\":" + std::to_string(5 * (comments - c)) +
           ",\"like_status\":0,\"is_from_friend\":0,\"reply\":{\"reply_list\":[]},\"is_from_me\":0,\"is_top\":0,"
           "\"reply_new\":{\"reply_list\":[";
    // Comments with c = 0, 3, 6 and so on get replies, so 100 comments carry 34 × 2 = 68.
    const int replies = c % 3 == 0 ? 2 : 0;
    for (int r = 0; r < replies; ++r) {
      if (r > 0) out += ',';
      // The first reply has an empty nick_name and the second the commenter's own, so a reader of
      // the response meets both cases. Both are dated 30 seconds after their comment.
      out += "{\"content\":\"谢谢你的留言，" + std::string(kPhrases[rng.Below(std::size(kPhrases))]) +
             "\",\"uin\":" + std::to_string(1000000 + r) + ",\"create_time\":" + std::to_string(1767139830 + c * 60) +
             ",\"reply_id\":" + std::to_string(r + 1) + ",\"to_uin\":" + std::to_string(2000000 + c) +
             ",\"reply_like_num\":" + std::to_string(r) + ",\"reply_is_elected\":1,\"nick_name\":\"" +
             (r == 0 ? "" : "读者" + n) + "\",\"is_from_friend\":0}";
    }
    out += "],\"max_reply_id\":" + std::to_string(replies) + ",\"reply_total_cnt\":" + std::to_string(replies) +
           "},\"identity_type\":0,\"identity_name\":\"\",\"is_elected\":1,\"country\":\"\",\"province\":\"\",\"city\":\"\"}";
  }
  out += "],\"elected_comment_total_cnt\":" + std::to_string(comments) +
         ",\"enabled\":1,\"friend_comment\":[],\"is_fans\":1,\"nick_name\":\"访客\",\"only_fans_can_comment\":false,"
         "\"reply_flag\":1,\"max_top_count\":3}";
  return out;
}

// __biz, mid, idx and sn match those in kHead. The __biz value itself ends in "==", so an equals
// sign does not only separate names from values here.
std::string ArticleUrl() {
  return "https://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw==&mid=2650000016&idx=1"
         "&sn=5e2a9c7b41d3a0f9e8d7c6b5a4f3e2d1&chksm=bd7e1f3a8a09962c4f6b2e1d7c5a3b9e0f8d6c4b2a0e9f7d5c3b1a8e6d4c2b0a9f7e"
         "&scene=27#wechat_redirect";
}

// Counts matches that do not overlap, as each search starts behind the last hit: "aa" is found
// once in "aaa". The pattern must not be empty, or the position would never move on and the loop
// would not end.
std::size_t CountOf(const std::string& text, const std::string& pattern) {
  std::size_t count = 0;
  for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + pattern.size())) {
    ++count;
  }
  return count;
}

}  // namespace bench
