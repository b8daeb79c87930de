"""Response bodies of the stand-in platform, shaped like the real platform's pages.

Every builder is a pure function of the account and its arguments, so bodies are
deterministic. Big article pages come back as a list of byte parts whose padding
parts are shared between articles (a 200-article run of 2.5 MB pages must not
build 500 MB of fresh strings).

Article pages come in two forms: today's (2025 on: og:title, `var create_time`,
`var comment_id = '…' || '0'`, no like toast) and the older one ("2019": the
`var t=…,n=…,i=…` script, the like toast), plus today's share posts and notices.
"""

import html
import json
import re
import threading
import time


def fill(template, **values):
    """Replaces @@NAME@@ markers. Plain replace, because the pages are full of braces and $."""
    for k, v in values.items():
        template = template.replace("@@%s@@" % k, str(v))
    return template


def attr(text):
    """Escapes a text for a double-quoted attribute; '&' stays (titles may already hold &amp;)."""
    return text.replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")


def js_str(text):
    return text.replace("\\", "\\\\").replace("'", "\\x27").replace('"', "\\x22").replace("\n", "\\n")


_REFERENCE = re.compile(r"&(?:#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);")


def plain_text(text):
    """What a list title stands for: its HTML references (those ending in ';') decoded."""
    return _REFERENCE.sub(lambda m: html.unescape(m.group(0)), text)


def attr_escaped(text):
    """A title as today's pages put it in an attribute: the text it stands for, with
    & < > and " escaped (so `Tom &amp; Jerry` and `Tom & Jerry` both give `Tom &amp; Jerry`)."""
    return (plain_text(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


_JS_HEX = {"\\": "\\\\", "'": "\\x27", '"': "\\x22", "&": "\\x26", "<": "\\x3c", ">": "\\x3e",
           "\n": "\\x0a", "\r": "\\x0d"}


def js_hex(text):
    """A text as today's scripts quote it for JsDecode('…'): hex escapes for the risky characters."""
    return "".join(_JS_HEX.get(c, c) for c in text)


def compact_json(obj):
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":"))


def china_date(ts):
    """YYYY-MM-DD of a Unix time in China time (UTC+8), as the article script shows it."""
    return time.strftime("%Y-%m-%d", time.gmtime(int(ts) + 8 * 3600))


# ---------------------------------------------------------------- message list

def _item_fields(acct, art, url):
    return {"title": art["title"], "digest": art["digest"], "content": "", "fileid": art["fileid"],
            "content_url": url, "source_url": "", "cover": art["cover"]}


def _tail_fields(art):
    return {"copyright_stat": art["copyright_stat"], "del_flag": 1, "item_show_type": art.get("item_show_type", 0),
            "audio_fileid": 0, "duration": 0, "play_url": "",
            "malicious_title_reason_id": 0, "malicious_content_type": 0}


def content_url(acct, art):
    """The article address as the message list carries it (http and &amp;, as the platform does)."""
    if "content_url" in art:
        return art["content_url"]
    return ("http://%s/s?__biz=%s&amp;mid=%s&amp;idx=%s&amp;sn=%s&amp;chksm=%s&amp;scene=27#wechat_redirect"
            % (acct["host"], acct["biz"], art["mid"], art["idx"], art["sn"], art["chksm"]))


def message_item(acct, msg):
    info = {"id": msg["id"], "type": msg["type"], "datetime": msg["datetime"],
            "fakeid": acct["fakeid"], "status": 2, "content": msg.get("content", "") if not msg["articles"] else ""}
    item = {"comm_msg_info": info}
    if not msg["articles"]:
        return item  # a text message: the platform sends no app_msg_ext_info
    main, subs = msg["articles"][0], msg["articles"][1:]
    ext = _item_fields(acct, main, content_url(acct, main))
    ext["subtype"] = 9
    ext["is_multi"] = 1 if subs else 0
    ext["multi_app_msg_item_list"] = []
    for sub in subs:
        s = _item_fields(acct, sub, content_url(acct, sub))
        s["author"] = sub["author"]
        s.update(_tail_fields(sub))
        ext["multi_app_msg_item_list"].append(s)
    ext["author"] = main["author"]
    ext.update(_tail_fields(main))
    item["app_msg_ext_info"] = ext
    return item


def inner_list_json(acct, offset, count):
    """The message document: compact JSON with '/' written as '\\/', as the platform does."""
    items = [message_item(acct, m) for m in acct["messages"][offset:offset + count]]
    return compact_json({"list": items}).replace("/", "\\/")


def getmsg_body(acct, offset, count=10, inner=None):
    msgs = acct["messages"]
    on_page = len(msgs[offset:offset + count]) if offset >= 0 else 0
    if inner is None:
        inner = inner_list_json(acct, offset, count) if offset >= 0 else '{"list":[]}'
    doc = {"ret": 0, "errmsg": "ok", "msg_count": on_page,
           "can_msg_continue": 1 if offset + on_page < len(msgs) else 0,
           "general_msg_list": inner, "next_offset": offset + on_page,
           "video_count": 1, "use_video_tab": 1, "real_type": 0, "home_page_list": []}
    return compact_json(doc).encode()


SESSION_EXPIRED = b'{"ret":-3,"errmsg":"no session","cookie_count":0}'
FREQ_CONTROL = compact_json({"ret": -6, "errmsg": "操作频繁，请稍后再试"}).encode()
# What the list has answered a valid session since Sept 2026: no messages at all.
LIST_CLOSED = b'{"ret":0,"errmsg":"ok","msg_count":0,"can_msg_continue":0,"home_page_list":[]}'


# ---------------------------------------------------------------- history page

HISTORY_TEMPLATE = """<!DOCTYPE html>
<html>
    <head>
        <meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<meta http-equiv="X-UA-Compatible" content="IE=edge">
<meta name="viewport" content="width=device-width,initial-scale=1.0,maximum-scale=1.0,user-scalable=0,viewport-fit=cover">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="apple-mobile-web-app-status-bar-style" content="black">
<meta name="format-detection" content="telephone=no">
        <script nonce="" type="text/javascript">
            window.logs = {
                pagetime: {}
            };
            window.logs.pagetime['html_begin'] = (+new Date());
        </script>
        <title></title>
<link rel="stylesheet" href="https://res.wx.qq.com/open/libs/weui/1.1.1/weui.css">
<link rel="stylesheet" href="//res.wx.qq.com/mmbizwap/zh_CN/htmledition/style/page/profile/index41b944.css">
    </head>
    <body id="" class="zh_CN    ">
<script nonce="" type="text/javascript">
    String.prototype.html = function(encode) {
        var replace =["&#39;", "'", "&quot;", '"', "&nbsp;", " ", "&gt;", ">", "&lt;", "<", "&yen;", "¥", "&amp;", "&"];
        var replaceReverse = ["&", "&amp;", "¥", "&yen;", "<", "&lt;", ">", "&gt;", " ", "&nbsp;", '"', "&quot;", "'", "&#39;"];
        var target = encode ? replaceReverse : replace;
        for (var i=0,str=this;i< target.length;i+= 2) {
             str=str.replace(new RegExp(target[i],'g'),target[i+1]);
        }
        return str;
    };
    window.getQueryFromURL = function(url) {
        url = url || 'http://qq.com/s?a=b#rd';
        var tmp = url.split('?'),
            query = (tmp[1] || "").split('#')[0].split('&'),
            params = {};
        for (var i=0; i<query.length; i++) {
            var arg = query[i].split('=');
            params[arg[0]] = arg[1];
        }
        return params;
    };
    (function() {
        var params = getQueryFromURL(location.href);
        window.uin = params['uin'] || "777" || '';
        window.key = params['key'] || "777" || '';
        window.wxtoken = params['wxtoken'] || '';
        window.pass_ticket = params['pass_ticket'] || '';
        window.appmsg_token = "@@TOKEN@@";
    })();
</script>
<div class="profile_container">
    <script type="text/javascript">
        if (window.location != window.parent.location) {
            window.location.href = 'http://mp.weixin.qq.com/mp/readtemplate?t=wxm-cannot-open#wechat_redirect';
        }
        var pass_ticket = "@@PASS_TICKET@@" || "";
        var uin = "@@UIN@@" || "";
        var key = "@@KEY@@" || "";
    </script>
    <div class="weui-search-bar" title="搜索" role="search" aria-label="搜索公众号文章" id="js_search" style="display:none;">
        <div class="weui-search-bar__form" style="-webkit-user-select:none;-moz-user-select:none;-ms-user-select:none;user-select:none;">
            <label class="weui-search-bar__label"><i class="weui-icon-search"></i><span>搜索</span></label>
        </div>
    </div>
    <div class="profile_info appmsg">
        <span class="radius_avatar profile_avatar">
            <img src="http://wx.qlogo.cn/mmhead/Q3auHgzwzM4R3Hwm1K6R2KzVwQpbdPpYsbxaA3sdyCEbmrrA5CaoIQ/0" id="icon">
        </span>
        <strong class="profile_nickname" id="nickname">
            @@NAME@@        </strong>
        <p class="profile_desc">记录山间的四季 &amp; 生活里的小事。</p>
    </div>
    <div class="profile-operator" id="js_operator">
        <a href="javascript:void(0);" id="js_btn_view_profile" class="weui-btn weui-btn_plain-primary" >发消息</a>
    </div>
    <div class="weui-panel weui-panel_access" id="js_history_list"></div>
    <div class="weui-loadmore" id="js_loading" style="display:none;"><i class="weui-loading"></i><span class="weui-loadmore__tips">正在加载</span></div>
</div>
<script type="text/javascript">
    var username = "" || "@@USER_NAME@@";
    var is_subscribed = "1" * 1;
    var action = "home" || "";
    var can_msg_continue = '@@CAN_CONTINUE@@' * 1;
    var headimg = "http://wx.qlogo.cn/mmhead/Q3auHgzwzM4R3Hwm1K6R2KzVwQpbdPpYsbxaA3sdyCEbmrrA5CaoIQ/0" || "";
    var nickname = "@@NAME@@" || "";
    var is_banned = "0" * 1;
    var __biz = "@@BIZ@@";
    var next_offset = "@@NEXT_OFFSET@@" * 1;
    var use_video_tab = "1" || "";
    var video_count = "1" || "";
    var real_type = "0" || "";
        var msgList = '@@MSG_LIST@@';
    seajs.use("appmsg/profile.js");
</script>
    </body>
    <script nonce="" type="text/javascript">document.addEventListener("touchstart", function() {},false);</script>
</html>
"""


