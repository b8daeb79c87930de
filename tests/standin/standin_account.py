"""Account configs for the stand-in platform: loading, defaults, synthetic accounts.

An account is a plain dict (or a JSON file of one):

    {"name": "山间小记", "biz": "MzA5NzAxNjkxMw==", "key": "...", "token": "1093_...",
     "pass_ticket": "...", "uin": "...", "cookies": [{"name", "value", "attrs"}],
     "session_cookie": "wap_sid2", "gzip": false,
     "messages": [                       # newest first, as the platform lists them
        {"datetime": 1767139200, "mid": "2650000016",
         "articles": [main, sub, ...]},  # one main article and its sub-articles
        {"datetime": 1766000000, "content": "..."},   # a text message: no articles
     ]}

An article: title, copyright_stat (11 original, 100 other), comment_id ("0" = comments
off), comments, body_text, page_size, paid, paid_unlockable, short_id, and optionally
mid/idx/sn/chksm/digest/author/cover/content_url, and for today's pages body_extra (markup lines
added to the body: links) and script_extra (script lines added before </body>: album values,
related-article lists). Missing values get deterministic
defaults, so two runs serve byte-identical pages.

Titles are kept as the message list sends them, so they may hold HTML references
(`&amp;`, `&quot;`); today's pages escape the title they stand for.

Page shapes, per article (an article's own value wins over the account's):
  page_form     "2025" (today's pages, the default) or "2019" (the older template)
  kind          "article", "text_share" (share_text: the post's text; the title defaults
                to that text with each line break written as a literal backslash-n),
                "image_share" (share_text: the caption; pictures: a count or a list of
                {"cdn_url", "width", "height"}) or "repost" (another account's article shared:
                share_text: the sharer's words, set by script; body_text: the shared body, only
                in script after an empty content_noencode; original: {"title", "account", "url"})
  notice        None, or "deleted" / "violation" / "unavailable" / "verify": the page is
                that notice (the article still stands in the message list)
  comment_form  "2022" (replies under reply_new) or "2017" (replies under reply.reply_list)
  comment_error None, or "no_session" / "ret" / "not_json": how its comment request fails

Account options: "list_closed": true makes the message list answer the empty 2026 form;
"albums": [{"album_id", "title", "items": [[mid, idx] or {"mid", "idx"} (an article of
the list) or a whole article dict (an article only the album holds)], "article_count"
(default: the number of items; more makes a shortfall), "page_size" (20),
"stuck_cursor" (every page is the first one, continue_flag "1"), "empty_last_page"
(a full page always says continue_flag "1", so the list ends with a page of none)}].
"""

import copy
import hashlib
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_PATH = os.path.join(HERE, "sample_account.json")

