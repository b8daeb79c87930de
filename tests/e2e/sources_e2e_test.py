"""-f with every kind of source a reader has (feeds, an export, a saved page), as a file and as an
address; -u with -f; the captcha answer for links without chksm."""

import os
import unittest
from collections import Counter
from urllib.parse import urlsplit

from harness import PlatformCase, clean_title, saved_pages
from standin_account import generate_account
from standin_sources import FEED_HOST, expected, plain_articles, source

SOURCES = ("/feed.xml", "/atom.xml", "/export.json", "/links.html")
SECRET_NAMES = ("key", "pass_ticket", "uin", "appmsg_token", "exportkey")


def article_identity(request):
    """Which article an article request asked for: its short id, or mid and idx."""
    if request["path"].startswith("/s/"):
        return request["path"]
    q = dict(request["query"])
    return (q.get("mid"), q.get("idx"))


def underscored_short_ids(acct):
    """Short ids with "_" (as the platform writes many) for the articles the newer sources name by a
    short link written with "~"."""
    for _, art in plain_articles(acct)[12:16]:
        art["short_id"] = art["short_id"].replace("Article", "_Art_")
    return acct


class SourcesTest(PlatformCase):
    account = underscored_short_ids(generate_account(16, subs_per_message=1, comments_per_article=1))

    def names(self, arts):
        return sorted(clean_title(a["title"]) + ".html" for a in arts)

    def check_saved_once(self, path, out):
        arts = expected(self.acct, path)
        self.assertEqual(saved_pages(self.ws.cwd), self.names(arts), out)
        asked = Counter(article_identity(r) for r in self.standin.requests("article"))
        self.assertEqual(sorted(asked.values()), [1] * len(arts), asked)
        self.assertIn("本次：新保存 %d 篇，已存在 0 篇" % len(arts), out)
        # The feed host never gets the session, nor any other host cookies.
        for r in self.standin.requests():
            self.assertIsNone(self.header(r, "Cookie"), r["target"])
            self.assertFalse(any(name in SECRET_NAMES for name, _ in r["query"]), r["target"])

    def test_each_source_as_a_file_and_as_an_address(self):
        for path in SOURCES:
            for as_address in (False, True):
                with self.subTest(source=path, address=as_address):
                    self.start_over()
                    if as_address:
                        given = "https://%s%s" % (FEED_HOST, path)
                    else:
                        given = os.path.join(self.ws.root, "list" + os.path.splitext(path)[1])
                        with open(given, "w", encoding="utf-8") as f:
                            f.write(source(self.acct, path)[1])
                    code, out, err = self.run_tolvane(["-D", "-t", "3", "-f", given])
                    self.assertEqual((code, err), (0, ""))
                    self.assertIn("个条目不含文章链接，已跳过\n", out)
                    self.assertNotIn("不是文章链接", out)
                    self.assertIn("链接列表中有%d个文章链接\n" % len(expected(self.acct, path)), out)
                    self.check_saved_once(path, out)
                    feed_requests = self.standin.requests("feed")
                    self.assertEqual([urlsplit("https://x" + r["target"]).path for r in feed_requests],
                                     [path] if as_address else [])

    def check_source_times(self):
        by_title = {clean_title(a["title"]): m for m, a in self.article_records()}
        for name in saved_pages(self.ws.cwd):
            mtime = int(os.stat(os.path.join(self.ws.cwd, name)).st_mtime)
            self.assertEqual(mtime, by_title[name[:-len(".html")]]["datetime"], name)

    def test_json_feed_millisecond_export_and_opml_as_a_file_and_as_an_address(self):
        service_only = "这些条目只链接到 %s（1 个），不是公众号文章的地址\n" % FEED_HOST
        rows = (("/feed.json", ["1 个条目不含文章链接，已跳过\n" + service_only, "链接列表中有2个文章链接\n"]),
                ("/export-ms.json", ["1 个条目不含文章链接，已跳过\n" + service_only, "链接列表中有2个文章链接\n"]),
                # Each feed read in turn; /feed.xml listed twice is read once, the one that is gone is told.
                ("/feeds.opml", ["订阅列表（OPML）中有4个订阅源，逐个读取\n",
                                 "读取订阅源：https://%s/feed.xml\n" % FEED_HOST,
                                 "无法获取链接列表（https://%s/gone.xml）：服务器返回错误（HTTP 404）" % FEED_HOST,
                                 "订阅列表的订阅源中共有8个文章链接\n"]))
        feeds = ["/feed.xml", "/feed.json", "/export-ms.json", "/gone.xml"]
        for path, says in rows:
            for as_address in (False, True):
                with self.subTest(source=path, address=as_address):
                    self.start_over()
                    if as_address:
                        given = "https://%s%s" % (FEED_HOST, path)
                    else:
                        given = os.path.join(self.ws.root, "list" + os.path.splitext(path)[1])
                        with open(given, "w", encoding="utf-8") as f:
                            f.write(source(self.acct, path)[1])
                    code, out, err = self.run_tolvane(["-D", "-t", "3", "-f", given])
                    self.assertEqual((code, err), (0, ""))
                    for said in says:
                        self.assertIn(said, out)
                    self.check_saved_once(path, out)
                    # Titles and times are the source's (milliseconds and +08:00 read as such).
                    self.check_source_times()
                    fetched = [urlsplit("https://x" + r["target"]).path for r in self.standin.requests("feed")]
                    listed = feeds if path == "/feeds.opml" else []
                    self.assertEqual(fetched, ([path] if as_address else []) + listed)

    def test_feed_items_and_records_carry_title_and_time(self):
        # One item without a link, counted once; pages get the time the feed gives.
        code, out, _ = self.run_tolvane(["-D", "-f", "https://%s/feed.xml" % FEED_HOST])
        self.assertEqual(code, 0)
        self.assertIn("\n1 个条目不含文章链接，已跳过\n", out)
        by_title = {clean_title(a["title"]): m for m, a in self.article_records()}
        for name in saved_pages(self.ws.cwd):
            mtime = int(os.stat(os.path.join(self.ws.cwd, name)).st_mtime)
            self.assertEqual(mtime, by_title[name[:-len(".html")]]["datetime"], name)

    def test_update_rerun_of_a_feed_requests_no_page(self):
        feed = "https://%s/export.json" % FEED_HOST
        code, out, _ = self.run_tolvane(["-D", "-f", feed])
        self.assertEqual(code, 0)
        saved = saved_pages(self.ws.cwd)
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-u", "-f", feed])
        self.assertEqual(code, 0)
        self.assertEqual(self.standin.requests("article"), [])
        self.assertEqual(saved_pages(self.ws.cwd), saved)
        self.assertIn("本次：新保存 0 篇，已存在 %d 篇" % len(saved), out)
        # Also for a list of links without titles: the record knows them by who they are.
        links_page = "https://%s/links.html" % FEED_HOST
        self.run_tolvane(["-D", "-f", links_page])
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-u", "-f", links_page])
        self.assertEqual(self.standin.requests("article"), [])
        self.assertIn("已存在 %d 篇" % len(expected(self.acct, "/links.html")), out)

    def test_an_address_that_fails_is_told(self):
        code, out, _ = self.run_tolvane(["-D", "-f", "https://%s/gone.xml" % FEED_HOST])
        self.assertEqual(code, 0)
        self.assertIn("无法获取链接列表（https://%s/gone.xml）：服务器返回错误（HTTP 404）" % FEED_HOST, out)
        self.assertEqual(self.standin.requests("article"), [])