def history_page(acct, query, with_session):
    """The account's history page. Without a session the token is empty and no list is embedded."""
    if with_session and not acct.get("list_closed"):
        inner = inner_list_json(acct, 0, 10)
        shown = len(acct["messages"][:10])
    else:
        inner, shown = '{"list":[]}', 0
    # The page embeds the first page as a JS string of HTML-escaped JSON ('\/' becomes '\\/').
    msg_list = html.escape(inner.replace("\\", "\\\\"), quote=True)
    return fill(HISTORY_TEMPLATE,
                TOKEN=acct["token"] if with_session else "",
                PASS_TICKET=query.get("pass_ticket", ""), UIN=query.get("uin", "777"),
                KEY=query.get("key", "777"), NAME=acct["name"], USER_NAME=acct["user_name"],
                BIZ=acct["biz"], CAN_CONTINUE=1 if len(acct["messages"]) > shown and not acct.get("list_closed") else 0,
                NEXT_OFFSET=shown, MSG_LIST=msg_list).encode()


# ---------------------------------------------------------------- article page

ARTICLE_HEAD = """<!DOCTYPE html>
<html class="">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<meta http-equiv="X-UA-Compatible" content="IE=edge">
<meta name="viewport" content="width=device-width,initial-scale=1.0,maximum-scale=1.0,user-scalable=0,viewport-fit=cover">
<link rel="shortcut icon" type="image/x-icon" href="//res.wx.qq.com/a/wx_fed/assets/res/NTI4MWU5.ico">
<link rel="mask-icon" href="//res.wx.qq.com/a/wx_fed/assets/res/MjliNWVm.svg" color="#4C4C4C">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="apple-mobile-web-app-status-bar-style" content="black">
<meta name="format-detection" content="telephone=no">
<meta name="description" content="@@DIGEST@@" />
<meta name="author" content="@@AUTHOR@@" />
<meta property="og:title" content="@@TITLE_ATTR@@" />
<meta property="og:url" content="@@MSG_LINK@@" />
<meta property="og:image" content="@@COVER@@" />
<meta property="og:description" content="@@DIGEST@@" />
<meta property="og:site_name" content="微信公众平台" />
<meta property="og:type" content="article" />
<meta property="og:article:author" content="@@AUTHOR@@" />
<meta property="twitter:card" content="summary" />
<meta property="twitter:image" content="@@COVER@@" />
<meta property="twitter:title" content="@@TITLE_ATTR@@" />
<meta property="twitter:creator" content="@@NAME@@" />
<meta property="twitter:site" content="微信公众平台" />
<meta property="twitter:description" content="@@DIGEST@@" />
        <script nonce="1182358399" type="text/javascript">
            window.logs = {
                pagetime: {}
            };
            window.logs.pagetime['html_begin'] = (+new Date());
        </script>
        <title>@@TITLE_TEXT@@</title>
<style>.radius_avatar{display:inline-block;background-color:#fff;padding:3px;border-radius:50%;overflow:hidden;vertical-align:middle}.rich_media_content{-webkit-user-select:none;-moz-user-select:none;user-select:none;overflow:hidden;color:#333;font-size:17px;word-wrap:break-word;text-align:justify}</style>
<link rel="stylesheet" href="//res.wx.qq.com/mmbizwap/zh_CN/htmledition/style/page/appmsg_new/combo47874b.css">
</head>
<body id="activity-detail" class="zh_CN wx_wap_page mm_appmsg comment_feature discuss_tab appmsg_skin_default appmsg_style_default ">
<script nonce="1182358399" type="text/javascript">
    var biz = "@@BIZ@@"||"";
    var sn = "@@SN@@" || ""|| "";
    var mid = "@@MID@@" || ""|| "";
    var idx = "@@IDX@@" || "" || "";
    var LANG= "zh_CN";
    window.__allowLoadResFromMp = true;
</script>
<script nonce="1182358399" type="text/javascript">
var MutationObserver=window.WebKitMutationObserver||window.MutationObserver||window.MozMutationObserver,isDangerSrc=function(t){
if(t){
var e=t.match(/http(?:s)?:\\/\\/([^\\/]+?)(\\/|$)/);
if(e&&!/qq\\.com(\\:8080)?$/.test(e[1])&&!/weishi\\.com$/.test(e[1]))return!0;
}
return!1;
};
var t="$"+Math.random();
</script>
<script nonce="1182358399" type="text/javascript">
    window.getQueryFromURL = function(url) {
        url = url || 'http://qq.com/s?a=b#rd';
        var tmp = url.split('?'),
            query = (tmp[1] || "").split('#')[0].split('&'),
            params = {};
        for (var i=0; i<query.length; i++) {
            var arg = query[i].split('=');
            params[arg[0]] = arg[1];
        }
        return params;
    };
    (function() {
        var params = getQueryFromURL(location.href);
        window.uin = params['uin'] || "" || '';
        window.key = params['key'] || "" || '';
        window.wxtoken = params['wxtoken'] || '';
        window.pass_ticket = params['pass_ticket'] || '';
        window.appmsg_token = "@@TOKEN@@";
    })();
</script>
<div id="js_article" class="rich_media">
    <div id="js_top_ad_area" class="top_banner"></div>
    <div class="rich_media_inner">
        <div id="page-content" class="rich_media_area_primary">
          <div class="rich_media_area_primary_inner">
            <div id="img-content" class="rich_media_wrp">
                <h1 class="rich_media_title " id="activity-name">
@@TITLE_TEXT@@
                </h1>
                <div id="meta_content" class="rich_media_meta_list">
@@COPYRIGHT_LOGO@@                    <span class="rich_media_meta rich_media_meta_text">@@AUTHOR@@</span>
                    <span class="rich_media_meta rich_media_meta_nickname" id="profileBt">
                      <a href="javascript:void(0);" id="js_name">@@NAME@@</a>
                      <div id="js_profile_qrcode" class="profile_container" style="display:none;">
                          <div class="profile_inner">
                              <strong class="profile_nickname">@@NAME@@</strong>
                              <img class="profile_avatar" id="js_profile_qrcode_img" src="" alt="">
                          </div>
                      </div>
                    </span>
                    <em id="publish_time" class="rich_media_meta rich_media_meta_text"></em>
                </div>
                <div class="rich_media_content " id="js_content" style="visibility: hidden;">
"""