ACCOUNT_DEFAULTS = {
    "host": "mp.weixin.qq.com",
    "name": "山间小记",
    "user_name": "gh_5e2a9c7b41d3",
    "author": "小记编辑部",
    "biz": "MzA5NzAxNjkxMw==",
    "fakeid": "3097016913",
    "uin": "MTIzNDU2Nzg5MA%3D%3D",
    "key": "b7d1e4c0a9f35e2d8c6b1a0f9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a2f1e0d9c8b7a6f5e4d3c2b1a0f9e8d7c6b",
    "pass_ticket": "Xk2p9sL%2BqW8vT3mZrY5nB7cD1fH4jK6aE0gU2iO9wQxRzS3tV5yN8mP1lC4bA7d",
    "token": "1093_0UJ6eG%2B8hxxwPpyDs08GIIv26v8QCtLvA_fSEw~~",
    "session_cookie": "wap_sid2",
    "cookies": [
        {"name": "wxuin", "value": "1234567890", "attrs": "Path=/; HttpOnly"},
        {"name": "devicetype", "value": "Windows10x64", "attrs": "Path=/; HttpOnly"},
        {"name": "lang", "value": "zh_CN", "attrs": "Path=/; HttpOnly"},
        {"name": "pass_ticket", "value": "Xk2p9sL+qW8vT3mZrY5nB7cD1fH4jK6aE0gU2iO9wQxRzS3tV5yN8mP1lC4bA7d",
         "attrs": "Path=/; HttpOnly"},
        {"name": "appmsg_token", "value": "1093_0UJ6eG%2B8hxxwPpyDs08GIIv26v8QCtLvA_fSEw~~",
         "attrs": "Path=/; Expires=Thu, 01-Jan-2099 00:00:00 GMT; HttpOnly"},
        {"name": "wap_sid2",
         "value": "CNKE7d0EEooBeV9ITmZSb2Z5YkFoSkx6dUtGU3NKN2p3eDFxbWtXcmVOcVR3RTZ1Zm1mUnB"
                  "ObHlNZGZ2aW5sTXR3cUJ6OGRNNHJmWGRSRjR0TTlQbWlPZU5aWmhYa0tqcWZ3VHdRUUFB"
                  "MLnlmrsGOA1AlU4=",
         "attrs": "Path=/; HttpOnly; Expires=Thu, 01-Jan-2099 00:00:00 GMT"},
    ],
    "gzip": False,
    "page_form": "2025",
    "list_closed": False,
    "albums": [],
    "messages": [],
}

PAGE_FORMS = ("2025", "2019")
KINDS = ("article", "text_share", "image_share", "repost")
NOTICES = (None, "deleted", "violation", "unavailable", "verify")
COMMENT_FORMS = ("2022", "2017")
COMMENT_ERRORS = (None, "no_session", "ret", "not_json")
ITEM_SHOW_TYPES = {"article": 0, "text_share": 10, "image_share": 8, "repost": 0}

DEFAULT_BODY = [
    "清晨的山谷里雾气还没散，鸟叫声一阵接一阵。",
    "我们沿着溪水往上走，柴米油盐 & 诗和远方，都在这条小路上。",
    "谢谢你读到这里，下周再见。",
]


def _hex(*parts, n=32):
    text = "-".join(str(p) for p in parts)
    return hashlib.sha512(text.encode()).hexdigest()[:n]


def load_account(src=None):
    """Returns a normalised deep copy of an account: a dict, a JSON file path, or the sample."""
    if src is None:
        src = SAMPLE_PATH
    if isinstance(src, dict):
        acct = copy.deepcopy(src)
    else:
        with open(src, encoding="utf-8") as f:
            acct = json.load(f)
    return normalise(acct)


def normalise(acct):
    """Fills in defaults in place and returns acct. Safe to call twice."""
    for k, v in ACCOUNT_DEFAULTS.items():
        acct.setdefault(k, copy.deepcopy(v))
    total = len(acct["messages"])
    for mi, msg in enumerate(acct["messages"]):
        msg.setdefault("id", 1000000000 + total - mi)
        msg.setdefault("datetime", 1767139200 - mi * 86400)
        if not msg.get("articles"):
            msg["articles"] = []
            msg.setdefault("type", 1)
            msg.setdefault("content", "感谢关注！")
            continue
        msg.setdefault("type", 49)
        msg["mid"] = str(msg.get("mid", 2650000000 + (total - mi) * 7))
        for ai, art in enumerate(msg["articles"]):
            _normalise_article(acct, msg, ai, art)
    for n, album in enumerate(acct["albums"]):
        _normalise_album(acct, n, album)
    return acct


def _choice(art, name, allowed, default):
    art.setdefault(name, default)
    if art[name] not in allowed:
        raise ValueError("article %r: %s must be one of %r, not %r" % (art.get("title"), name, allowed, art[name]))


