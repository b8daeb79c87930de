"""Response bodies of the stand-in platform, shaped like the real platform's pages.

Every builder is a pure function of the account and its arguments, so bodies are
deterministic. Big article pages come back as a list of byte parts whose padding
parts are shared between articles (a 200-article run of 2.5 MB pages must not
build 500 MB of fresh strings).
"""

import html
import json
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
    return {"copyright_stat": art["copyright_stat"], "del_flag": 1, "item_show_type": 0,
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
    if with_session:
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
                BIZ=acct["biz"], CAN_CONTINUE=1 if len(acct["messages"]) > shown else 0,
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


def article_parts(acct, msg, art, token, unlocked):
    """An article page as a list of byte parts. A paid page that is not unlocked shows
    only its first paragraph and the pay notice; padding (page_size) fills the rest."""
    locked = art["paid"] and not unlocked
    paragraphs = art["body_text"][:1] if locked else art["body_text"]
    msg_link = ("http://%s/s?__biz=%s&amp;mid=%s&amp;idx=%s&amp;sn=%s&amp;chksm=%s#rd"
                % (acct["host"], acct["biz"], art["mid"], art["idx"], art["sn"], art["chksm"]))
    values = dict(
        TITLE_ATTR=attr(art["title"]), TITLE_TEXT=art["title"].replace("<", "&lt;"),
        TITLE_JS=js_str(art["title"]), DIGEST=attr(art["digest"]), AUTHOR=attr(art["author"]),
        COVER=art["cover"], MSG_LINK=msg_link, NAME=acct["name"], USER_NAME=acct["user_name"],
        BIZ=acct["biz"], SN=art["sn"], MID=art["mid"], IDX=art["idx"], TOKEN=token,
        COPYRIGHT_LOGO=COPYRIGHT_LOGO if art["copyright_stat"] == 11 else "",
        COPYRIGHT_FLAG=1 if art["copyright_stat"] == 11 else 0,
        PAY_NOTICE=PAY_NOTICE if locked else "",
        T=int(msg["datetime"]) + 3600, DATETIME=int(msg["datetime"]), DATE=china_date(msg["datetime"]),
        COMMENT_ID=art["comment_id"], COMMENT_ENABLED=0 if art["comment_id"] == "0" else 1,
        PAY_FEE=200 if art["paid"] else "", NEED_PAY=1 if art["paid"] else 0,
        IS_PAID=1 if art["paid"] and unlocked else 0)
    head = fill(ARTICLE_HEAD, **values) + article_body(acct, art, paragraphs)
    middle = fill(ARTICLE_AFTER_CONTENT, **values)
    tail = fill(ARTICLE_TAIL, **values)
    head, middle, tail = head.encode(), middle.encode(), tail.encode()
    pad = art["page_size"] - len(head) - len(middle) - len(tail)
    content_fill = filler(CONTENT_UNIT, 0 if locked else max(0, pad // 2) // len(CONTENT_UNIT.encode()))
    script_fill = filler(SCRIPT_UNIT, max(0, pad - len(content_fill)) // len(SCRIPT_UNIT.encode()))
    spaces = b" " * max(0, pad - len(content_fill) - len(script_fill))  # a few bytes to the exact size
    parts = [head, content_fill, middle, script_fill, spaces, tail]
    return [p for p in parts if p]


DELETED_PAGE = """<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1.0,maximum-scale=1.0,user-scalable=0,viewport-fit=cover">
<title></title>
<link rel="stylesheet" href="https://res.wx.qq.com/open/libs/weui/1.1.1/weui.css">
</head>
<body id="" class="zh_CN ">
<div class="weui-msg">
    <div class="weui-msg__icon-area"><i class="weui-icon-info weui-icon_msg"></i></div>
    <div class="weui-msg__text-area">
        <h2 class="weui-msg__title">该内容已被发布者删除</h2>
        <p class="weui-msg__desc"></p>
    </div>
</div>
</body>
</html>
""".encode()


def error_page(status, text):
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%d</title></head>\n'
            '<body><div class="weui-msg"><h2 class="weui-msg__title">%s</h2></div></body></html>\n'
            % (status, text)).encode()


# ---------------------------------------------------------------- comments

def comment_body(acct, msg, art):
    """The comment endpoint's reply. '&' goes out as \\u0026, as the platform escapes it."""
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


COMMENT_NO_SESSION = b'{"base_resp":{"ret":-3,"errmsg":"no session","cookie_count":0}}'