ARTICLE_AFTER_CONTENT = """                </div>
@@PAY_NOTICE@@                <script nonce="1182358399" type="text/javascript">
                    var first_sceen__time = (+new Date());
                    if ("" == 1 && document.getElementById('js_content')) {
                        document.getElementById('js_content').addEventListener("selectstart",function(e){ e.preventDefault(); });
                    }
                </script>
                <div class="reward_area tc reward_area_primary" id="js_reward_area" style="display:none;">
                    <p class="reward_tips js_reward_wording">喜欢作者</p>
                    <div class="pay__gift" id="js_pay_gift"><span class="pay__gift-title">赞赏</span><a class="reward_button" id="js_reward_link" href="##">赞赏</a></div>
                </div>
            </div>
            <ul id="js_hotspot_area" class="article_extend_area"></ul>
<div class="rich_media_tool" id="js_toobar3">
  <div class="weui-flex">
    <div class="weui-flex__item">
      <div id="js_read_area3" class="media_tool_meta tips_global_primary meta_primary" style="display:none;">
        <span id="readTxt">阅读</span><span id="readNum3"></span>
      </div>
    </div>
    <span style="visibility: hidden;" class="media_tool_meta meta_extra meta_like" id="like3">
      <button class="like_btn" id="js_like_btn"><span id="js_like_wording">在看</span><span class="like_num" id="likeNum3"></span></button>
    </span>
  </div>
</div>
<div id="js_like_toast" style="display: none;">
  <div class="weui-mask_transparent"></div>
  <div class="weui-toast">
    <i class="weui-icon-success-no-circle weui-icon_toast"></i>
    <p class="weui-toast__content" id="js_toast_msg">已发送</p>
  </div>
</div>
<div class="rich_media_area_extra">
  <div class="discuss_container" id="js_cmt_area" style="display:none"></div>
</div>
          </div>
        </div>
    </div>
</div>
<script nonce="1182358399" type="text/javascript">
function _typeof(e){
return e&&"undefined"!=typeof Symbol&&e.constructor===Symbol?"symbol":typeof e;
}
!function(e){
if("object"===("undefined"==typeof module?"undefined":_typeof(module)))module.exports=e;else{
if(window.__second_open__)return;
var t="@@T@@",n="@@DATETIME@@",i="@@DATE@@";
e(t,n,i,document.getElementById("publish_time"));
}
}(function(e,t,n,s){
var i="",o=86400,f=new Date(1e3*e),r=1*t,l=n||"";
f.setHours(0),f.setMinutes(0),f.setSeconds(0);
var c=f.getTime()/1e3;
f.setDate(1),f.setMonth(0);
var u=f.getTime()/1e3;
if(r>=c)i="今天";else if(r>=c-o)i="昨天";else if(r>=c-2*o)i="前天";else if(r>=u){
var d=l.split("-");
i="%s月%s日".replace("%s",parseInt(d[1],10)).replace("%s",parseInt(d[2],10));
}else i=l;
s&&(s.innerText=i,setTimeout(function(){
s.onclick=function(){
s.innerText=l;
};
},10));
});
</script>
"""

ARTICLE_TAIL = """<script nonce="1182358399" type="text/javascript">
    var appuin = "@@BIZ@@"||"";
    var source = "4";
    var scene = 75;
    var itemidx = "";
    var appmsg_token   = "@@TOKEN@@";
    var _copyright_stat = "@@COPYRIGHT_FLAG@@";
    var nickname = htmlDecode("@@NAME@@");
    var appmsg_type = "9";
    var ct = "@@DATETIME@@";
    var user_name = "@@USER_NAME@@";
    var msg_title = '@@TITLE_JS@@'.html(false);
    var msg_desc = htmlDecode("@@DIGEST@@");
    var msg_cdn_url = "@@COVER@@";
    var msg_link = "@@MSG_LINK@@";
    var user_uin = "0"*1;
    var appmsgid = '' || '@@MID@@'|| "";
    var comment_id = "@@COMMENT_ID@@" || "@@COMMENT_ID@@" * 1;
    var comment_enabled = "@@COMMENT_ENABLED@@" * 1;
    var is_need_reward = "1" * 1;
    var msg_daily_idx = "1" || "";
    var copyright_stat = "@@COPYRIGHT_FLAG@@" * 1;
    var pay_fee = "@@PAY_FEE@@" * 1;
    var need_pay = "@@NEED_PAY@@" * 1;
    var is_paid = "@@IS_PAID@@" * 1;
</script>
<script nonce="1182358399">window.__moon_host = 'res.wx.qq.com';window.__moon_mainjs = 'appmsg/index.js';</script>
    </body>
</html>
"""

PAY_NOTICE = """                <div class="pay__notice-wrp" id="js_pay_panel">
                    <p class="pay__notice-tips">付费后可阅读全文 &amp; 参与讨论</p>
                    <div class="pay__notice-btn-wrp"><a href="javascript:;" class="pay__notice-btn weui-btn weui-btn_primary" id="js_pay_btn">￥2.00 付费阅读</a></div>
                </div>
"""

COPYRIGHT_LOGO = ('                    <span id="copyright_logo" class="wx_tap_link js_wx_tap_highlight rich_media_meta '
                  'icon_appmsg_tag appmsg_title_tag weui-wa-hotarea">原创</span>\n')


def article_body(acct, art, paragraphs):
    """The content part: text paragraphs with the platform's inline styles, images and links."""
    out = []
    for n, text in enumerate(paragraphs):
        out.append('<section style="margin: 0px 8px 24px;-webkit-user-select: none; user-select: none;">'
                   '<p style="text-align: justify;line-height: 1.75em;"><span style="font-size: 15px;">%s</span></p>'
                   '</section>\n' % html.escape(text, quote=False))
        if n == 0:
            out.append('<p style="text-align: center;"><img class="rich_pages wxw-img" data-ratio="0.6666667" '
                       'data-src="http://mmbiz.qpic.cn/mmbiz_jpg/%s/640?wx_fmt=jpeg&amp;from=appmsg" '
                       'data-type="jpeg" data-w="1080" style="width: 100%%;" /></p>\n' % art["sn"])
    out.append('<p><img class="rich_pages wxw-img" data-src="https://mmbiz.qpic.cn/mmbiz_png/%s/640?wx_fmt=png&amp;tp=webp&amp;wxfrom=5" '
               'data-type="png" data-w="640" /></p>\n' % art["chksm"][:40])
    out.append('<p style="text-align: left;"><a href="https://mp.weixin.qq.com/s?__biz=%s&amp;mid=%s&amp;idx=1&amp;'
               'sn=%s#rd" target="_blank" data-linktype="2">往期回顾 &amp; 更多文章</a></p>\n'
               % (acct["biz"], art["mid"], art["sn"]))
    return "".join(out)


CONTENT_UNIT = (
    '<section style="margin: 0px 8px 24px;-webkit-user-select: none; user-select: none;line-height: 1.75em;">'
    '<p style="text-align: justify;"><span style="font-size: 15px;color: rgb(62, 62, 62);">'
    '山间的小路弯弯曲曲，柴米油盐 &amp; 诗和远方都在这里。我们走走停停，看云，看水，看山那边的人家。</span></p>'
    '<p style="text-align: center;"><img class="rich_pages wxw-img" data-ratio="0.6666667" data-s="300,640" '
    'data-src="http://mmbiz.qpic.cn/mmbiz_jpg/Qm9va1NhbXBsZUltYWdlSGFzaFZhbHVlRm9yUGFkZGluZw/640?wx_fmt=jpeg&amp;from=appmsg" '
    'data-type="jpeg" data-w="1080" style="width: 100%;height: auto !important;" /></p>'
    '<p style="text-align: center;"><img data-src="https://mmbiz.qpic.cn/mmbiz_gif/UGFkZGluZ0dpZkltYWdlSGFzaA/640?wx_fmt=gif&amp;tp=webp&amp;wxfrom=5" '
    'data-type="gif" data-w="640" /></p></section>\n')

