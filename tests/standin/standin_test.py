"""Self-test of the stand-in platform: python3 -m unittest discover -s tests/standin -p '*_test.py' -v"""

import gzip
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import standin_images  # noqa: E402
import standin_pages  # noqa: E402
from standin import SAMPLE_PATH, StandIn, generate_account, load_account  # noqa: E402
from standin_account import articles, generate_walk_account  # noqa: E402
from standin_tls import CertStore  # noqa: E402

HOST = "mp.weixin.qq.com"

# Key lines of the older article template, copied when today's form became the default:
# pages in the "2019" form must keep every one of them.
OLDER_FORM_LINES = [
    '<meta property="og:title" content="年度回顾：2025/2026 &quot;精选&quot;" />',
    '<meta property="twitter:site" content="微信公众平台" />',
    '        <title>年度回顾：2025/2026 "精选"</title>',
    'var t="1767142800",n="1767139200",i="2025-12-31";',
    'var i="",o=86400,f=new Date(1e3*e),r=1*t,l=n||"";',
    '        window.appmsg_token = "@@TOKEN@@";',
    '    var appmsg_token   = "@@TOKEN@@";',
    '    var ct = "1767139200";',
    "    var msg_title = '年度回顾：2025/2026 \\x22精选\\x22'.html(false);",
    '    var comment_id = "265000001600001001" || "265000001600001001" * 1;',
    '                      <a href="javascript:void(0);" id="js_name">山间小记</a>',
    '                <div class="rich_media_content " id="js_content" style="visibility: hidden;">',
    '<div id="js_like_toast" style="display: none;">',
    '                    <div class="pay__gift" id="js_pay_gift"><span class="pay__gift-title">赞赏</span>'
    '<a class="reward_button" id="js_reward_link" href="##">赞赏</a></div>',
]
# What no notice page may hold: a reader would take it for an article.
ARTICLE_MARKS = ["og:title", "msg_title", "create_time", "var ct", "window.ct", "comment_id", 'var t="']


class Tunnel:
    """One kept-alive HTTPS connection through the stand-in's CONNECT tunnel."""

    def __init__(self, srv, host=HOST):
        ctx = ssl.create_default_context(cafile=srv.ca_file)
        self.host = host
        self.conn = http.client.HTTPSConnection("127.0.0.1", srv.port, context=ctx, timeout=30)
        self.conn.set_tunnel(host, 443)

    def get(self, link, headers=()):
        u = urlsplit(link)
        self.conn.putrequest("GET", u.path + ("?" + u.query if u.query else ""),
                             skip_host=True, skip_accept_encoding=True)
        for name, value in [("Host", self.host), *headers]:
            self.conn.putheader(name, value)
        self.conn.endheaders()
        resp = self.conn.getresponse()
        return resp, resp.read()

    def close(self):
        self.conn.close()


def get(srv, link, headers=()):
    t = Tunnel(srv)
    try:
        resp, body = t.get(link, headers)
        return resp, body
    finally:
        t.close()


def getmsg_link(srv, offset, key=None):
    base = srv.history_link(key).replace("action=home", "action=getmsg", 1)
    return base + "&f=json&count=10&is_ok=1&offset=%d" % offset


def page_of(srv, link, headers=()):
    resp, body = get(srv, link, headers)
    return body.decode()


def js_decode(text):
    """Undoes the hex and backslash escapes of a JsDecode('…') argument."""
    return re.sub(r"\\(x[0-9a-fA-F]{2}|\\)",
                  lambda m: "\\" if m.group(1) == "\\" else chr(int(m.group(1)[1:], 16)), text)


def picture_urls(page):
    """The item-level cdn_url of each picture of an image share (nested ones are no pictures)."""
    start = page.index("window.picture_page_info_list = [")
    depth, urls = 0, []
    for line in page[start:].split("\n")[1:]:
        if depth == 0 and line.strip() == "];":
            break
        found = re.match(r"\s*cdn_url: '(.*)',$", line)
        if found and depth == 1:
            urls.append(js_decode(found.group(1)))
        depth += line.count("{") - line.count("}")
    return urls


def record(acct, title):
    return next((m, a) for m, a in articles(acct) if a["title"] == title)


class StandInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="standin-test-")
        cls.srv = StandIn(account=load_account(), state_dir=cls.dir).start()
        cls.acct = cls.srv.account
        cls.links = cls.srv.links()

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def tearDown(self):
        self.srv.clear_faults()

    def test_history_page_sets_cookies_and_token(self):
        resp, body = get(self.srv, self.links["history"])
        self.assertEqual(resp.status, 200)
        cookies = resp.headers.get_all("Set-Cookie")
        self.assertEqual([c.split("=", 1)[0] for c in cookies], [c["name"] for c in self.acct["cookies"]])
        self.assertIn("wap_sid2=%s; Path=/; HttpOnly; Expires=" % self.acct["cookies"][-1]["value"], cookies[-1])
        self.assertIn('window.appmsg_token = "%s";' % self.acct["token"], body.decode())

        resp, body = get(self.srv, self.links["history_expired"])
        self.assertIsNone(resp.headers.get_all("Set-Cookie"))
        self.assertIn('window.appmsg_token = "";', body.decode())

    def test_message_list_pages_through_the_account(self):
        acct = generate_account(25, subs_per_message=1)  # 13 messages: pages of 10 and 3
        with StandIn(account=acct, state_dir=self.dir) as srv:
            titles, offset, pages = [], 0, 0
            while pages < 5:  # bounded, should the stand-in never say it is done
                resp, body = get(srv, getmsg_link(srv, offset))
                doc = json.loads(body)
                self.assertEqual(list(doc), ["ret", "errmsg", "msg_count", "can_msg_continue", "general_msg_list",
                                             "next_offset", "video_count", "use_video_tab", "real_type",
                                             "home_page_list"])
                self.assertIn(b"http:\\\\/\\\\/mp.weixin.qq.com\\\\/s?__biz=", body)  # '\/' inside the string
                for item in json.loads(doc["general_msg_list"])["list"]:
                    ext = item["app_msg_ext_info"]
                    self.assertIn("&amp;mid=", ext["content_url"])
                    titles += [ext["title"]] + [s["title"] for s in ext["multi_app_msg_item_list"]]
                self.assertEqual(doc["next_offset"], offset + doc["msg_count"])
                offset, pages = doc["next_offset"], pages + 1
                if doc["can_msg_continue"] != 1:
                    break
            self.assertEqual((pages, offset), (2, 13))
            self.assertEqual(titles, [a["title"] for m in acct["messages"] for a in m["articles"]])
            self.assertEqual(json.loads(get(srv, getmsg_link(srv, 0, key="bad"))[1])["ret"], -3)

    def test_sample_message_list_shapes(self):
        doc = json.loads(get(self.srv, getmsg_link(self.srv, 0))[1])
        items = json.loads(doc["general_msg_list"])["list"]
        self.assertEqual((doc["msg_count"], doc["can_msg_continue"]), (8, 0))
        self.assertEqual(sum("app_msg_ext_info" not in i for i in items), 1)  # the text message
        subs = [s for i in items if "app_msg_ext_info" in i for s in i["app_msg_ext_info"]["multi_app_msg_item_list"]]
        self.assertIn("山里的秋天 &amp; 冬天", [s["title"] for s in subs])
        self.assertIn(100, [s["copyright_stat"] for s in subs])
        # Titles as the list sends them: HTML references kept, a no-break space kept.
        mains = [i["app_msg_ext_info"]["title"] for i in items if "app_msg_ext_info" in i]
        self.assertIn("Tom &amp; Jerry &quot;精选&quot;", mains)
        self.assertIn("山路\u00a0十八弯：秋日徒步记", [s["title"] for s in subs])
        self.assertEqual({s["title"][:2]: s["item_show_type"] for s in subs if s["title"][:2] in ("周末", "图说")},
                         {"周末": 10, "图说": 8})

    def test_today_form_has_what_readers_need(self):
        art = self.acct["messages"][0]["articles"][0]
        tok = self.acct["token"]
        page = page_of(self.srv, self.links["article"])
        for marker in ['<meta property="og:title" content="年度回顾：2025/2026 &quot;精选&quot;" />',
                       '<meta property="twitter:site" content="微信公众平台" />', "<title></title>",
                       'window.appmsg_token = "" || "";', 'var appmsg_token = "%s" || "";' % tok,
                       'var create_time = "1767139200" * 1;', 'var ct = "1767139200";',
                       "var comment_id = '%s' || '0';" % art["comment_id"],
                       "var msg_title = '年度回顾：2025/2026 &quot;精选&quot;'.html(false);",
                       '<a href="javascript:void(0);" class="wx_tap_link js_wx_tap_highlight weui-wa-hotarea" '
                       'id="js_name">',
                       '<div class="rich_media_content js_underline_content\n   autoTypeSetting24psection\n  " '
                       'id="js_content" style="visibility: hidden; opacity: 0; ">',
                       "?wx_fmt=png&amp;tp=webp&amp;wxfrom=5&amp;wx_lazy=1#imgIndex=2",
                       "background-image: url(&quot;https://mmbiz.qpic.cn/", "var isPaid = '0' * 1;"]:
            self.assertIn(marker, page)
        for absent in ['var t="', "js_like_toast", "pay__notice-btn-wrp", 'class="pay__tag"', 'id="js_name">山间小记']:
            self.assertNotIn(absent, page)
        self.assertIsNone(re.search(r"<img[^>]*\ssrc=", page), "images carry data-src only")
        body_end = page.index("</div>", page.index('<p style="display: none;">'))
        script = page.index("<script", body_end)
        self.assertIn("data-src=", page[script:page.index("</script>", script)])  # one inside a script
        # The token early is always empty; the time and the ids stand after the body, the
        # page's own id before the related articles' ids (which are other articles' ids).
        self.assertLess(page.index("window.appmsg_token"), page.index('id="js_content"'))
        self.assertLess(body_end, page.index("var create_time"))
        own = page.index("var comment_id = '")
        others = [a["comment_id"] for _, a in articles(self.acct) if a is not art and a["comment_id"] != "0"]
        related = re.findall(r"comment_id: '(\d+)'", page) + re.findall(r"comment_id_list = \['(\d+)'", page)
        self.assertTrue(related and set(related) <= set(others), related)
        self.assertLess(own, page.index("comment_id_list"))
        self.assertLess(own, page.index("related: [{comment_id"))

        plain = page_of(self.srv, self.links["article_plain"])
        self.assertIn('var appmsg_token = "" || "";', plain)
        self.assertNotIn(tok, plain)
        # The session cookie alone also brings the token back.
        cookied = page_of(self.srv, self.links["article_plain"], [("Cookie", self.srv.session_cookie_header())])
        self.assertIn('var appmsg_token = "%s" || "";' % tok, cookied)
        self.assertIn('content="年度回顾：2025/2026 &quot;精选&quot;"', page_of(self.srv, self.links["short_article"]))
        off = page_of(self.srv, self.links["no_comment_article"])
        self.assertIn("var comment_id = '0' || '0';", off)
        self.assertRegex(off, r"comment_id_list = \['[1-9]")  # a careless reader's wrong pick

    def test_titles_are_escaped_as_today_s_pages_do(self):
        for title, shown in [('Tom & Jerry "精选"', "Tom &amp; Jerry &quot;精选&quot;"),
                             ("Tom &amp; Jerry &quot;精选&quot;", "Tom &amp; Jerry &quot;精选&quot;"),
                             ("a<b> &#34;c&#x22; R&D", "a&lt;b&gt; &quot;c&quot; R&amp;D"),
                             ("山路\u00a0十八弯", "山路\u00a0十八弯")]:
            with self.subTest(title):
                self.assertEqual(standin_pages.attr_escaped(title), shown)
        page = page_of(self.srv, self.links["entity_article"])
        self.assertIn('<meta property="og:title" content="Tom &amp; Jerry &quot;精选&quot;" />', page)
        _, nbsp = record(self.acct, "山路\u00a0十八弯：秋日徒步记")
        self.assertIn('content="山路\u00a0十八弯：秋日徒步记" />', page_of(self.srv, self.srv.article_link(nbsp)))

    def test_older_form_kept_as_it_was(self):
        with open(SAMPLE_PATH, encoding="utf-8") as f:
            raw = json.load(f)
        raw["page_form"] = "2019"
        with StandIn(account=raw, state_dir=self.dir) as srv:
            tok = srv.account["token"]
            page = page_of(srv, srv.links()["article"])
            for line in OLDER_FORM_LINES:
                self.assertIn(line.replace("@@TOKEN@@", tok) + "\n", page)
            self.assertNotIn("var create_time", page)
            self.assertLess(page.index('id="js_content"'), page.index('id="js_like_toast"'))
            plain = page_of(srv, srv.links()["article_plain"])
            self.assertIn('    var appmsg_token   = "";', plain)
        # An article's own form wins over the account's.
        acct = load_account({"messages": [{"articles": [{"title": "旧", "page_form": "2019"}, {"title": "新"}]}]})
        msg = acct["messages"][0]
        forms = [b"".join(standin_pages.article_parts(acct, msg, a, "", False)) for a in msg["articles"]]
        self.assertEqual([b"js_like_toast" in f for f in forms], [True, False])
        with self.assertRaises(ValueError):
            load_account({"messages": [{"articles": [{"title": "x", "page_form": "2018"}]}]})

    def test_page_size_pads_both_forms_with_shared_parts(self):
        for form in ("2025", "2019"):
            with self.subTest(form):
                acct = generate_account(3, page_size=300_000, subs_per_message=2, page_form=form)
                msg = acct["messages"][0]
                first, second = (standin_pages.article_parts(acct, msg, a, "", False) for a in msg["articles"][:2])
                self.assertEqual(len(b"".join(first)), 300_000)
                self.assertTrue(first[-1].endswith(b"</html>\n"))
                self.assertIs(first[1], second[1])  # the padding is one object, not a copy per page
                self.assertEqual(b"js_like_toast" in b"".join(first), form == "2019")

    def test_paid_article_needs_the_session_cookie(self):
        last = "这是只有付费读者才能看到的段落"
        locked = page_of(self.srv, self.links["paid_article"])
        self.assertIn('class="pay__notice-btn-wrp"', locked)
        self.assertIn("var isPaid = '0' * 1;", locked)
        self.assertNotIn(last, locked)
        self.assertNotIn('class="pay__tag"', locked)
        full = page_of(self.srv, self.links["paid_article"], [("Cookie", self.srv.session_cookie_header())])
        self.assertNotIn("pay__notice-btn-wrp", full)
        self.assertIn(last, full)
        self.assertIn('<span class="pay__tag">已付费</span>', full)
        self.assertIn("var isPaid = '1' * 1;", full)
        # A reader who has not paid: the cookie does not unlock it, in either form.
        msg, art = next((m, a) for m in self.acct["messages"] for a in m["articles"] if a["paid"])
        for form in ("2025", "2019"):
            still = standin_pages.article_parts(self.acct, msg, dict(art, paid_unlockable=False, page_form=form),
                                                "", False)
            self.assertIn(b'class="pay__notice-btn-wrp"', b"".join(still))

    def test_comment_endpoint_needs_token_and_cookie(self):
        cookie = [("Cookie", self.srv.session_cookie_header())]
        resp, body = get(self.srv, self.links["comment"], cookie)
        self.assertIn(b"\\u0026", body)  # '&' escaped the platform's way
        doc = json.loads(body)
        self.assertEqual(doc["base_resp"]["ret"], 0)
        first = doc["elected_comment"][0]
        self.assertEqual(first["content"], "写得真好，山里的风 & 城里的雨都在这里。<br/>期待明年！")
        self.assertEqual([r["nick_name"] for r in first["reply_new"]["reply_list"]], ["", "溪边的石头"])
        self.assertEqual(doc["elected_comment_total_cnt"], 2)
        for link, headers in [(self.links["comment"], []),
                              (self.links["comment"].replace("appmsg_token=1093_", "appmsg_token=9_"), cookie)]:
            self.assertEqual(json.loads(get(self.srv, link, headers)[1])["base_resp"]["ret"], -3)

    def test_comments_in_the_2017_form_and_failing_comment_requests(self):
        cookie = [("Cookie", self.srv.session_cookie_header())]
        _, art = record(self.acct, "旧版留言：山中来信")
        doc = json.loads(get(self.srv, self.srv.comment_link(art), cookie)[1])
        first = doc["elected_comment"][0]
        self.assertEqual((first["nick_name"], first["content"]), ("写信的人", "信收到了，山里一切都好[微笑]"))
        self.assertEqual([r["content"] for r in first["reply"]["reply_list"]], ["见字如面。"])
        self.assertNotIn("nick_name", first["reply"]["reply_list"][0])
        self.assertNotIn("reply_new", json.dumps(doc))

        acct = load_account({"messages": [{"articles": [
            {"title": "a", "comment_error": "no_session"}, {"title": "b", "comment_error": "ret"},
            {"title": "c", "comment_error": "not_json"}]}]})
        with StandIn(account=acct, state_dir=self.dir) as srv:
            got = []
            for art in acct["messages"][0]["articles"]:
                resp, body = get(srv, srv.comment_link(art), [("Cookie", srv.session_cookie_header())])
                got.append((resp.status, body[:1], json.loads(body)["base_resp"]["ret"] if body[:1] == b"{" else None))
            self.assertEqual(got, [(200, b"{", -3), (200, b"{", -2), (200, b"<", None)])

    def test_share_posts_keep_text_and_pictures_in_script(self):
        cases = {
            "text_share_article": (['class="page_pages share_content_page  "',
                                    '<meta property="og:title"\n    content="',
                                    '<p id="js_text_desc" class="share_notice_inner js_underline_content "></p>',
                                    '<div id="js_content">', "window.cgiDataNew = {"],
                                   ["var ct", "create_time", "var comment_id", "var msg_title",
                                    "picture_page_info_list"]),
            "image_share_article": (['<div id="js_article" class="share_content_page">',
                                     '<div class="share_content_page_bd" id="js_base_container"></div>',
                                     '<meta property="og:title" content="图说｜山间的四个早晨" />',
                                     "window.msg_title = '图说｜山间的四个早晨' || '';", "var ct = {"],
                                    ["js_content", "create_time", "var comment_id", "var msg_title"]),
        }
        for name, (present, absent) in cases.items():
            with self.subTest(name):
                page = page_of(self.srv, self.links[name])
                for marker in present:
                    self.assertIn(marker, page)
                for marker in absent:
                    self.assertNotIn(marker, page)
                art = next(a for _, a in articles(self.acct) if a["kind"] == name[:-len("_article")])
                self.assertIn("window.ct = '%d' || '';" % record(self.acct, art["title"])[0]["datetime"], page)
                own = page.index("comment_id: JsDecode('%s')," % art["comment_id"])
                self.assertLess(own, page.index("segment_comment_id"))  # other ids come after its own
                text = re.search(r"content_noencode: JsDecode\('(.*)'\),", page).group(1)
                self.assertEqual(js_decode(text), art["share_text"])
        text_share = page_of(self.srv, self.links["text_share_article"])
        title = re.search(r'<meta property="og:title"\n    content="(.*)" />', text_share).group(1)
        self.assertGreater(len(title), 300)
        self.assertEqual(title.count("\\n"), 7)  # a backslash and an n, not a line break
        self.assertIn(r"\x0a", text_share)
        self.assertIn(r"\x22", text_share)
        self.assertIn(r"\x3c", text_share)
        image_share = page_of(self.srv, self.links["image_share_article"])
        self.assertLess(image_share.index("var ct = {"), image_share.index("window.ct = '"))
        _, art = record(self.acct, "图说｜山间的四个早晨")
        urls = picture_urls(image_share)
        self.assertEqual(urls, [p["cdn_url"] for p in art["pictures"]])
        self.assertTrue(all(u.endswith("?wx_fmt=png&amp;from=appmsg") for u in urls))
        self.assertIn(r"/0?wx_fmt=png\x26amp;from=appmsg'", image_share)
        self.assertGreater(image_share.count("cdn_url: '"), len(urls))  # the nested ones are there too

    def test_notices_carry_their_texts_and_nothing_of_an_article(self):
        cases = [(self.links["notice_deleted"], "", ['<div class="weui-msg__title warn">该内容已被发布者删除</div>',
                                                     'window.appmsg_token = "" || "";']),
                 (self.links["deleted_article"], "", ["该内容已被发布者删除"]),  # an article the platform does not know
                 (self.links["notice_violation"], "", ["<h2 class='weui-msg__title title'>\n            此内容因违规无法查看\n"
                                                       "        </h2>", 'class="weui-msg__desc"']),
                 (self.links["notice_unavailable"], "该内容暂时无法查看", ["<p>该内容暂时无法查看</p>"])]
        acct = load_account({"messages": [{"articles": [{"title": "验证", "notice": "verify"}]}]})
        with StandIn(account=acct, state_dir=self.dir) as srv:
            cases.append((srv.links()["notice_verify"], "", ['<h2 class="weui-msg__title">环境异常</h2>',
                                                             "完成验证后即可继续访问"]))
            verify = get(srv, cases[-1][0])
        for link, title, markers in cases:
            with self.subTest(markers[0]):
                resp, body = verify if "环境异常" in markers[0] else get(self.srv, link)
                page = body.decode()
                self.assertEqual(resp.status, 200)
                self.assertIn("<title>%s</title>" % title, page)
                for marker in markers:
                    self.assertIn(marker, page)
                for mark in ARTICLE_MARKS:
                    self.assertNotIn(mark, page)
        self.assertNotIn("weui-msg", page_of(self.srv, self.links["notice_unavailable"]))

    def test_verification_after_n_article_requests(self):
        with StandIn(account=load_account(), state_dir=self.dir, verify_after=2) as srv:
            link = srv.links()["article"]

            def verified(n):
                return ["环境异常" in page_of(srv, link) for _ in range(n)]

            self.assertEqual(verified(4), [False, False, True, True])
            self.assertEqual(page_of(srv, srv.links()["history"]).count("环境异常"), 0)  # only articles
            self.assertEqual([r["fault"] for r in srv.requests("article")], [None, None, "verify", "verify"])
            srv.set_verify_after(None)
            self.assertEqual(verified(2), [False, False])
            srv.set_verify_after(0)
            srv.add_fault("article", "status500")  # the verification page comes first
            self.assertEqual(verified(1), [True])
            self.assertEqual(srv.requests("article")[-1]["status"], 200)

    def test_closed_message_list(self):
        acct = load_account({"list_closed": True, "messages": [{"articles": [{"title": "还在"}]}]})
        with StandIn(account=acct, state_dir=self.dir) as srv:
            self.assertEqual(get(srv, getmsg_link(srv, 0))[1],
                             b'{"ret":0,"errmsg":"ok","msg_count":0,"can_msg_continue":0,"home_page_list":[]}')
            self.assertEqual(json.loads(get(srv, getmsg_link(srv, 0, key="bad"))[1])["ret"], -3)
            history = page_of(srv, srv.links()["history"])
            self.assertIn("var can_msg_continue = '0' * 1;", history)
            self.assertNotIn("还在", history)
            self.assertIn("还在", page_of(srv, srv.links()["article"]))  # its articles are still there

    def walk_album(self, srv, album_id, count=20, limit=6):
        """Pages of an album's list, following the cursor as a client would, at most limit."""
        pages, begin = [], None
        while len(pages) < limit:
            resp, body = get(srv, srv.album_json_link(album_id, count, begin))
            self.assertEqual(resp.getheader("Content-Type"), "application/json; charset=UTF-8")
            doc = json.loads(body)["getalbum_resp"]
            pages.append(doc)
            listed = doc.get("article_list", [])
            listed = [listed] if isinstance(listed, dict) else listed
            if doc["continue_flag"] != "1" or not listed:
                break
            begin = (listed[-1]["msgid"], listed[-1]["itemidx"])
        return pages

    def test_album_pages_walk_every_item_once(self):
        # (articles in the album, album options, the pages' lists: "list" of n, "object", or absent)
        cases = [(45, {}, [("list", 20), ("list", 20), ("list", 5)]),
                 (41, {}, [("list", 20), ("list", 20), ("object", 1)]),
                 (40, {"empty_last_page": True}, [("list", 20), ("list", 20), ("absent", 0)])]
        for n, options, shapes in cases:
            with self.subTest(n=n, **options):
                acct = generate_account(n, subs_per_message=2, album_size=n)
                acct["albums"][0].update(options)
                with StandIn(account=acct, state_dir=self.dir) as srv:
                    album = srv.account["albums"][0]
                    pages = self.walk_album(srv, album["album_id"], count=30)  # more than 20 still gives 20
                    kinds = {r["kind"] for r in srv.requests()}
                seen, items = [], []
                for p in pages:
                    listed = p.get("article_list")
                    form = "absent" if listed is None else "object" if isinstance(listed, dict) else "list"
                    listed = [] if listed is None else [listed] if isinstance(listed, dict) else listed
                    seen.append((form, len(listed)))
                    items += listed
                self.assertEqual(seen, shapes)
                self.assertEqual([(i["msgid"], i["itemidx"]) for i in items],
                                 [(a["mid"], a["idx"]) for _, a in list(articles(acct))[:n]])
                self.assertEqual([p["continue_flag"] for p in pages], ["1"] * (len(shapes) - 1) + ["0"])
                self.assertEqual(pages[0]["base_info"]["article_count"], str(n))
                self.assertEqual(pages[0]["base_info"]["title"], album["title"])
                self.assertNotIn("title", pages[1]["base_info"])
                self.assertEqual(kinds, {"album"})
                first = items[0]
                self.assertTrue(all(isinstance(v, str) for v in first.values() if not isinstance(v, dict)))
                self.assertRegex(first["url"], r"^http://mp\.weixin\.qq\.com/s\?__biz=[^&]+&mid=\d+&idx=\d+"
                                               r"&sn=[0-9a-f]+&chksm=[0-9a-f]+#rd$")
                self.assertEqual(first["create_time"], str(acct["messages"][0]["datetime"]))

    def test_walk_account_pages_name_their_sources_and_new_articles_join_their_lists(self):
        with StandIn(account=generate_walk_account(), state_dir=self.dir) as srv:
            arts = [a for _, a in articles(srv.account)]
            third = srv.account["albums"][2]["album_id"]
            _, page = get(srv, srv.article_link(arts[25], session=False))
            self.assertIn("album_id: JsDecode('%s')" % third, page.decode())
            _, page = get(srv, srv.article_link(arts[10], session=False))
            self.assertIn("mid=%s&amp;idx=1" % arts[53]["mid"], page.decode())
            _, page = get(srv, srv.article_link(arts[30], session=False))
            self.assertNotIn(third, page.decode(), "the third album is named in one page only")
            first = srv.account["albums"][0]["album_id"]
            new = srv.add_articles(["新的一篇"], album_id=first)
            listed = self.walk_album(srv, first)[0]["article_list"]
            self.assertEqual((listed[0]["msgid"], listed[0]["title"]), (new[0]["mid"], "新的一篇"))
            self.assertEqual(len(listed), 20)
            _, page = get(srv, srv.article_link(new[0], session=False))
            self.assertIn("新的一篇", page.decode())

    def test_album_answers_without_a_session(self):
        copied = json.loads(get(self.srv, self.links["album"].replace("#wechat_redirect", "&f=json"))[1])
        self.assertEqual((len(copied["getalbum_resp"]["article_list"]), copied["getalbum_resp"]["continue_flag"]),
                         (3, "1"))  # the copied link asks for 3
        doc = json.loads(get(self.srv, self.srv.album_json_link("3120000000000000017"))[1])
        self.assertEqual((doc["base_resp"]["ret"], doc["getalbum_resp"]["continue_flag"]), (0, "0"))
        titles = [i["title"] for i in doc["getalbum_resp"]["article_list"]]
        self.assertEqual(titles, ["山里的秋天 &amp; 冬天", "一张老照片背后的故事", "编辑部的第一封信", "合集番外：冬天的山"])
        unknown = self.links["album_unknown"].replace("#wechat_redirect", "&f=json")
        self.assertEqual(json.loads(get(self.srv, unknown)[1]),
                         {"base_resp": {"ret": 10004, "errmsg": "album not exist"}})
        self.assertIn("<title>山间四季</title>", page_of(self.srv, self.links["album"]))
        # An article only the album holds is served like any other, in today's form.
        only = doc["getalbum_resp"]["article_list"][-1]
        page = page_of(self.srv, only["url"].replace("http://", "https://"))
        self.assertIn('<meta property="og:title" content="合集番外：冬天的山" />', page)
        self.assertIn('var ct = "%s";' % only["create_time"], page)
        # A shortfall: the album says it holds more than it lists.
        acct = generate_account(3, album_size=3)
        acct["albums"][0]["article_count"] = "9"
        with StandIn(account=acct, state_dir=self.dir) as srv:
            pages = self.walk_album(srv, acct["albums"][0]["album_id"])
        self.assertEqual((len(pages), pages[0]["base_info"]["article_count"], len(pages[0]["article_list"])),
                         (1, "9", 3))

    def test_stuck_album_cursor_repeats_its_page(self):
        acct = generate_account(25, album_size=25)
        acct["albums"][0]["stuck_cursor"] = True
        with StandIn(account=acct, state_dir=self.dir) as srv:
            pages = self.walk_album(srv, acct["albums"][0]["album_id"], limit=3)
        self.assertEqual(len(pages), 3)  # the walk only stopped at its own limit
        self.assertEqual([p["continue_flag"] for p in pages], ["1", "1", "1"])
        self.assertEqual(pages[0]["article_list"], pages[2]["article_list"])

    def test_certificates_are_rsa(self):
        state = tempfile.mkdtemp(prefix="standin-rsa-")
        try:
            # A state dir left with an EC authority gets an RSA one instead.
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", os.path.join(state, "ca.key"), "-out", os.path.join(state, "ca.pem"),
                            "-days", "1", "-subj", "/CN=old"], check=True, capture_output=True, timeout=60)
            store = CertStore(state)
            store.context(HOST)
            for name in ("ca.pem", "leaf-%s.pem" % HOST):
                text = subprocess.run(["openssl", "x509", "-in", os.path.join(state, name), "-noout", "-text"],
                                      check=True, capture_output=True, text=True, timeout=60).stdout
                self.assertIn("Public Key Algorithm: rsaEncryption", text, name)
                self.assertIn("Signature Algorithm: sha256WithRSAEncryption", text, name)
                self.assertNotIn("ecdsa", text.lower(), name)
            self.assertTrue(ssl.create_default_context(cafile=store.ca_file))
        finally:
            shutil.rmtree(state, ignore_errors=True)

    def test_faults(self):
        link = self.links["article"]
        self.srv.add_fault(match="article", fault="cut", times=1)
        with self.assertRaises(http.client.IncompleteRead):
            get(self.srv, link)
        self.srv.add_fault(match="mid=2650000016", fault="drop", times=1)
        with self.assertRaises(http.client.RemoteDisconnected):
            get(self.srv, link)
        self.srv.add_fault(match="article", fault="cut_chunked", times=1)
        with self.assertRaises(http.client.IncompleteRead):
            get(self.srv, link)
        self.srv.add_fault(match="article", fault="status500", times=1)
        resp, body = get(self.srv, link)
        self.assertEqual(resp.status, 500)
        self.assertTrue(body.rstrip().endswith(b"</html>"))
        self.srv.add_fault(match="article", fault="redirect", times=1, location="https://example.test/x")
        self.assertEqual(get(self.srv, link)[0].getheader("Location"), "https://example.test/x")
        for fault, ret in [("session_expired", -3), ("freq_control", -6)]:
            self.srv.add_fault(match="getmsg", fault=fault, times=1)
            self.assertEqual(json.loads(get(self.srv, getmsg_link(self.srv, 0))[1])["ret"], ret)
        self.srv.add_fault(match="getmsg", fault="invalid_inner_json", times=1)
        with self.assertRaises(ValueError):
            json.loads(json.loads(get(self.srv, getmsg_link(self.srv, 0))[1])["general_msg_list"])
        # Every rule is used up: the page comes whole again.
        resp, body = get(self.srv, link)
        self.assertEqual((resp.status, len(body)), (200, int(resp.getheader("Content-Length"))))
        with self.assertRaises(ValueError):
            self.srv.add_fault(match="article", fault="no_such_fault")

    def test_stall_holds_the_request_in_flight_until_stop(self):
        errors = []

        def fetch(t, link):
            try:
                t.get(link)
            except (http.client.HTTPException, OSError) as e:
                errors.append(e)
            finally:
                t.close()

        with StandIn(account=load_account(), state_dir=self.dir) as srv:
            srv.add_fault(match="article", fault="stall")
            threads = [threading.Thread(target=fetch, args=(Tunnel(srv), srv.links()["article"])) for _ in range(3)]
            for t in threads:
                t.start()
            deadline = time.monotonic() + 30  # a bound for a broken stand-in, not a speed check
            while srv.in_flight("article") < 3 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(srv.max_in_flight("article"), 3)
            self.assertIsNone(srv.requests("article")[0]["t_end"])
        for t in threads:
            t.join(30)
        self.assertEqual(len(errors), 3)  # each client saw its body broken off
        self.assertEqual(srv.in_flight("article"), 0)
        self.assertTrue(all(r["t_end"] for r in srv.requests()))

    def test_log_keeps_wire_header_order_and_connections_are_reused(self):
        self.srv.reset_counters()
        self.srv.clear_requests()
        order = [("Authority", HOST), ("Scheme", "https"), ("Accept", "text/html"), ("User-Agent", "t/1")]
        t = Tunnel(self.srv)
        try:
            t.get(self.links["article"], order)
            t.get(self.links["history"], order)
        finally:
            t.close()
        reqs = self.srv.requests()
        self.assertEqual([r["kind"] for r in reqs], ["article", "history"])
        self.assertEqual([h[0] for h in reqs[0]["headers"]], ["Host", "Authority", "Scheme", "Accept", "User-Agent"])
        self.assertEqual(reqs[0]["conn_id"], reqs[1]["conn_id"])
        self.assertEqual(self.srv.tls_handshakes, 1)
        self.assertIn(("key", self.acct["key"]), [tuple(p) for p in reqs[0]["query"]])
        self.assertLessEqual(reqs[0]["t_start"], reqs[0]["t_end"])

    @unittest.skipUnless(shutil.which("curl"), "needs curl")
    def test_curl_reuses_one_tunnel_and_plain_proxy_works(self):
        self.srv.reset_counters()
        curl = ["curl", "-sS", "--proxy", "http://127.0.0.1:%d" % self.srv.port, "--cacert", self.srv.ca_file]
        out = subprocess.run(curl + ["-o", "/dev/null", "-o", "/dev/null", "-w", "%{http_code}\n",
                                     self.links["article"], self.links["history"]],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.stdout.split(), ["200", "200"], out.stderr)
        self.assertEqual(self.srv.tls_handshakes, 1)
        plain = subprocess.run(curl + [self.links["http_article"]], capture_output=True, timeout=60)
        self.assertIn('<meta property="og:title"'.encode(), plain.stdout)
        self.assertFalse(self.srv.requests()[-1]["tls"])
        refused = subprocess.run(curl + ["https://unknown.example.test/"], capture_output=True, timeout=60)
        self.assertNotEqual(refused.returncode, 0)
        self.assertEqual(self.srv.connects[-1], "unknown.example.test")

    def test_big_pages_stream_to_many_connections_at_once(self):
        size = 2_000_000
        acct = generate_account(12, page_size=size, subs_per_message=0, gzip=True)
        with StandIn(account=acct, state_dir=self.dir) as srv:
            results = {}

            def fetch(i, art):
                extra = [("Accept-Encoding", "gzip")] if i == 0 else []
                resp, body = get(srv, srv.article_link(art), extra)
                if resp.getheader("Content-Encoding") == "gzip":
                    body = gzip.decompress(body)
                results[i] = body

            threads = [threading.Thread(target=fetch, args=(i, m["articles"][0]))
                       for i, m in enumerate(acct["messages"])]
            for t in threads:
                t.start()
            for t in threads:
                t.join(120)
            self.assertEqual(sorted(results), list(range(12)))
            for i, body in results.items():
                self.assertEqual(len(body), size)
                self.assertIn(acct["messages"][i]["articles"][0]["title"].encode(), body)
                self.assertTrue(body.endswith(b"</html>\n"))
            self.assertEqual(srv.tls_handshakes, 12)

    def test_cli_writes_its_state_file_and_stops_on_sigterm(self):
        state = tempfile.mkdtemp(prefix="standin-cli-")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin.py")
        proc = subprocess.Popen([sys.executable, script, "--state-dir", state, "--generate", "3", "--album", "2",
                                 "--page-form", "2019", "--verify-after", "1"])
        try:
            info_path = os.path.join(state, "standin.json")
            deadline = time.monotonic() + 30
            while not os.path.exists(info_path) and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.05)
            with open(info_path, encoding="utf-8") as f:
                info = json.load(f)
            self.assertEqual(info["env"]["https_proxy"], "http://127.0.0.1:%d" % info["port"])
            self.assertIn("album", info["links"])

            def plain_get(link):
                with socket.create_connection(("127.0.0.1", info["port"])) as s:
                    s.sendall(b"GET " + link.encode() + b" HTTP/1.1\r\nHost: " + HOST.encode()
                              + b"\r\nConnection: close\r\n\r\n")
                    data = b""
                    while chunk := s.recv(65536):
                        data += chunk
                return data

            data = plain_get(info["links"]["http_article"])
            self.assertTrue(data.startswith(b"HTTP/1.1 200 OK"))
            self.assertIn("第1篇".encode(), data)
            self.assertIn(b"js_like_toast", data)  # the form asked for
            self.assertIn("环境异常".encode(), plain_get(info["links"]["http_article"]))  # after the first one
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(30), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
            shutil.rmtree(state, ignore_errors=True)