def _normalise_shape(acct, art):
    _choice(art, "page_form", PAGE_FORMS, acct["page_form"])
    _choice(art, "kind", KINDS, "article")
    _choice(art, "notice", NOTICES, None)
    _choice(art, "comment_form", COMMENT_FORMS, "2022")
    _choice(art, "comment_error", COMMENT_ERRORS, None)
    art.setdefault("item_show_type", ITEM_SHOW_TYPES[art["kind"]])
    if art["kind"] == "text_share":
        art.setdefault("share_text", "\n".join(DEFAULT_BODY))
        # The platform titles a text share with its text, line breaks as a literal "\n".
        art.setdefault("title", art["share_text"].replace("\n", "\\n"))
    elif art["kind"] == "image_share":
        art.setdefault("share_text", DEFAULT_BODY[0])
        art.setdefault("pictures", 3)
    elif art["kind"] == "repost":
        art.setdefault("share_text", "值得一读，转给大家。")
        art.setdefault("original", {"title": "别处的好文章：山里的学校", "account": "远山来信",
                                    "url": "http://mp.weixin.qq.com/s?__biz=MzI0MDAwMDAwMQ==&amp;mid=2247480001"
                                           "&amp;idx=1&amp;sn=0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f#wechat_redirect"})


def _normalise_article(acct, msg, ai, art):
    _normalise_shape(acct, art)
    art.setdefault("title", "无题")
    art["mid"] = str(art.get("mid", msg["mid"]))
    art["idx"] = str(art.get("idx", ai + 1))
    art.setdefault("sn", _hex(acct["biz"], art["mid"], art["idx"]))
    art.setdefault("chksm", _hex("chksm", art["sn"], n=76))
    art.setdefault("copyright_stat", 11)
    art.setdefault("paid", False)
    art.setdefault("paid_unlockable", True)
    # Comment ids are big decimal numbers on the platform; derive one from mid and idx.
    art["comment_id"] = str(art.get("comment_id",
                                    int(art["mid"]) * 10 ** 8 + int(art["idx"]) * 1000 + 1))
    art.setdefault("comments", [])
    art.setdefault("digest", art["title"][:20])
    art.setdefault("author", acct["author"])
    art.setdefault("cover", "http://mmbiz.qpic.cn/mmbiz_jpg/%s/0?wx_fmt=jpeg" % _hex("cover", art["sn"], n=64))
    art.setdefault("body_text", list(DEFAULT_BODY))
    if isinstance(art["body_text"], str):
        art["body_text"] = [p for p in art["body_text"].split("\n") if p]
    art.setdefault("page_size", 0)
    art.setdefault("short_id", None)
    art.setdefault("fileid", 500000000 + int(art["mid"]) % 100000 * 10 + int(art["idx"]))
    if isinstance(art.get("pictures"), int):
        art["pictures"] = [{"cdn_url": "https://mmbiz.qpic.cn/mmbiz_png/%s/0?wx_fmt=png&amp;from=appmsg"
                            % _hex("picture", art["sn"], p, n=64), "width": 1080, "height": 1440 + 60 * p}
                           for p in range(art["pictures"])]


def _normalise_album(acct, n, album):
    album["album_id"] = str(album.get("album_id", 3120000000000000001 + n))
    album.setdefault("title", "合集%d" % (n + 1))
    album.setdefault("page_size", 20)
    album.setdefault("stuck_cursor", False)
    album.setdefault("empty_last_page", False)
    items = []
    for pos, item in enumerate(album.get("items", [])):
        if isinstance(item, (list, tuple)):
            item = {"mid": item[0], "idx": item[1]}
        if "title" in item:  # an article only the album holds
            item.setdefault("mid", 2247400000 + n * 1000 + pos)
            item.setdefault("datetime", 1760000000 - pos * 86400)
            item["datetime"] = int(item["datetime"])
            _normalise_article(acct, {"mid": str(item["mid"])}, 0, item)
        else:
            item = {"mid": str(item["mid"]), "idx": str(item["idx"])}
        items.append(item)
    album["items"] = items
    album["article_count"] = str(album.get("article_count", len(items)))


