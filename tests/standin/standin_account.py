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
mid/idx/sn/chksm/digest/author/cover/content_url. Missing values get deterministic
defaults, so two runs serve byte-identical pages.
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
    "messages": [],
}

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
    return acct


def _normalise_article(acct, msg, ai, art):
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


def articles(acct):
    """Yields (message, article) pairs in list order: newest message first, main before subs."""
    for msg in acct["messages"]:
        for art in msg["articles"]:
            yield msg, art


TOPICS = ["山间小路", "老街记忆", "读书笔记", "城市漫步", "厨房日记", "旅行手账", "植物图鉴",
          "摄影课堂", "节气物候", "手艺人", "乡村学校", "河流与桥"]


def generate_account(n_articles, page_size=0, subs_per_message=2, original_ratio=0.8,
                     comments_per_article=2, paid_every=0, **overrides):
    """A synthetic account of n_articles with unique titles, the same on every call.

    Messages hold 1 + subs_per_message articles (the last may hold fewer), one day apart.
    About original_ratio of the articles are original (copyright_stat 11), spread evenly.
    paid_every=k makes every k-th article paid (0: none).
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
    return normalise(acct)
