"""What the stand-in serves besides the account's own pages: a second host with article lists
in the shapes readers have them (an RSS 2.0 feed, an Atom feed, a JSON export, a saved page of
links), the account's homepage (页面模板: its columns and their article lists), and the captcha
page the platform sends a link without its chksm to.

Feeds (host FEED_HOST, GET only; any other path is a 404). Of the account's plain articles
(`plain_articles`, list order):
  /feed.xml     RSS 2.0: items for articles 0-3 (title, link with &amp; and #rd, pubDate in GMT),
                article 0 again (#wechat_redirect), an item linking a foreign site
  /atom.xml     Atom: entries for articles 4-6 (alternate link with &amp;, an enclosure, updated in
                UTC), article 7 by its short link when it has one, an entry linking a foreign site
  /export.json  a JSON export: records for articles 0-3 ("title", "content_url" written with \\/ and
                &amp;, "create_time" in seconds), article 1 again, a record with a foreign "url"
  /links.html   a saved page: hrefs with &amp; for articles 8-10 (no titles or times: the program
                must look at each page), article 8 again with #wechat_redirect, article 11 by its
                short link in the text, a foreign link and a search link on the platform
  /feed.json    a JSON Feed 1.1: article 12 by its long link ("url"), article 13 by its short link
                written with "~" for "_" ("external_url", its "url" a page of this host),
                date_published in +08:00; an item that links only to this host
  /export-ms.json  an export as feed services write them: articles 14-15 by "originalUrl" (short
                links with "~" for "_"), "publishedAt" in milliseconds, "url" a page of this host;
                a record with only such a "url"
  /feeds.opml   an OPML list of feeds: /feed.xml, /feed.json, /export-ms.json, /feed.xml again and
                /gone.xml (404)
  /deep.json    a JSON export whose first record (article 0) stands above 20,000 nested arrays
`expected(acct, name)` gives the articles each one holds, in order, once each.

Homepage (account option "homepage": {"hid": "1", "columns": [{"cid": "0", "title": "…",
"items": [[mid, idx], …]}, …], "untimed": [[mid, idx], …]}): GET /mp/homepage?__biz=B&hid=H lists
the columns (data-cid); POST (or GET) with action=appmsg_list pages one column, at most 30 items
a request, has_more while more remain; an item of "untimed" has no sendtime; another hid or
__biz answers base_resp.ret 5.

Captcha (account option "captcha_without_chksm": true): an article request /s?… without chksm
is answered 302 to /mp/wappoc_appmsgcaptcha?poc_token=…&target_url=…, which serves a page that is
no article.
"""

import json
import time
from urllib.parse import quote, unquote

FEED_HOST = "feeds.standin.example"
FOREIGN = "https://example.org/posts/1?a=1&amp;b=2"


def plain_articles(acct):
    out = []
    for msg in acct["messages"]:
        for art in msg["articles"]:
            if art["kind"] == "article" and not art["notice"]:
                out.append((msg, art))
    return out


def _link(acct, art, amp="&"):
    return ("http://%s/s?__biz=%s&mid=%s&idx=%s&sn=%s&chksm=%s" % (
        acct["host"], acct["biz"], art["mid"], art["idx"], art["sn"], art["chksm"])).replace("&", amp)


def _short(acct, art):
    return "https://%s/s/%s" % (acct["host"], art["short_id"]) if art["short_id"] else None


def _xml(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def _rfc822(seconds):
    return time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(seconds))


def _iso(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def _title(art):
    # Titles stand in the message list with their HTML references; a feed writes the text.
    return art["title"].replace("&amp;", "&").replace("&quot;", '"')


def rss(acct):
    arts = plain_articles(acct)
    items = []
    for msg, art in arts[0:4]:
        items.append("<item><title>%s</title><link>%s#rd</link><guid isPermaLink=\"false\">%s</guid>"
                     "<pubDate>%s</pubDate><description><![CDATA[<p>%s</p>]]></description></item>"
                     % (_xml(_title(art)), _link(acct, art, "&amp;"), art["sn"], _rfc822(msg["datetime"]),
                        art["digest"]))
    msg, art = arts[0]
    items.append("<item><title>%s</title><link>%s#wechat_redirect</link></item>"
                 % (_xml(_title(art)), _link(acct, art, "&amp;")))
    items.append("<item><title>外站文章</title><link>%s</link></item>" % FOREIGN)
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>%s</title>"
            "<link>https://%s/</link>\n%s\n</channel></rss>\n" % (acct["name"], FEED_HOST, "\n".join(items)))


