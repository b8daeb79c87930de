"""An article is one article whichever address names it: saved by an account or album run under its
long link, then named by a feed by its short link, it is there already; a feed never re-stamps a
page saved before; a feed's own titles and times stay, and the page tells only what the feed lacked."""

import os
import time
import unittest
from collections import Counter

from harness import PlatformCase, clean_title, saved_pages
from standin_account import generate_account

RECORD = ".tolvane-record.sqlite"


def rfc822(seconds):
    return time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(seconds))


def feed(items):
    """An RSS feed of (title, link, seconds or None) items, as a feed service writes it."""
    rows = []
    for title, link, seconds in items:
        when = "<pubDate>%s</pubDate>" % rfc822(seconds) if seconds is not None else ""
        rows.append("<item><title>%s</title><link>%s</link>%s</item>"
                    % (title.replace("&", "&amp;").replace("<", "&lt;"), link.replace("&", "&amp;"), when))
    return ('<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>订阅</title>'
            + "".join(rows) + "</channel></rss>\n")


def feed_title(art):
    return art["title"].replace("&amp;", "&").replace("&quot;", '"')


def asked_for(request):
    """Which article a page request asked for: its short link's path, or its mid and idx."""
    if request["path"].startswith("/s/"):
        return request["path"]
    q = dict(request["query"])
    return (q.get("mid"), q.get("idx"))


class IdentityTest(PlatformCase):
    account = generate_account(4, subs_per_message=0, original_ratio=1.0, comments_per_article=1, album_size=4)

    def short_link(self, art):
        return "https://%s/s/%s" % (self.acct["host"], art["short_id"])

    def write_feed(self, items):
        path = os.path.join(self.ws.root, "feed.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(feed(items))
        return path

    def times(self):
        return {name: int(os.stat(os.path.join(self.ws.cwd, name)).st_mtime) for name in saved_pages(self.ws.cwd)}

    def names(self):
        return sorted(clean_title(a["title"]) + ".html" for _, a in self.article_records())

    def test_a_short_link_after_its_long_link_is_there_already(self):
        records = self.article_records()
        # Saved by an account or an album run; and by an account run in a folder whose record is
        # gone since (the page is then found by its name, time and the ids the saved page shows).
        for first_run, record_kept in (("account", True), ("album", True), ("account", False)):
            with self.subTest(saved_by=first_run, record_kept=record_kept):
                self.start_over()
                given = self.links["history"] if first_run == "account" else self.links["album"]
                code, out, err = self.run_tolvane(["-D", "-O", given])
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(saved_pages(self.ws.cwd), self.names(), out)
                if not record_kept:
                    os.remove(os.path.join(self.ws.cwd, RECORD))
                before = self.times()
                # The feed names each article by its short link, with the same title and time.
                path = self.write_feed([(feed_title(a), self.short_link(a), m["datetime"]) for m, a in records])
                self.standin.clear_requests()
                code, out, err = self.run_tolvane(["-D", "-f", path])
                self.assertEqual((code, err), (0, ""), out)
                self.assertIn("本次：新保存 0 篇，已存在 %d 篇，无法保存 0 篇，失败 0 篇\n" % len(records), out)
                for _, a in records:
                    self.assertIn("文章【%s】已存在" % clean_title(a["title"]), out)
                self.assertEqual(saved_pages(self.ws.cwd), self.names(), "no second file")
                self.assertEqual(self.times(), before)
                # Each short link's page is read once, to learn who it is; nothing else is asked.
                asked = Counter(asked_for(r) for r in self.standin.requests("article"))
                self.assertEqual(asked, Counter("/s/" + a["short_id"] for _, a in records))
                # The record now knows the short links: the next run asks for no page at all.
                self.standin.clear_requests()
                code, out, err = self.run_tolvane(["-D", "-f", path])
                self.assertEqual((code, err), (0, ""), out)
                self.assertIn("本次：新保存 0 篇，已存在 %d 篇" % len(records), out)
                self.assertEqual(self.standin.requests("article"), [])
                self.assertEqual(saved_pages(self.ws.cwd), self.names())

    def test_pictures_of_a_feed_leave_saved_pages_their_times(self):
        records = self.article_records()
        code, out, err = self.run_tolvane(["-D", "-O", self.links["history"]])
        self.assertEqual((code, err), (0, ""), out)
        before = self.times()
        self.assertEqual(before, {clean_title(a["title"]) + ".html": m["datetime"] for m, a in records})
        # A feed whose times lack the seconds the pages have; the first item by its short link.
        items = [(feed_title(a), self.standin.article_link(a, session=False), m["datetime"] - 57) for m, a in records]
        items[0] = (items[0][0], self.short_link(records[0][1]), items[0][2])
        code, out, err = self.run_tolvane(["-D", "-i", "-f", self.write_feed(items)])
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("本次：新保存 0 篇，已存在 %d 篇" % len(records), out)
        for name in before:
            pictures = os.path.join(self.ws.cwd, name[:-len(".html")] + "_files")
            self.assertTrue(os.path.isdir(pictures) and os.listdir(pictures), "pictures completed: " + name)
        self.assertEqual(self.times(), before, "the publish times stay")
        # Without the record, the next account run finds every page by its name and time.
        os.remove(os.path.join(self.ws.cwd, RECORD))
        code, out, err = self.run_tolvane(["-D", "-O", self.links["history"]])
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("本次：新保存 0 篇，已存在 %d 篇" % len(records), out)
        self.assertEqual(saved_pages(self.ws.cwd), self.names())

    def test_a_feeds_titles_and_times_stay_when_its_pages_are_read_first(self):
        records = self.article_records()
        (m1, a1), (m2, a2), (m3, a3), (m4, a4) = records
        items = [
            # A link carrying a session: its page is read first for the comment token and cookies.
            ("订阅地址一", self.standin.article_link(a1), m1["datetime"] + 39),
            # An item without a time: the page tells it.
            ("订阅地址二", self.standin.article_link(a2, session=False), None),
            # A short link: the page tells who it is.
            ("订阅地址三", self.short_link(a3), m3["datetime"] - 39),
            # Title and time given, an ordinary link: planned with them from the start.
            ("订阅地址四", self.standin.article_link(a4, session=False), m4["datetime"] + 1),
        ]
        code, out, err = self.run_tolvane(["-D", "-f", self.write_feed(items)])
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("本次：新保存 4 篇，已存在 0 篇，无法保存 0 篇，失败 0 篇\n", out)
        self.assertEqual(self.times(), {"订阅地址一.html": m1["datetime"] + 39, "订阅地址二.html": m2["datetime"],
                                        "订阅地址三.html": m3["datetime"] - 39, "订阅地址四.html": m4["datetime"] + 1})
        asked = Counter(asked_for(r) for r in self.standin.requests("article"))
        self.assertEqual(sorted(asked.values()), [1, 1, 1, 1], asked)
        # The session's page brought its comment token: its comments are in the saved page.
        with open(os.path.join(self.ws.cwd, "订阅地址一.html"), encoding="utf-8") as f:
            self.assertIn(a1["comments"][0]["content"].split(" &")[0], f.read())
        # A rerun knows every one, also the short link, without a page request.
        self.standin.clear_requests()
        code, out, err = self.run_tolvane(["-D", "-f", os.path.join(self.ws.root, "feed.xml")])
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("本次：新保存 0 篇，已存在 4 篇", out)
        self.assertEqual([asked_for(r) for r in self.standin.requests("article")], [])


if __name__ == "__main__":
    unittest.main()