class CaptchaTest(PlatformCase):
    account = generate_account(6, subs_per_message=0, comments_per_article=0, captcha_without_chksm=True)

    def test_links_without_chksm_meet_the_captcha_and_the_run_stops(self):
        arts = [a for _, a in self.article_records()]
        links = ["https://%s/s?__biz=%s&mid=%s&idx=%s&sn=%s" % (self.acct["host"], self.acct["biz"], a["mid"],
                                                                a["idx"], a["sn"]) for a in arts]
        listed = os.path.join(self.ws.root, "links.txt")
        with open(listed, "w", encoding="utf-8") as f:
            f.write("\n".join(links) + "\n")
        code, out, err = self.run_tolvane(["-D", "-t", "1", "-f", listed])
        self.assertEqual((code, err), (1, ""), "the platform stopped the run")
        self.assertEqual(saved_pages(self.ws.cwd), [])
        self.assertIn("链接不完整，缺少 chksm 参数", out)
        self.assertIn("复制链接", out)
        # Three captcha answers in a row stop the looks: the rest are never asked for.
        self.assertEqual(len(self.standin.requests("article")), 3)
        self.assertEqual(len(self.standin.requests("captcha")), 3)
        self.assertIn("平台正在限制当前网络的访问", out)
        self.assertIn("无法保存 3 篇", out)

        # A whole link (with chksm) is saved as before.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", self.standin.article_link(arts[0], session=False)])
        self.assertEqual(code, 0)
        self.assertEqual(saved_pages(self.ws.cwd), [clean_title(arts[0]["title"]) + ".html"])
        self.assertEqual(self.standin.requests("captcha"), [])


if __name__ == "__main__":
    unittest.main()