SCRIPT_UNIT = (
    '<style>.rich_media_tool{-webkit-user-select:none;-moz-user-select:none;user-select:none}'
    '.weui-flex{display:-webkit-box;display:-webkit-flex;display:flex}.js_wx_tap_highlight{-webkit-tap-highlight-color:rgba(0,0,0,0)}</style>\n'
    '<script nonce="1182358399" type="text/javascript">!function(e){var t={},n=[],o="&amp;",a="data-src";'
    'function r(i){if(t[i])return t[i].exports;var s=t[i]={i:i,l:!1,exports:{}};return e[i].call(s.exports,s,s.exports,r),'
    's.l=!0,s.exports}r.m=e,r.c=t,r.d=function(e,t,n){r.o(e,t)||Object.defineProperty(e,t,{enumerable:!0,get:n})},'
    'r.o=function(e,t){return Object.prototype.hasOwnProperty.call(e,t)},n.push(o+a),r(r.s=0)}([function(e,t){'
    'var u=document.querySelectorAll("img["+"data-src"+"]");for(var k=0;k<u.length;k++)u[k].setAttribute("src",u[k].getAttribute("data-src"))}]);</script>\n')

_filler_cache = {}
_filler_lock = threading.Lock()


def filler(unit, count):
    """`count` copies of a padding unit, built once per count and shared between pages."""
    key = (unit[:16], count)
    with _filler_lock:
        if key not in _filler_cache:
            _filler_cache[key] = unit.encode() * count
        return _filler_cache[key]