SIGNATURES = {"png": b"\x89PNG\r\n\x1a\n", "jpg": b"\xff\xd8\xff", "gif": b"GIF89a", "webp": b"RIFF",
              "bmp": b"BM", "svg": b"<?xml"}
PICTURE_ADDRESS = re.compile(r'(https?://(?:mmbiz\.qpic\.cn|wx\.qlogo\.cn|mmbiz\.qlogo\.cn)/[^"\'&#)\s\\]+)')


def plain_request(srv, url, headers=()):
    """One absolute-form request to the proxy (no tunnel): status line, headers, body."""
    with socket.create_connection(("127.0.0.1", srv.port), timeout=30) as s:
        host = urlsplit(url).hostname
        lines = ["GET %s HTTP/1.1" % url, "Host: %s" % host, "Connection: close"]
        lines += ["%s: %s" % h for h in headers]
        s.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    fields = dict(line.decode().split(": ", 1) for line in head.split(b"\r\n")[1:])
    return status, fields, body


class SourcesAndHomepageTest(unittest.TestCase):
    """The second host's feeds, the homepage and the captcha redirect (standin_sources.py)."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="standin-test-")
        acct = generate_account(70, subs_per_message=0, captcha_without_chksm=True)
        refs = [[a["mid"], a["idx"]] for _, a in articles(load_account(acct))]
        acct["homepage"] = {"hid": "5", "columns": [{"cid": "0", "items": refs[:35]},
                                                    {"cid": "8", "items": refs[35:] + refs[:1]}],
                            "untimed": [refs[3]]}
        cls.srv = StandIn(account=acct, state_dir=cls.dir).start()
        cls.acct = cls.srv.account

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def fetch(self, host, link, method="GET"):
        t = Tunnel(self.srv, host)
        try:
            u = urlsplit(link)
            t.conn.request(method, u.path + ("?" + u.query if u.query else ""), body=b"" if method == "POST" else None,
                           headers={"Host": host})
            resp = t.conn.getresponse()
            return resp, resp.read()
        finally:
            t.close()

    def test_feeds_hold_their_articles_with_escapes_duplicates_and_foreign_links(self):
        import standin_sources as sources
        for path, marks in (("/feed.xml", ["<rss", "&amp;mid=", "#rd</link>", "#wechat_redirect", "example.org"]),
                            ("/atom.xml", ["<feed", "rel=\"alternate\"", "/s/Gen", "example.org"]),
                            ("/export.json", ["\\/\\/mp.weixin.qq.com\\/s?", "&amp;", "create_time"]),
                            ("/links.html", ["&amp;mid=", "收藏：https://mp.weixin.qq.com/s/Gen", "src=11"]),
                            ("/feed.json", ["jsonfeed.org/version/1.1", "external_url", "date_published", "+08:00"]),
                            ("/export-ms.json", ["originalUrl", "publishedAt", "000}"]),
                            ("/feeds.opml", ["<opml", "xmlUrl=\"https://%s/feed.json\"" % sources.FEED_HOST,
                                             "/gone.xml"]),
                            ("/deep.json", ["[" * sources.DEEP + "]" * sources.DEEP])):
            resp, body = self.fetch(sources.FEED_HOST, "https://%s%s" % (sources.FEED_HOST, path))
            self.assertEqual(resp.status, 200, path)
            text = body.decode()
            for mark in marks:
                self.assertIn(mark, text, path)
            for art in sources.expected(self.acct, path) if path != "/feeds.opml" else []:
                self.assertTrue(art["sn"] in text or (art["short_id"] or "-").replace("_", "~") in text,
                                (path, art["title"]))
        self.assertEqual(self.fetch(sources.FEED_HOST, "https://%s/none" % sources.FEED_HOST)[0].status, 404)

    def test_homepage_columns_paging_and_refusal(self):
        link = self.srv.homepage_link(key=False).split("#")[0]
        page = self.fetch(HOST, link)[1].decode()
        self.assertEqual(re.findall(r'data-cid="(\d+)"', page), ["0", "8"])
        base = link + "&action=appmsg_list&f=json&count=30"
        first = json.loads(self.fetch(HOST, base + "&cid=0&begin=0", "POST")[1])
        second = json.loads(self.fetch(HOST, base + "&cid=0&begin=30", "POST")[1])
        self.assertEqual((len(first["appmsg_list"]), first["has_more"]), (30, 1))
        self.assertEqual((len(second["appmsg_list"]), second["has_more"]), (5, 0))
        self.assertNotIn("sendtime", first["appmsg_list"][3])
        self.assertIn("sendtime", first["appmsg_list"][2])
        self.assertIn("&amp;mid=", first["appmsg_list"][0]["link"])
        other = json.loads(self.fetch(HOST, base + "&cid=8&begin=30", "POST")[1])
        self.assertEqual((len(other["appmsg_list"]), other["has_more"]), (6, 0))
        wrong = json.loads(self.fetch(HOST, base.replace("hid=5", "hid=6") + "&cid=0&begin=0", "POST")[1])
        self.assertEqual(wrong["base_resp"]["ret"], 5)

    def test_a_link_without_chksm_is_sent_to_the_captcha(self):
        art = next(a for _, a in articles(self.acct))
        whole = self.srv.article_link(art, session=False)
        resp, _ = self.fetch(HOST, whole)
        self.assertEqual(resp.status, 200)
        resp, _ = self.fetch(HOST, whole.replace("&chksm=" + art["chksm"], ""))
        self.assertEqual(resp.status, 302)
        location = resp.getheader("Location")
        self.assertIn("/mp/wappoc_appmsgcaptcha?poc_token=", location)
        self.assertIn("target_url=https%3A%2F%2Fmp.weixin.qq.com%2Fs%3F__biz", location)
        resp, body = self.fetch(HOST, location)
        self.assertEqual(resp.status, 200)
        for mark in ARTICLE_MARKS:
            self.assertNotIn(mark, body.decode())
        self.assertEqual([r["kind"] for r in self.srv.requests()][-1], "captcha")


class RepostPageTest(unittest.TestCase):
    def test_a_repost_keeps_its_words_and_body_in_script_and_its_card_empty(self):
        acct = {"messages": [{"articles": [{"title": "转发", "kind": "repost", "share_text": "a & b",
                                            "body_text": ["正文一"]}]}]}
        with tempfile.TemporaryDirectory() as state, StandIn(account=acct, state_dir=state) as srv:
            art = next(a for _, a in articles(srv.account))
            page = page_of(srv, srv.article_link(art, session=False))
        self.assertIn("innerHTML = \"a \\x26amp; b\";", page)
        self.assertRegex(page, r'id="js_content" style="visibility: hidden;">\s*</div>')
        self.assertEqual(re.findall(r"content_noencode: JsDecode\('([^']*)'\)", page), ["", "\\x3cp\\x3e正文一\\x3c/p\\x3e"])
        self.assertIn('id="js_share_source"', page)
        self.assertIn('id="original_panel_title"', page)


class ImageHostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="standin-images-")
        cls.srv = StandIn(account=load_account(), state_dir=cls.dir).start()

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.srv.clear_faults()
        self.srv.clear_requests()

    def fetch_tls(self, url, headers=()):
        u = urlsplit(url)
        t = Tunnel(self.srv, host=u.hostname)
        try:
            resp, body = t.get(url, headers)
            return resp.status, resp.getheader("Content-Type"), body
        finally:
            t.close()

    def test_every_picture_of_the_pages_is_served_over_both_schemes(self):
        referer = [("Referer", "https://mp.weixin.qq.com/s?__biz=x")]
        seen_formats = set()
        for _, art in articles(self.srv.account):
            if art["notice"]:
                continue
            _, page = get(self.srv, self.srv.article_link(art))
            addresses = set(PICTURE_ADDRESS.findall(page.decode()))
            self.assertTrue(addresses, art["title"])
            addresses |= {c["logo_url"] for c in art["comments"]}  # the avatars of its comments
            for address in addresses:
                u = urlsplit(address)
                ctype, expected = standin_images.picture(u.hostname, u.path)
                fmt = standin_images.picture_format(u.hostname, u.path)
                self.assertTrue(expected.startswith(SIGNATURES[fmt]), address)
                self.assertIn(ctype, ("application/octet-stream", standin_images.CONTENT_TYPES[fmt]))
                status, served_type, body = self.fetch_tls(address.replace("http://", "https://"), referer)
                self.assertEqual((status, served_type, body), (200, ctype, expected), address)
                status, fields, body = plain_request(self.srv, address.replace("https://", "http://"), referer)
                self.assertEqual((status, fields["Content-Type"], body), (200, ctype, expected), address)
                seen_formats.add(fmt)
        self.assertGreaterEqual(len(seen_formats), 4)
        kinds = {r["kind"] for r in self.srv.requests() if r["host"] != HOST}
        self.assertEqual(kinds, {"image"})

    def test_generated_pictures_are_well_formed(self):
        for fmt, body in [("png", standin_images.png(3, 2, (1, 2, 3))), ("bmp", standin_images.bmp(3, 2, (1, 2, 3))),
                          ("gif", standin_images.gif((1, 2, 3))), ("jpg", standin_images.jpeg(7)),
                          ("webp", standin_images.webp((1, 2, 3))), ("svg", standin_images.svg(3, 2, (1, 2, 3)))]:
            self.assertTrue(body.startswith(SIGNATURES[fmt]), fmt)
        bmp = standin_images.bmp(3, 2, (1, 2, 3))
        self.assertEqual(int.from_bytes(bmp[2:6], "little"), len(bmp))
        webp = standin_images.webp((1, 2, 3))
        self.assertEqual((webp[8:16], int.from_bytes(webp[4:8], "little")), (b"WEBPVP8L", len(webp) - 8))
        self.assertTrue(standin_images.jpeg(255).endswith(b"\xff\xd9"))

    def test_a_foreign_referer_gets_the_placeholder(self):
        url = "https://mmbiz.qpic.cn/mmbiz_png/RefererCheck/640?wx_fmt=png"
        _, real = standin_images.picture("mmbiz.qpic.cn", "/mmbiz_png/RefererCheck/640")
        for headers, expected in [((), real), ((("Referer", "https://mp.weixin.qq.com/s?a=1"),), real),
                                  ((("Referer", "https://elsewhere.example/page"),), standin_images.PLACEHOLDER)]:
            self.assertEqual(self.fetch_tls(url, headers)[2], expected, headers)
        self.assertNotEqual(real, standin_images.PLACEHOLDER)

    def test_faults_chosen_by_the_address(self):
        base = "https://mmbiz.qpic.cn/mmbiz_jpg/%s/640?wx_fmt=jpeg"
        self.assertEqual(self.fetch_tls(base % "fault_500")[0], 500)
        self.assertEqual(self.fetch_tls(base % "fault_404")[0], 404)
        status, ctype, body = self.fetch_tls(base % "fault_html")
        self.assertEqual((status, ctype), (200, "text/html; charset=UTF-8"))
        self.assertTrue(body.startswith(b"<!DOCTYPE html>"))
        for segment in ("fault_cut", "fault_stall"):
            started = time.monotonic()
            status, fields, body = plain_request(self.srv, (base % segment).replace("https", "http"))
            self.assertEqual(status, 200)
            self.assertLess(len(body), int(fields["Content-Length"]), segment)
            self.assertLess(time.monotonic() - started, 20)
        self.assertEqual([r["fault"] for r in self.srv.requests("image")],
                         ["status500", "404", "html", "cut", "stall"])
        # The rules of add_fault apply to pictures too, by address.
        self.srv.add_fault("OnceBroken", "status500", times=1)
        self.assertEqual([self.fetch_tls(base % "OnceBroken")[0] for _ in range(2)], [500, 200])

    def test_pictures_are_never_gzipped(self):
        acct = load_account()
        acct["gzip"] = True
        with StandIn(account=acct, state_dir=tempfile.mkdtemp(dir=self.dir)) as srv:
            u = "https://mmbiz.qpic.cn/mmbiz_png/Gz/640"
            t = Tunnel(srv, host="mmbiz.qpic.cn")
            try:
                resp, body = t.get(u, [("Accept-Encoding", "gzip")])
            finally:
                t.close()
            self.assertIsNone(resp.getheader("Content-Encoding"))
            self.assertEqual(body, standin_images.picture("mmbiz.qpic.cn", "/mmbiz_png/Gz/640")[1])


if __name__ == "__main__":
    unittest.main()