def articles(acct):
    """Yields (message, article) pairs in list order: newest message first, main before subs."""
    for msg in acct["messages"]:
        for art in msg["articles"]:
            yield msg, art


def album_only_articles(acct):
    """Yields (message, article) for the articles that only an album holds; the message
    is a stand-in that carries the article's publish time."""
    for album in acct["albums"]:
        for item in album["items"]:
            if "title" in item:
                yield {"datetime": item["datetime"], "articles": [item]}, item


def album_entries(album, by_id):
    """(message, article) of each album item in order, refs resolved through by_id
    ((mid, idx) -> (message, article)); refs to no article are skipped."""
    out = []
    for item in album["items"]:
        if "title" in item:
            out.append(({"datetime": item["datetime"], "articles": [item]}, item))
        elif (item["mid"], item["idx"]) in by_id:
            out.append(by_id[(item["mid"], item["idx"])])
    return out


TOPICS = ["山间小路", "老街记忆", "读书笔记", "城市漫步", "厨房日记", "旅行手账", "植物图鉴",
          "摄影课堂", "节气物候", "手艺人", "乡村学校", "河流与桥"]


def generate_account(n_articles, page_size=0, subs_per_message=2, original_ratio=0.8,
                     comments_per_article=2, paid_every=0, album_size=0, **overrides):
    """A synthetic account of n_articles with unique titles, the same on every call.

    Messages hold 1 + subs_per_message articles (the last may hold fewer), one day apart.
    About original_ratio of the articles are original (copyright_stat 11), spread evenly.
    paid_every=k makes every k-th article paid (0: none). album_size=k adds one album
    holding the first k articles, newest first (overrides may replace "albums").
    """
    per_msg = 1 + max(0, subs_per_message)
    messages = []
    for i in range(n_articles):
        if i % per_msg == 0:
            messages.append({"datetime": 1767139200 - len(messages) * 86400, "articles": []})
        # Even spread: the first n articles hold floor(n*r + 1-r) originals (first one original).
        lag = 1 - original_ratio
        original = int((i + 1) * original_ratio + lag) > int(i * original_ratio + lag)
        comments = [{
            "nick_name": "读者%d" % (c + 1),
            "logo_url": "http://wx.qlogo.cn/mmopen/%s/132" % _hex("logo", i, c, n=40),
            "content": "第%d篇的第%d条留言：写得真好 & 有用<br/>谢谢" % (i + 1, c + 1),
            "reply_new": {"reply_list": [{"nick_name": "", "content": "谢谢你的留言"}] if c == 0 else []},
        } for c in range(comments_per_article)]
        messages[-1]["articles"].append({
            "title": "第%d篇：%s（%d）" % (i + 1, TOPICS[i % len(TOPICS)], i // len(TOPICS) + 1),
            "copyright_stat": 11 if original else 100,
            "comments": comments,
            "page_size": page_size,
            "paid": bool(paid_every) and (i + 1) % paid_every == 0,
            "short_id": "Gen%05dArticleShortLinkId" % i,
        })
    acct = {"messages": messages}
    acct.update(overrides)
    normalise(acct)  # gives the articles their mid and idx, which the album refers to
    if album_size and "albums" not in overrides:
        refs = [[art["mid"], art["idx"]] for _, art in articles(acct)][:album_size]
        acct["albums"] = [{"album_id": "3120000000000%06d" % album_size, "title": "合集：%s" % TOPICS[0],
                           "items": refs}]
    return normalise(acct)


OTHER_ACCOUNT_LINK = ("https://mp.weixin.qq.com/s?__biz=MzI0MDAwMDAwMQ==&amp;mid=2247480001&amp;idx=1"
                      "&amp;sn=0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f#rd")


def generate_walk_account(n_articles=60):
    """An account for whole-account mode (-a), whose message list is closed: three albums
    (articles 0-19, 20-34, 35-44; the third named only in the page of article 25, of the
    second album), a homepage of two columns (45-48, 49-52) linked from article 3, and
    articles 53 on reachable only through links in other articles' pages, one link form
    each (&amp;, \\x26amp; in script, a short link, &amp;amp; in a related list, a plain &,
    a short link in script). Articles 57 and 58 also link an article of another account."""
    acct = generate_account(n_articles, subs_per_message=0, original_ratio=1.0, comments_per_article=0,
                            list_closed=True)
    arts = [art for _, art in articles(acct)]
    biz = acct["biz"]
    ids = ["3120000000000000101", "3120000000000000102", "3120000000000000103"]
    spans = [range(0, 20), range(20, 35), range(35, 45)]
    acct["albums"] = [{"album_id": ids[n], "title": "合集：%s" % TOPICS[n],
                       "items": [[arts[i]["mid"], arts[i]["idx"]] for i in spans[n]]} for n in range(3)]
    acct["homepage"] = {"hid": "1", "columns": [
        {"cid": "0", "title": "精选", "items": [[arts[i]["mid"], arts[i]["idx"]] for i in range(45, 49)]},
        {"cid": "7", "title": "游记", "items": [[arts[i]["mid"], arts[i]["idx"]] for i in range(49, 53)]}]}

    def album_tag(album_id):
        return ('<a class="album_link" href="https://mp.weixin.qq.com/mp/appmsgalbum?__biz=%s&amp;action=getalbum'
                '&amp;album_id=%s#wechat_redirect">合集</a>' % (biz, album_id))

    def long_link(art, amp="&amp;", tail="#rd"):
        return ("https://mp.weixin.qq.com/s?__biz=%s%smid=%s%sidx=%s%ssn=%s%s"
                % (biz, amp, art["mid"], amp, art["idx"], amp, art["sn"], tail))

    def extra(i, body=(), script=()):
        arts[i].setdefault("body_extra", []).extend(body)
        arts[i].setdefault("script_extra", []).extend(script)

    for n in range(3):
        for i in spans[n]:
            if n == 1:  # the second album's pages name it in script only
                extra(i, script=["    album_id: '%s'," % ids[1]])
            else:
                extra(i, body=[album_tag(ids[n])])
    extra(15, body=[album_tag(ids[1])])  # the first album's page that names the second
    extra(25, script=["    album_id: JsDecode('%s')," % ids[2]])
    extra(3, body=['<a href="https://mp.weixin.qq.com/mp/homepage?__biz=%s&amp;hid=1&amp;sn=c0ffee&amp;scene=18">'
                   '主页</a>' % biz])
    short = lambda art: "https://mp.weixin.qq.com/s/" + art["short_id"]
    extra(10, body=['<a href="%s">往期</a>' % long_link(arts[53])])
    extra(53, script=["    content_noencode: JsDecode('\\x3ca href=\\x22%s\\x22\\x3e往期\\x3c/a\\x3e'),"
                      % long_link(arts[54], "\\x26amp;", "\\x26amp;scene=21#wechat_redirect")])
    extra(54, body=['<a href="%s">往期</a>' % short(arts[55])])
    extra(55, script=["    url: '%s'," % long_link(arts[56], "&amp;amp;", "&amp;amp;scene=21#wechat_redirect")])
    extra(56, body=['<a href="%s">往期</a>' % long_link(arts[57], "&", "&scene=21#wechat_redirect")
                    .replace("https://", "http://")])
    extra(57, body=['<a href="%s">别人家的</a>' % OTHER_ACCOUNT_LINK],
          script=["    content_noencode: JsDecode('\\x3ca href=\\x22%s\\x22\\x3e往期\\x3c/a\\x3e'),"
                  % short(arts[58])])
    extra(58, body=['<a href="%s">往期</a>' % long_link(arts[59]), '<a href="%s">旧文</a>' % long_link(arts[0]),
                    '<a href="%s">旧文</a>' % long_link(arts[20]), '<a href="%s">别人家的</a>' % OTHER_ACCOUNT_LINK])
    return normalise(acct)