def _padded(head, middle, tail, page_size, content_ok):
    """A page as byte parts grown to page_size: content padding goes between head and
    middle (inside the body), script padding between middle and tail."""
    head, middle, tail = head.encode(), middle.encode(), tail.encode()
    pad = page_size - len(head) - len(middle) - len(tail)
    content_fill = filler(CONTENT_UNIT, max(0, pad // 2) // len(CONTENT_UNIT.encode()) if content_ok else 0)
    script_fill = filler(SCRIPT_UNIT, max(0, pad - len(content_fill)) // len(SCRIPT_UNIT.encode()))
    spaces = b" " * max(0, pad - len(content_fill) - len(script_fill))  # a few bytes to the exact size
    parts = [head, content_fill, middle, script_fill, spaces, tail]
    return [p for p in parts if p]


def _msg_link(acct, art):
    return ("http://%s/s?__biz=%s&amp;mid=%s&amp;idx=%s&amp;sn=%s&amp;chksm=%s#rd"
            % (acct["host"], acct["biz"], art["mid"], art["idx"], art["sn"], art["chksm"]))


def article_parts(acct, msg, art, token, unlocked):
    """An article page as a list of byte parts, in the article's form and kind (a notice
    article gives its notice). A paid page that is not unlocked shows only its first
    paragraph and the pay notice; padding (page_size) fills the rest."""
    if art.get("notice"):
        return [NOTICE_PAGES[art["notice"]]]
    kind = art.get("kind", "article")
    if kind == "text_share":
        return text_share_parts(acct, msg, art)
    if kind == "image_share":
        return image_share_parts(acct, msg, art)
    if kind == "repost":
        return repost_parts(acct, msg, art)
    if art.get("page_form", "2025") == "2019":
        return _article_parts_2019(acct, msg, art, token, unlocked)
    return _article_parts_2025(acct, msg, art, token, unlocked)


def _article_parts_2019(acct, msg, art, token, unlocked):
    locked = art["paid"] and not unlocked
    paragraphs = art["body_text"][:1] if locked else art["body_text"]
    values = dict(
        TITLE_ATTR=attr(art["title"]), TITLE_TEXT=art["title"].replace("<", "&lt;"),
        TITLE_JS=js_str(art["title"]), DIGEST=attr(art["digest"]), AUTHOR=attr(art["author"]),
        COVER=art["cover"], MSG_LINK=_msg_link(acct, art), NAME=acct["name"], USER_NAME=acct["user_name"],
        BIZ=acct["biz"], SN=art["sn"], MID=art["mid"], IDX=art["idx"], TOKEN=token,
        COPYRIGHT_LOGO=COPYRIGHT_LOGO if art["copyright_stat"] == 11 else "",
        COPYRIGHT_FLAG=1 if art["copyright_stat"] == 11 else 0,
        PAY_NOTICE=PAY_NOTICE if locked else "",
        T=int(msg["datetime"]) + 3600, DATETIME=int(msg["datetime"]), DATE=china_date(msg["datetime"]),
        COMMENT_ID=art["comment_id"], COMMENT_ENABLED=0 if art["comment_id"] == "0" else 1,
        PAY_FEE=200 if art["paid"] else "", NEED_PAY=1 if art["paid"] else 0,
        IS_PAID=1 if art["paid"] and unlocked else 0)
    head = fill(ARTICLE_HEAD, **values) + article_body(acct, art, paragraphs)
    return _padded(head, fill(ARTICLE_AFTER_CONTENT, **values), fill(ARTICLE_TAIL, **values),
                   art["page_size"], not locked)


# ---------------------------------------------------------------- today's article page

ARTICLE25_HEAD = """<!DOCTYPE html>
<html class="">
<head>
    <meta http-equiv="Content-Type" content="text/html; charset=utf-8">
    <meta http-equiv="X-UA-Compatible" content="IE=edge">
    <meta name="viewport" content="width=device-width,initial-scale=1.0,maximum-scale=1.0,user-scalable=0,viewport-fit=cover">
    <link rel="shortcut icon" type="image/x-icon" href="//res.wx.qq.com/a/wx_fed/assets/res/NTI4MWU5.ico" reportloaderror>
    <meta name="apple-mobile-web-app-capable" content="yes">
    <meta name="apple-mobile-web-app-status-bar-style" content="black">
    <meta name="format-detection" content="telephone=no">
    <meta name="description" content="@@DIGEST@@" />
    <meta name="author" content="@@AUTHOR@@" />


    <meta property="og:title" content="@@TITLE_ATTR@@" />
    <meta property="og:url" content="@@MSG_LINK@@" />
    <meta property="og:image" content="@@COVER@@" />
    <meta property="og:description" content="@@DIGEST@@" />
    <meta property="og:site_name" content="微信公众平台" />
    <meta property="og:type" content="article" />
    <meta property="og:article:author" content="@@AUTHOR@@" />

    <meta property="twitter:card" content="summary" />
    <meta property="twitter:image" content="@@COVER@@" />
    <meta property="twitter:title" content="@@TITLE_ATTR@@" />
    <meta property="twitter:creator" content="@@NAME@@" />
    <meta property="twitter:site" content="微信公众平台" />
    <meta property="twitter:description" content="@@DIGEST@@" />


    <title></title>
    <script nonce="604125217" reportloaderror>
        (() => {
            setTimeout(() => {
                document.title === '' && (document.title = '微信公众平台');
            }, 1000);
        })();
    </script>
    <style>.rich_media_title{font-size:22px;line-height:1.4;margin-bottom:14px}.rich_media_content{overflow:hidden;color:rgba(0,0,0,0.9);font-size:17px;word-wrap:break-word;text-align:justify}.pay__tag{color:#fa9d3b;font-size:14px}</style>
    <link rel="stylesheet" href="//res.wx.qq.com/mmbizappmsg/zh_CN/htmledition/js/assets/appmsg.m9c2f4a7e.css" reportloaderror>
</head>
<body id="activity-detail" class="zh_CN wx_wap_page  mm_appmsg  comment_feature discuss_tab appmsg_skin_default appmsg_style_default ">

<script type="text/javascript" nonce="604125217" reportloaderror>
    var biz = "@@BIZ@@" || "";
    var sn = "@@SN@@" || "" || "";
    var mid = "@@MID@@" || "" || "";
    var idx = "@@IDX@@" || "" || "";
    window.__allowLoadResFromMp = true;
</script>
<script type="text/javascript" nonce="604125217" reportloaderror>
    (function() {
        var query = (location.href.split('?')[1] || '').split('#')[0].split('&');
        var params = {};
        for (var k = 0; k < query.length; k++) {
            var pair = query[k].split('=');
            params[pair[0]] = pair[1];
        }
        window.uin = params['uin'] || "" || '';
        window.key = params['key'] || "" || '';
        window.wxtoken = params['wxtoken'] || '';
        window.pass_ticket = params['pass_ticket'] || '';
        window.appmsg_token = "" || "";
    })();
</script>

<div id="js_article" style="position:relative;" class="rich_media">
    <div id="js_top_ad_area" class="top_banner"></div>
    <div id="js_base_container" class="rich_media_inner">
        <div id="page-content" class="rich_media_area_primary">
            <div class="rich_media_area_primary_inner">
                <div id="img-content" class="rich_media_wrp">
                    <h1 class="rich_media_title " id="activity-name">
                        @@TITLE_TEXT@@</h1>
                    <div id="meta_content" class="rich_media_meta_list">
@@COPYRIGHT_LOGO@@                        <span class="rich_media_meta rich_media_meta_text">
                            @@AUTHOR@@
                        </span>
                        <span class="rich_media_meta rich_media_meta_nickname" id="profileBt">
                            <a href="javascript:void(0);" class="wx_tap_link js_wx_tap_highlight weui-wa-hotarea" id="js_name">
                                @@NAME@@
                            </a>
                            <div id="js_profile_card"></div>
                        </span>
                        <span id="meta_content_hide_info" class="">
                            <em id="publish_time" class="rich_media_meta rich_media_meta_text"></em>
                        </span>
@@PAID_TAG@@                    </div>
                    <div class="rich_media_content js_underline_content
   autoTypeSetting24psection
  " id="js_content" style="visibility: hidden; opacity: 0; ">
"""

ARTICLE25_AFTER_CONTENT = """                        <p style="display: none;">
                            <mp-style-type data-value="3"></mp-style-type>
                        </p>
                    </div>
@@PAY_NOTICE@@                    <script type="text/javascript" nonce="604125217" reportloaderror>
                        var first_sceen__time = (+new Date());
                        if ("" == 1 && document.getElementById('js_content')) {
                            document.getElementById('js_content').addEventListener("selectstart",function(e){ e.preventDefault(); });
                        }
                        window.__lazy_img_tpl = '<img class="rich_pages wxw-img" data-src="https://mmbiz.qpic.cn/mmbiz_png/@@LAZY_IMG@@/640?wx_fmt=png&amp;from=appmsg" />';
                    </script>
                </div>
                <div id="js_tags_preview_toast" class="article-tag__error-tips" style="display: none;">预览时标签不可点</div>
                <div id="content_bottom_area"></div>
                <div id="js_temp_bottom_area" class="rich_media_tool_area">
                    <div class="rich_media_tool__wrp">
                        <div class="rich_media_tool">
                            <div class="rich_media_info weui-flex "></div>
                        </div>
                    </div>
                </div>
            </div>
        </div>
        <div class="rich_media_area_extra">
            <div class="rich_media_area_extra_inner">
                <div id="page_bottom_area"></div>
            </div>
        </div>
        <div id="js_pc_qr_code" class="qr_code_pc_outer" style="display:none;">
            <div class="qr_code_pc_inner">
                <div class="qr_code_pc">
                    <img id="js_pc_qr_code_img" class="qr_code_pc_img">
                    <p>微信扫一扫<br>关注该公众号</p>
                </div>
            </div>
        </div>
    </div>
</div>
"""

# The page's own ids stand first; ids of related articles follow, as the platform lists them.
ARTICLE25_TAIL = """<script type="text/javascript" nonce="604125217" reportloaderror>
    var clientversion = "";
    var appuin = "" || "@@BIZ@@";
    var voiceid = "";
    var create_time = "@@DATETIME@@" * 1;

    var source = "";
    var ascene = "";
    var scene = 75;

    var itemidx = "" || "";
    var appmsg_token = "@@TOKEN@@" || "";
    var _copyright_stat = "@@COPYRIGHT_FLAG@@";
    var _ori_article_type = "";

    var is_follow = "";
    var nickname = htmlDecode("@@NAME@@");
    var appmsg_type = "9";
    var ct = "@@DATETIME@@";
    var user_name = "@@USER_NAME@@";
    var fakeid = "";
    var msg_title = '@@TITLE_JS@@'.html(false);
    var msg_desc = htmlDecode("@@DIGEST@@");
    var msg_cdn_url = "@@COVER@@";
    var msg_link = "@@MSG_LINK@@";
    var user_uin = "0" * 1;
    var networkType;
    var appmsgid = "@@MID@@" || '' || '';
    var comment_id = '@@COMMENT_ID@@' || '0';
    var mp_comment_id = "" || "" * 1;
    var comment_enabled = "" * 1;
    var open_fansmsg = "0" * 1;
    var copyright_stat = "@@COPYRIGHT_FLAG@@" * 1;
    var isPaySubscribe = '@@PAY_SUBSCRIBE@@' * 1;
    var isPaid = '@@IS_PAID@@' * 1;
    var segment_comment_id = '@@SEGMENT_ID@@';
    var extra_comment_id = '@@EXTRA_ID@@' || '0';
    var comment_id_list = ['@@RELATED_1@@', '@@RELATED_2@@'];
    var preload_comment_total_cnt = '@@COMMENT_COUNT@@' * 1;

    window.cgiData = {
        appImg: '/mmbizappmsg/zh_CN/htmledition/js/images/appmsg_default.png',
        related: [{comment_id: '@@RELATED_1@@', title: '往期推荐'}, {comment_id: '@@RELATED_2@@', title: '编辑部推荐'}],
        svr_time: '@@SVR_TIME@@' * 1,
    };
</script>
<script nonce="604125217" type="text/javascript">window.__moon_host = 'res.wx.qq.com';window.__moon_mainjs = 'appmsg/index.js';</script>

</body>
</html>
"""

PAID_TAG = '                        <span class="pay__tag">已付费</span>\n'


def article_body_2025(acct, art, paragraphs):
    """Today's content: nested sections of leaf spans, images only as data-src (one as an
    imgIndex address, one as a background), an svg and a link."""
    pad = " " * 28
    out = [pad[4:] + '<section style="margin: 0px 8px;line-height: 1.75em;" data-pm-slice="0 0 []">\n']
    for n, text in enumerate(paragraphs):
        out.append(pad + '<section style="margin-bottom: 24px;"><p style="text-align: justify;">'
                   '<span leaf="">%s</span></p></section>\n' % html.escape(plain_text(text), quote=False))
        if n == 0:
            out.append(pad + '<section style="text-align: center;"><span leaf=""><img class="rich_pages wxw-img" '
                       'data-ratio="0.75" data-s="300,640" data-src="https://mmbiz.qpic.cn/mmbiz_jpg/%s/640?'
                       'wx_fmt=jpeg&amp;from=appmsg" data-type="jpeg" data-w="1080" style="width: 100%%;" />'
                       '</span></section>\n' % art["sn"])
    out.append(pad + '<section style="text-align: center;"><div><span leaf=""><img class="rich_pages wxw-img __bg_gif" '
               'data-src="https://mmbiz.qpic.cn/mmbiz_png/%s/640?wx_fmt=png&amp;tp=webp&amp;wxfrom=5&amp;wx_lazy=1'
               '#imgIndex=2" data-type="png" data-w="640" /></span></div></section>\n' % art["chksm"][:40])
    out.append(pad + '<section style="height: 12px;background-image: url(&quot;https://mmbiz.qpic.cn/mmbiz_png/%s/640?'
               'wx_fmt=png&amp;from=appmsg&quot;);background-size: 100%% 100%%;"><br></section>\n'
               % art["chksm"][40:76])
    out.append(pad + '<section><svg viewBox="0 0 1 1" style="display: block;width: 100%;"></svg></section>\n')
    out.append(pad + '<p style="text-align: left;"><span leaf=""><a href="https://mp.weixin.qq.com/s?__biz=%s&amp;'
               'mid=%s&amp;idx=1&amp;sn=%s#rd" target="_blank" data-linktype="2">往期回顾 &amp; 更多文章</a></span></p>\n'
               % (acct["biz"], art["mid"], art["sn"]))
    for extra in art.get("body_extra", []):  # markup of the test's own: links to other articles, albums
        out.append(pad + extra + "\n")
    out.append(pad[4:] + '</section>\n')
    return "".join(out)


def related_ids(acct, art, n=2):
    """Comment ids of other articles, for the related-article lists a page carries after
    its own id: taking one of them would fetch another article's comments."""
    others = (o["comment_id"] for m in acct["messages"] for o in m["articles"]
              if o is not art and o["comment_id"] not in ("0", art["comment_id"]))
    ids = [i for _, i in zip(range(n), others)]
    while len(ids) < n:
        ids.append(str(int(art["mid"]) * 10 ** 8 + 99000 + len(ids)))
    return ids


def _article_parts_2025(acct, msg, art, token, unlocked):
    locked = art["paid"] and not unlocked
    paragraphs = art["body_text"][:1] if locked else art["body_text"]
    title = attr_escaped(art["title"])
    related = related_ids(acct, art)
    own = int(art["mid"]) * 10 ** 8 + int(art["idx"]) * 1000
    values = dict(
        TITLE_ATTR=title, TITLE_TEXT=html.escape(plain_text(art["title"]), quote=False),
        TITLE_JS=js_str(title), DIGEST=attr_escaped(art["digest"]), AUTHOR=attr_escaped(art["author"]),
        COVER=art["cover"], MSG_LINK=_msg_link(acct, art), NAME=acct["name"], USER_NAME=acct["user_name"],
        BIZ=acct["biz"], SN=art["sn"], MID=art["mid"], IDX=art["idx"], TOKEN=token,
        COPYRIGHT_LOGO=COPYRIGHT_LOGO if art["copyright_stat"] == 11 else "",
        COPYRIGHT_FLAG=1 if art["copyright_stat"] == 11 else 0,
        PAY_NOTICE=PAY_NOTICE if locked else "", PAID_TAG=PAID_TAG if art["paid"] and unlocked else "",
        PAY_SUBSCRIBE=1 if art["paid"] else 0, IS_PAID=1 if art["paid"] and unlocked else 0,
        DATETIME=int(msg["datetime"]), SVR_TIME=int(msg["datetime"]) + 86400 * 30,
        COMMENT_ID=art["comment_id"], COMMENT_COUNT=len(art["comments"]),
        SEGMENT_ID=own + 17, EXTRA_ID=own + 19, RELATED_1=related[0], RELATED_2=related[1],
        LAZY_IMG=art["sn"][::-1])
    head = fill(ARTICLE25_HEAD, **values) + article_body_2025(acct, art, paragraphs)
    tail = fill(ARTICLE25_TAIL, **values)
    if art.get("script_extra"):  # script of the test's own (album values, related lists), before </body>
        tail = tail.replace("</body>", '<script type="text/javascript">\n%s\n</script>\n</body>'
                            % "\n".join(art["script_extra"]), 1)
    return _padded(head, fill(ARTICLE25_AFTER_CONTENT, **values), tail, art["page_size"], not locked)


# ---------------------------------------------------------------- share posts

SHARE_HEAD = """<!DOCTYPE html>
<html class="">
<head>
    <meta http-equiv="Content-Type" content="text/html; charset=utf-8">
    <meta http-equiv="X-UA-Compatible" content="IE=edge">
    <meta name="viewport" content="width=device-width,initial-scale=1.0,maximum-scale=1.0,user-scalable=0,viewport-fit=cover">
    <meta name="description" content="@@DESC@@" />
    <meta name="author" content="" />


@@OG_TITLE@@
    <meta property="og:url" content="@@MSG_LINK@@" />
    <meta property="og:image" content="@@COVER@@" />
    <meta property="og:description" content="@@DESC@@" />
    <meta property="og:site_name" content="微信公众平台" />
    <meta property="og:type" content="article" />
    <meta property="twitter:card" content="summary" />
    <meta property="twitter:site" content="微信公众平台" />
    <meta property="twitter:description" content="@@DESC@@" />


    <title>
    </title>
    <style>.share_content_page{background:#fff}.share_notice_inner{font-size:17px;line-height:1.6;white-space:pre-wrap}</style>
</head>
<body id="activity-detail" class="zh_CN wx_wap_page  mm_appmsg  comment_feature discuss_tab appmsg_skin_default appmsg_style_default ">
<script type="text/javascript" nonce="604125217" reportloaderror>
    (function() {
        var query = (location.href.split('?')[1] || '').split('#')[0].split('&');
        var params = {};
        for (var k = 0; k < query.length; k++) {
            var pair = query[k].split('=');
            params[pair[0]] = pair[1];
        }
        window.wxtoken = params['wxtoken'] || '';
        window.pass_ticket = params['pass_ticket'] || '';
        window.appmsg_token = "" || "";
    })();
</script>

"""

TEXT_SHARE_BODY = """<div id="js_article" data-server-rendered="true" class="page_pages share_content_page  ">
    <div id="js_article_content" class="rich_media_area_primary " style="">
        <div id="js_base_container" class="rich_media_area_primary_inner ">
            <div id="js_content">
                <div id="js_top_profile" class="profile_area_hide">
                    <a href="javascript:void(0);" class="wx_tap_link js_wx_tap_highlight weui-wa-hotarea" id="js_name">@@NAME@@</a>
                </div>
                <div class="share_notice js_share_notice_dom">
                    <h1 id="js_text_title" class="rich_media_title "></h1>
                    <p id="js_text_desc" class="share_notice_inner js_underline_content "></p>
                </div>
                <div id="js_shoptag_area" class="wx_shoptag_area "></div>
            </div>
        </div>
    </div>
</div>
"""

IMAGE_SHARE_BODY = """<div id="js_article" class="share_content_page">
    <div class="share_content_page_hd" id="js_share_content_page_hd">
        <div class="img_swiper_area">
            <div id="img_swiper_placeholder" class="share_media_swiper_placeholder" aria-hidden="true"></div>
        </div>
    </div>
    <div class="share_content_page_bd" id="js_base_container"></div>
</div>
"""

# Share posts carry their time only here; the object a page sets up before it is no time.
SHARE_GLOBALS = """<script type="text/javascript" nonce="604125217" reportloaderror>
@@CT_OBJECT@@    window.idx = '' || '' || '@@IDX@@';
    window.biz = '' || '@@BIZ@@';
    window.item_show_type = '@@SHOW_TYPE@@' || '';
    window.mid = '' || '' || '@@MID@@';
    window.sn = '' || '' || '@@SN@@';
    window.ct = '@@DATETIME@@' || '';
    window.msg_title = '@@TITLE_JS@@' || '';
    window.appmsg_type = '@@APPMSG_TYPE@@' || '';
</script>
"""

CT_OBJECT = """    var ct = {
        from: 'share',
        delay: '300' * 1,
        retry: '2' * 1
    };
"""

# The text and the comment id stand only in script; the page's own id comes first.
SHARE_DATA = """<script type="text/javascript" nonce="604125217" reportloaderror>
    function JsDecode(str) {
        return str.replace(/\\\\x0a/g, '\\n').replace(/\\\\x22/g, '"').replace(/\\\\x26/g, '&').replace(/\\\\x3c/g, '<');
    }
@@PICTURES@@    try {
        window.cgiDataNew = {
            base_resp: {
                ret: '0' * 1,
                errmsg: JsDecode('ok'),
                wxtoken: '777' * 1,
            },
            title: JsDecode('@@TITLE_HEX@@'),
            desc: JsDecode(''),
            content_noencode: JsDecode('@@TEXT_HEX@@'),
            cdn_url: JsDecode(''),
            total_item_num: '1' * 1,
            is_async: '1' * 1,
            comment_id: JsDecode('@@COMMENT_ID@@'),
            img_format: JsDecode('jpeg'),
            svr_time: '@@SVR_TIME@@' * 1,
            servicetype: '0' * 1,
            segment_comment_id: JsDecode('@@SEGMENT_ID@@'),
            extra_comment_id: JsDecode('@@EXTRA_ID@@'),
        };
    } catch (e) {
    }
</script>

</body>
</html>
"""

PICTURE_ITEM = """            {
                width: '@@WIDTH@@' * 1,
                height: '@@HEIGHT@@' * 1,
                cdn_url: '@@CDN_URL@@',
                theme_color: 'rgb(255,255,255)',
                watermark_info: {
                    cdn_url: 'http://mmbiz.qpic.cn/mmbiz_png/@@WATERMARK@@/0?wx_fmt=png',
                    is_uploader: 'true' === 'true',
                },
                share_cover: {
                    cdn_url: '@@COVER_URL@@',
                    width: '@@WIDTH@@' * 1,
                    height: '@@HEIGHT@@' * 1,
                },
                poi_info: [
                ],
            },
"""


def _share_values(acct, msg, art, show_type, appmsg_type):
    title = attr_escaped(art["title"])
    own = int(art["mid"]) * 10 ** 8 + int(art["idx"]) * 1000
    return dict(
        DESC=attr_escaped(art["share_text"].split("\n")[0][:60]), MSG_LINK=_msg_link(acct, art),
        COVER=art["cover"], NAME=acct["name"], BIZ=acct["biz"], SN=art["sn"], MID=art["mid"], IDX=art["idx"],
        SHOW_TYPE=show_type, APPMSG_TYPE=appmsg_type, DATETIME=int(msg["datetime"]),
        SVR_TIME=int(msg["datetime"]) + 86400 * 30, TITLE_JS=js_str(title), TITLE_HEX=js_hex(title),
        TEXT_HEX=js_hex(art["share_text"]), COMMENT_ID=art["comment_id"], SEGMENT_ID=own + 17, EXTRA_ID=own + 19)


def text_share_parts(acct, msg, art):
    """A text share: its og:title attribute on the next line, the text only in script."""
    values = _share_values(acct, msg, art, 10, 9)
    values["OG_TITLE"] = '    <meta property="og:title"\n    content="%s" />' % attr_escaped(art["title"])
    values["CT_OBJECT"] = ""
    values["PICTURES"] = ""
    head = fill(SHARE_HEAD + TEXT_SHARE_BODY + SHARE_GLOBALS, **values)
    return _padded(head, "", fill(SHARE_DATA, **values), art["page_size"], False)


def image_share_parts(acct, msg, art):
    """An image share: no js_content; its pictures are listed in script, the caption too."""
    values = _share_values(acct, msg, art, 8, 10002)
    values["OG_TITLE"] = '    <meta property="og:title" content="%s" />' % attr_escaped(art["title"])
    values["CT_OBJECT"] = CT_OBJECT
    items = []
    for n, pic in enumerate(art["pictures"]):
        items.append(fill(PICTURE_ITEM, WIDTH=pic.get("width", 1080), HEIGHT=pic.get("height", 1440),
                          CDN_URL=js_hex(pic["cdn_url"]), WATERMARK="%s%02d" % (art["sn"], n),
                          COVER_URL=js_hex(art["cover"]) if n == 0 else ""))
    values["PICTURES"] = "    window.picture_page_info_list = [\n%s    ];\n" % "".join(items)
    head = fill(SHARE_HEAD + IMAGE_SHARE_BODY + SHARE_GLOBALS, **values)
    return _padded(head, "", fill(SHARE_DATA, **values), art["page_size"], False)


REPOST_BODY = """<div id="js_article" class="rich_media">
    <div id="js_base_container" class="rich_media_area_primary_inner">
        <p class="share_notice" id="js_share_notice"><script type="text/javascript" nonce="604125217" reportloaderror>
            document.getElementById('js_share_notice').innerHTML = "@@WORDS_HEX@@";
        </script></p>
        <div class="share_media" id="js_share_content">
            <div class="share_media_hd"><span id="js_share_headimg"><img src="http://wx.qlogo.cn/mmhead/@@SN@@/0"></span>
                <strong id="js_share_author">@@ORIGINAL_ACCOUNT@@</strong></div>
            <div class="original_panel_title" id="original_panel_title">@@ORIGINAL_TITLE@@<span class="original_tag">原创</span></div>
            <div class="original_panel_content js_underline_content" id="js_content" style="visibility: hidden;">
            </div>
            <span data-url="@@ORIGINAL_URL@@" id="js_share_source">阅读全文</span>
        </div>
    </div>
</div>
"""

# The shared body stands only here, after an empty first content_noencode.
REPOST_DATA = SHARE_DATA.replace("            content_noencode: JsDecode('@@TEXT_HEX@@'),\n",
                                 "            content_noencode: JsDecode(''),\n").replace(
    "            segment_comment_id:", "            content_noencode: JsDecode('@@BODY_HEX@@'),\n"
                                      "            segment_comment_id:")


def repost_parts(acct, msg, art):
    """A repost of another account's article: the words set by script, the card's js_content
    empty, the shared body only in script."""
    values = _share_values(acct, msg, art, 0, 9)
    values["OG_TITLE"] = '    <meta property="og:title" content="%s" />' % attr_escaped(art["title"])
    values["CT_OBJECT"] = ""
    values["PICTURES"] = ""
    original = art["original"]
    # The words are set as HTML: escaped, their line breaks as <br>.
    words = art["share_text"].replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\n", "<br>")
    values.update(WORDS_HEX=js_hex(words), ORIGINAL_ACCOUNT=original["account"],
                  ORIGINAL_TITLE=original["title"], ORIGINAL_URL=original["url"],
                  BODY_HEX=js_hex("".join("<p>%s</p>" % p for p in art["body_text"])))
    head = fill(SHARE_HEAD + REPOST_BODY + SHARE_GLOBALS, **values)
    return _padded(head, "", fill(REPOST_DATA, **values), art["page_size"], False)


# ---------------------------------------------------------------- notices

NOTICE_HEAD = """<!DOCTYPE html>
<html class="">
<head>
    <meta http-equiv="Content-Type" content="text/html; charset=utf-8">
    <meta http-equiv="X-UA-Compatible" content="IE=edge">
    <meta name="viewport" content="width=device-width,initial-scale=1.0,maximum-scale=1.0,user-scalable=0,viewport-fit=cover">
    <title>@@TITLE@@</title>
    <script nonce="" reportloaderror>
        setTimeout(function () {
            document.title === '' && (document.title = '微信公众平台');
        }, 1000);
    </script>
    <style>.weui-msg__title{word-break:break-word}.weui-msg{padding-top:48px;text-align:center}</style>
</head>
<body id="activity-detail" class="zh_CN wx_wap_page   discuss_tab appmsg_skin_default appmsg_style_default ">
<script nonce="" type="text/javascript" reportloaderror>
    (function() {
        window.wxtoken = '';
        window.pass_ticket = '';
        window.appmsg_token = "" || "";
    })();
</script>
"""

NOTICE_FOOT = """    <div class="weui-msg__extra-area">
        <div class="weui-footer">
            <p class="weui-footer__links">
                <a id="js_feedback" class="weui-footer__link" href="javascript:;">我要反馈</a>
            </p>
        </div>
    </div>
</div>
</body>
</html>
"""

DELETED_PAGE = (fill(NOTICE_HEAD, TITLE="") + """<div class="weui-msg">
    <div class="weui-msg__icon-area">
        <i class="weui-icon-info weui-icon_msg"></i>
    </div>
    <div class="weui-msg__text-area">
        <div class="weui-msg__title warn">该内容已被发布者删除</div>
    </div>
""" + NOTICE_FOOT).encode()

VIOLATION_PAGE = (fill(NOTICE_HEAD, TITLE="") + """<div class="weui-msg ">
    <div class="weui-msg__icon-area">
        <i class="weui-icon-warn weui-icon_msg"></i>
    </div>
    <div class="weui-msg__text-area">
        <h2 class='weui-msg__title title'>
            此内容因违规无法查看
        </h2>
        <div class="weui-msg__desc">
            <p class="tips">经用户投诉并由平台核实，此内容违反了平台的运营规范，查看<a
                    href="http://mp.weixin.qq.com/mp/opshowpage?action=oplaw&amp;id=8#wechat_redirect">对应规则</a>
            </p>
        </div>
    </div>
""" + NOTICE_FOOT).encode()

UNAVAILABLE_PAGE = """<!DOCTYPE html>
<html>
<head>
    <meta http-equiv="content-type" content="text/html;charset=utf8">
    <meta id="viewport" name="viewport" content="width=device-width,initial-scale=1.0,maximum-scale=1.0,user-scalable=0" />
    <title>该内容暂时无法查看</title>
    <style>
        body { margin: 0; background-color: #f2f2f2; }
        .panel { padding: 20px 24px; }
        .mesg-block p { font-size: 16px; color: #888; text-align: center; }
    </style>
</head>
<body>
<div class="panel">
    <div class="mesg-block">
        <p>该内容暂时无法查看</p>
    </div>
</div>
</body>
</html>
""".encode()

VERIFY_PAGE = (fill(NOTICE_HEAD, TITLE="") + """<div class="weui-msg">
    <div class="weui-msg__icon-area">
        <i class="weui-icon-warn weui-icon_msg"></i>
    </div>
    <div class="weui-msg__text-area">
        <h2 class="weui-msg__title">环境异常</h2>
        <p class="weui-msg__desc">当前环境异常，完成验证后即可继续访问。</p>
    </div>
    <div class="weui-msg__opr-area">
        <p class="weui-btn-area">
            <a id="js_verify" class="weui-btn weui-btn_primary" href="javascript:;">去验证</a>
        </p>
    </div>
""" + NOTICE_FOOT).encode()

NOTICE_PAGES = {"deleted": DELETED_PAGE, "violation": VIOLATION_PAGE, "unavailable": UNAVAILABLE_PAGE,
                "verify": VERIFY_PAGE}


def error_page(status, text):
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%d</title></head>\n'
            '<body><div class="weui-msg"><h2 class="weui-msg__title">%s</h2></div></body></html>\n'
            % (status, text)).encode()


# ---------------------------------------------------------------- comments

def comment_body(acct, msg, art):
    """The comment endpoint's reply, in the article's comment form. '&' goes out as
    \\u0026, as the platform escapes it."""
    if art.get("comment_form") == "2017":
        return comment_body_2017(acct, msg, art)
    elected = []
    base_time = int(msg["datetime"]) + 600
    for n, c in enumerate(art["comments"] if art["comment_id"] != "0" else []):
        replies = []
        for r_n, r in enumerate(c.get("reply_new", {}).get("reply_list", [])):
            replies.append({"content": r.get("content", ""), "uin": 1000000 + r_n,
                            "create_time": base_time + n * 60 + r_n * 30 + 20, "reply_id": r_n + 1,
                            "to_uin": 2000000 + n, "reply_like_num": r_n, "reply_is_elected": 1,
                            "nick_name": r.get("nick_name", ""), "is_from_friend": 0})
        elected.append({
            "id": n + 1, "my_id": n + 1, "nick_name": c.get("nick_name", ""), "logo_url": c.get("logo_url", ""),
            "content": c.get("content", ""), "create_time": base_time + n * 60,
            "content_id": "%s%010d" % (art["comment_id"], n + 1), "like_id": 10001 + n,
            "like_num": 5 * (len(art["comments"]) - n), "like_status": 0, "is_from_friend": 0,
            "reply": {"reply_list": []}, "is_from_me": 0, "is_top": 0,
            "reply_new": {"reply_list": replies, "max_reply_id": len(replies), "reply_total_cnt": len(replies)},
            "identity_type": 0, "identity_name": "", "is_elected": 1,
            "country": "", "province": "", "city": ""})
    doc = {"base_resp": {"ret": 0, "errmsg": "ok", "wxtoken": 777},
           "elected_comment": elected, "elected_comment_total_cnt": len(elected),
           "enabled": 0 if art["comment_id"] == "0" else 1, "friend_comment": [], "is_fans": 1,
           "logo_url": "http://wx.qlogo.cn/mmhead/Q3auHgzwzM4R3Hwm1K6R2KzVwQpbdPpYsbxaA3sdyCEbmrrA5CaoIQ/132",
           "my_comment": [], "nick_name": "访客", "only_fans_can_comment": False,
           "only_fans_days_can_comment": False, "is_fans_days": 0, "reply_flag": 1, "max_top_count": 3}
    # '&' only ever stands inside JSON strings, so escaping it here keeps the JSON valid.
    return compact_json(doc).replace("&", "\\u0026").encode()


def comment_body_2017(acct, msg, art):
    """The 2016-2017 reply: replies under reply.reply_list, without nick_name; no reply_new."""
    elected = []
    base_time = int(msg["datetime"]) + 600
    for n, c in enumerate(art["comments"] if art["comment_id"] != "0" else []):
        replies = [{"content": r.get("content", ""), "uin": 3000000000 + r_n,
                    "create_time": base_time + n * 60 + r_n * 30 + 20, "reply_id": r_n + 1,
                    "to_uin": 2000000 + n, "reply_like_num": r_n}
                   for r_n, r in enumerate(c.get("reply_new", {}).get("reply_list", []))]
        elected.append({
            "id": n + 1, "my_id": n + 1, "nick_name": c.get("nick_name", ""), "logo_url": c.get("logo_url", ""),
            "content": c.get("content", ""), "create_time": base_time + n * 60,
            "content_id": "%s%010d" % (art["comment_id"], n + 1), "like_id": 10001 + n,
            "like_num": 5 * (len(art["comments"]) - n), "like_status": 0, "is_from_friend": 0,
            "reply": {"reply_list": replies}, "is_from_me": 0, "is_top": 0})
    doc = {"base_resp": {"ret": 0, "errmsg": "ok"}, "enabled": 0 if art["comment_id"] == "0" else 1,
           "is_fans": 1, "nick_name": "访客",
           "logo_url": "http://wx.qlogo.cn/mmhead/Q3auHgzwzM4R3Hwm1K6R2KzVwQpbdPpYsbxaA3sdyCEbmrrA5CaoIQ/132",
           "my_comment": [], "elected_comment": elected, "friend_comment": [],
           "elected_comment_total_cnt": len(elected), "only_fans_can_comment": False}
    return compact_json(doc).replace("&", "\\u0026").encode()


COMMENT_NO_SESSION = b'{"base_resp":{"ret":-3,"errmsg":"no session","cookie_count":0}}'
# What the comment endpoint answers in place of JSON when it refuses a session (2026-27).
COMMENT_CLIENT_ONLY_PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>失效的验证页面</title></head>'
                            '<body><div class="weui-msg"><p class="weui-msg__title">请在微信客户端打开链接</p>'
                            '</div></body></html>').encode()
COMMENT_ERRORS = {
    "no_session": (b'{"base_resp":{"ret":-3,"errmsg":"no session"}}', "json"),
    "ret": (b'{"base_resp":{"ret":-2,"errmsg":"system error"}}', "json"),
    "not_json": (None, "html"),  # an error page where JSON was expected
}


def comment_error_body(error):
    """(body, "json" or "html") of an article configured to fail its comment request."""
    body, kind = COMMENT_ERRORS[error]
    return (body or error_page(200, "系统繁忙，请稍后再试")), kind


# ---------------------------------------------------------------- albums

ALBUM_UNKNOWN = b'{"base_resp":{"ret":10004,"errmsg":"album not exist"}}'


def album_item(acct, msg, art, pos, total):
    """One row of an album's list; every number a string, keys in the platform's order."""
    shade = int(art["sn"][:6], 16)
    return {
        "cover_img_1_1": "https://mmbiz.qpic.cn/mmbiz_jpg/%s/300" % art["sn"],
        "cover_theme_color": {"b": str(shade & 255), "g": str(shade >> 8 & 255), "r": str(shade >> 16 & 255)},
        "create_time": str(int(msg["datetime"])), "is_pay_subscribe": "1" if art["paid"] else "0",
        "is_read": "0", "item_show_type": str(art.get("item_show_type", 0)), "itemidx": art["idx"],
        "key": "%s_%s_%s" % (acct["fakeid"], art["mid"], art["idx"]), "msgid": art["mid"],
        "pos_num": str(total - pos), "title": art["title"], "tts_is_ban": "0",
        "url": "http://%s/s?__biz=%s&mid=%s&idx=%s&sn=%s&chksm=%s#rd"
               % (acct["host"], acct["biz"], art["mid"], art["idx"], art["sn"], art["chksm"]),
        "user_read_status": "0"}


def album_body(acct, album, entries, begin, count, first):
    """One page of an album's list: entries[begin:begin+count]. The list is one object when
    one item is on the page and absent when none is; base_info is full on the first page."""
    page = entries[begin:begin + count]
    more = begin + len(page) < len(entries) or album["stuck_cursor"] \
        or (album["empty_last_page"] and page and len(page) == count)
    resp = {}
    items = [album_item(acct, msg, art, begin + n, len(entries)) for n, (msg, art) in enumerate(page)]
    if len(items) == 1:
        resp["article_list"] = items[0]
    elif items:
        resp["article_list"] = items
    if first:
        resp["base_info"] = {"article_count": album["article_count"], "is_first_screen": "1",
                             "nickname": acct["name"], "service_type": "0", "title": album["title"]}
    else:
        resp["base_info"] = {"is_first_screen": "0"}
    resp.update({"continue_flag": "1" if more else "0", "is_show_subscribe": "0",
                 "reverse_continue_flag": "0" if first else "1", "verify_status": "0"})
    doc = {"base_resp": {"ret": 0, "errmsg": "ok", "exportkey_token": ""}, "getalbum_resp": resp}
    return compact_json(doc).encode()


def album_page(acct, album, entries):
    """The album as a page (no f=json): what a browser shows of the copied link."""
    rows = "".join('        <li class="album__list-item" data-msgid="%s" data-itemidx="%s">'
                   '<div class="album__item-title">%s</div></li>\n'
                   % (art["mid"], art["idx"], html.escape(plain_text(art["title"]), quote=False))
                   for _, art in entries[:10])
    return ('<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n</head>\n<body>\n'
            '<ul class="album__list">\n%s</ul>\n<script type="text/javascript">\n    window.cgiData = {\n'
            "        albumId: '%s',\n        title: '%s',\n        nick_name: '%s' || '',\n"
            "        article_count: '%s' * 1,\n    };\n</script>\n</body>\n</html>\n"
            % (html.escape(album["title"], quote=False), rows, album["album_id"], js_str(album["title"]),
               js_str(acct["name"]), album["article_count"])).encode()