def atom(acct):
    arts = plain_articles(acct)
    entries = []
    for msg, art in arts[4:7]:
        entries.append("<entry><title>%s</title><link rel=\"enclosure\" href=\"https://mmbiz.qpic.cn/x.png\"/>"
                       "<link rel=\"alternate\" href=\"%s\"/><id>urn:sn:%s</id><updated>%s</updated></entry>"
                       % (_xml(_title(art)), _link(acct, art, "&amp;"), art["sn"], _iso(msg["datetime"])))
    msg, art = arts[7]
    if art["short_id"]:
        entries.append("<entry><title>%s</title><link href=\"%s#rd\"/><updated>%s</updated></entry>"
                       % (_xml(_title(art)), _short(acct, art), _iso(msg["datetime"])))
    entries.append("<entry><title>外站</title><link href=\"%s\"/><updated>%s</updated></entry>"
                   % (FOREIGN, _iso(msg["datetime"])))
    return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
            "<title>%s</title>\n%s\n</feed>\n" % (acct["name"], "\n".join(entries)))


def export_json(acct):
    arts = plain_articles(acct)
    records = [{"title": _title(art), "content_url": _link(acct, art, "&amp;") + "#rd", "create_time": msg["datetime"],
                "digest": art["digest"]} for msg, art in arts[0:4]]
    msg, art = arts[1]
    records.append({"title": _title(art), "content_url": _link(acct, art), "create_time": msg["datetime"]})
    records.append({"title": "外站", "url": FOREIGN, "create_time": msg["datetime"]})
    # Written as some exporters do: every "/" escaped.
    return json.dumps({"account": acct["name"], "list": records}, ensure_ascii=False).replace("/", "\\/")


def _short_tilde(acct, art):
    """A short link as some feed services print it: "~" where the platform writes "_"."""
    return _short(acct, art).replace("_", "~")


def _service(path):
    return "https://%s%s" % (FEED_HOST, path)


def json_feed(acct):
    arts = plain_articles(acct)
    (m12, a12), (m13, a13) = arts[12], arts[13]
    items = [{"id": a12["sn"], "url": _link(acct, a12), "title": _title(a12),
              "date_published": _iso8(m12["datetime"])},
             {"id": a13["sn"], "url": _service("/p/13"), "external_url": _short_tilde(acct, a13) + "#rd",
              "title": _title(a13), "date_published": _iso8(m13["datetime"])},
             {"id": "x", "url": _service("/p/x"), "title": "只在订阅服务上", "date_published": _iso8(m13["datetime"])}]
    return json.dumps({"version": "https://jsonfeed.org/version/1.1", "title": acct["name"],
                       "home_page_url": _service("/"), "feed_url": _service("/feed.json"), "items": items},
                      ensure_ascii=False)


def export_ms(acct):
    arts = plain_articles(acct)
    records = [{"title": _title(art), "url": _service("/a/%s" % art["sn"]), "originalUrl": _short_tilde(acct, art),
                "publishedAt": msg["datetime"] * 1000} for msg, art in arts[14:16]]
    records.append({"title": "只在订阅服务上", "url": _service("/a/none"), "publishedAt": arts[-1][0]["datetime"] * 1000})
    return json.dumps({"data": records}, ensure_ascii=False)


def opml(acct):
    outlines = "".join("<outline type=\"rss\" text=\"%s\" xmlUrl=\"%s\"/>\n" % (path, _service(path))
                       for path in ("/feed.xml", "/feed.json", "/export-ms.json", "/feed.xml", "/gone.xml"))
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head><title>订阅</title></head>"
            "<body>\n<outline text=\"%s\">\n%s</outline>\n</body></opml>\n" % (_xml(acct["name"]), outlines))


DEEP = 20000


def deep_json(acct):
    msg, art = plain_articles(acct)[0]
    return json.dumps([{"title": _title(art), "url": _link(acct, art), "create_time": msg["datetime"],
                        "x": 0}], ensure_ascii=False).replace('"x": 0', '"x": ' + "[" * DEEP + "]" * DEEP)


def _iso8(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%S+08:00", time.gmtime(seconds + 8 * 3600))


def links_html(acct):
    arts = plain_articles(acct)
    rows = ["<li><a href=\"%s#rd\">第%d篇</a></li>" % (_link(acct, art, "&amp;"), n + 1)
            for n, (_, art) in enumerate(arts[8:11])]
    rows.append("<li><a href='%s#wechat_redirect'>又一次</a></li>" % _link(acct, arts[8][1], "&amp;"))
    short = _short(acct, arts[11][1])
    if short:
        rows.append("<li>收藏：%s。</li>" % short)
    rows.append("<li><a href=\"%s\">外站</a></li>" % FOREIGN)
    rows.append("<li><a href=\"https://%s/s?src=11&amp;timestamp=1\">搜索</a></li>" % acct["host"])
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>收藏</title></head><body><ul>\n%s\n</ul>" \
           "</body></html>\n" % "\n".join(rows)


SOURCES = {"/feed.xml": (rss, "application/rss+xml; charset=UTF-8"),
           "/atom.xml": (atom, "application/atom+xml; charset=UTF-8"),
           "/export.json": (export_json, "application/json; charset=UTF-8"),
           "/links.html": (links_html, "text/html; charset=UTF-8"),
           "/feed.json": (json_feed, "application/feed+json; charset=UTF-8"),
           "/export-ms.json": (export_ms, "application/json; charset=UTF-8"),
           "/feeds.opml": (opml, "text/x-opml; charset=UTF-8"),
           "/deep.json": (deep_json, "application/json; charset=UTF-8")}


def source(acct, path):
    """(content type, body) of a feed host path, or None."""
    found = SOURCES.get(path)
    return None if found is None else (found[1], found[0](acct))


def expected(acct, path):
    """The plain articles a source holds, in order, each once."""
    arts = [art for _, art in plain_articles(acct)]
    picks = {"/feed.xml": arts[0:4], "/atom.xml": arts[4:7] + ([arts[7]] if arts[7]["short_id"] else []),
             "/export.json": arts[0:4], "/links.html": arts[8:11] + ([arts[11]] if arts[11]["short_id"] else []),
             "/feed.json": arts[12:14], "/export-ms.json": arts[14:16], "/deep.json": arts[0:1]}
    picks["/feeds.opml"] = picks["/feed.xml"] + picks["/feed.json"] + picks["/export-ms.json"]
    return picks[path]


# ------------------------------------------------------------------ homepage

PAGE_SIZE = 30


def homepage_link(acct, key=True):
    """A homepage's address as the client copies it, with the reader's session in it."""
    hp = acct["homepage"]
    link = "https://%s/mp/homepage?__biz=%s&hid=%s&sn=%s&scene=18" % (
        acct["host"], acct["biz"], hp["hid"], hp.get("sn", "c0ffee00c0ffee00c0ffee00c0ffee00"))
    if key:
        link += "&uin=%s&key=%s&pass_ticket=%s&devicetype=Windows+10+x64" % (acct["uin"], acct["key"],
                                                                            acct["pass_ticket"])
    return link + "#wechat_redirect"


def _homepage_ok(acct, q):
    hp = acct.get("homepage")
    return hp is not None and unquote(q.get("__biz", "")) == unquote(acct["biz"]) and q.get("hid") == hp["hid"]


def homepage_page(acct, q):
    if not _homepage_ok(acct, q):
        return "<!DOCTYPE html><html><body><p>页面不存在</p></body></html>"
    columns = "\n".join("<li class=\"hp_column\" data-cid=\"%s\">%s</li>" % (c["cid"], c.get("title", c["cid"]))
                        for c in acct["homepage"]["columns"])
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body>"
            "<ul class=\"hp_columns\">\n%s\n</ul></body></html>" % (acct["name"], columns))


def homepage_list(acct, by_id, q):
    if not _homepage_ok(acct, q):
        return json.dumps({"base_resp": {"ret": 5, "errmsg": "no such homepage"}})
    hp = acct["homepage"]
    column = next((c for c in hp["columns"] if str(c["cid"]) == q.get("cid")), None)
    refs = column["items"] if column else []
    try:
        begin, count = int(q.get("begin", "0")), int(q.get("count", str(PAGE_SIZE)))
    except ValueError:
        begin, count = 0, PAGE_SIZE
    count = max(1, min(count, PAGE_SIZE))
    untimed = {tuple(map(str, r)) for r in hp.get("untimed", [])}
    items = []
    for mid, idx in refs[begin:begin + count]:
        msg, art = by_id[(str(mid), str(idx))]
        item = {"title": art["title"], "link": _link(acct, art, "&amp;") + "#rd", "cover": art["cover"],
                "digest": art["digest"], "appmsgid": int(art["mid"]), "itemidx": int(art["idx"])}
        if (str(mid), str(idx)) not in untimed:
            item["sendtime"] = msg["datetime"]
        items.append(item)
    return json.dumps({"base_resp": {"ret": 0, "errmsg": "ok"}, "appmsg_list": items,
                       "has_more": 1 if begin + count < len(refs) else 0}, ensure_ascii=False)


# ------------------------------------------------------------------- captcha

def captcha_location(acct, target):
    return "https://%s/mp/wappoc_appmsgcaptcha?poc_token=HEl0LjEuMC4x&target_url=%s" % (
        acct["host"], quote("https://%s%s" % (acct["host"], target), safe=""))


CAPTCHA_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>微信公众平台</title></head><body>"
                "<div class=\"weui-msg\"><p class=\"weui-msg__desc\">请完成下方验证后继续访问</p>"
                "<div id=\"js_captcha\"></div></div></body></html>")
