"""The folder's index after saving the bundled sample account: its picture post, whose page names
no account, stands under the account (one account, no "未知公众号") in the page and in the CSV;
and a rerun that saves nothing new (the same one article failing again) leaves the index, the CSV
and the failure list as they were: same bytes, same times, same files."""

import csv
import io
import os
import re
import sqlite3
import unittest
import urllib.parse

from harness import PlatformCase

PICTURE_POST = "图说｜山间的四个早晨"
INDEX = "目录.htm"
CSV = "articles.csv"
FAILURES = "失败的文章.txt"
TWO_DAYS_AGO = 2 * 24 * 3600


class IndexTest(PlatformCase):
    def folder(self, name=""):
        return os.path.join(self.ws.cwd, "dl", name)

    def test_the_sample_account_is_one_account_and_a_rerun_leaves_the_index_alone(self):
        failing = next(a for _, a in self.article_records() if a.get("title") == "一张老照片背后的故事")
        self.standin.add_fault("mid=%s&idx=%s" % (failing["mid"], failing["idx"]), "status500")
        code, out, err = self.run_tolvane(["-D", "-t", "3", "-p", "dl", self.links["history"]])
        self.assertEqual(err, "", out)
        self.assertTrue(os.path.isfile(self.folder(FAILURES)), out)
        name = self.acct["name"]
        record = sqlite3.connect(self.folder(".tolvane-record.sqlite"))
        try:
            rows = record.execute("SELECT title, biz, account_name FROM articles").fetchall()
        finally:
            record.close()  # the next run opens it alone
        post = [r for r in rows if r[0] == PICTURE_POST]
        self.assertTrue(post, rows)
        # The fault this guards against: the page names no account, the address does.
        self.assertEqual(len({r[1] for r in rows}), 1, rows)

        with open(self.folder(INDEX), encoding="utf-8") as f:
            page = f.read()
        self.assertIn("<title>%s · 文章目录</title>" % name, page)
        self.assertNotIn("未知公众号", page)
        self.assertNotIn('class="account_title"', page)  # one account: one list, no sections
        at = page.index(">%s</a>" % PICTURE_POST)
        self.assertEqual(page.find('<span class="account_of">', at),
                         page.find('<span class="account_of">%s</span>' % name, at))
        with open(self.folder(CSV), encoding="utf-8-sig", newline="") as f:
            table = list(csv.reader(io.StringIO(f.read())))
        self.assertEqual(table[0], ["标题", "发布时间", "公众号", "链接", "文件名", "摘要", "原创", "合集", "留言"])
        self.assertEqual({row[2] for row in table[1:]}, {name})

        names = [INDEX, CSV, FAILURES]
        seen = {}
        for n in names:
            path = self.folder(n)
            stat = os.stat(path)
            os.utime(path, (stat.st_atime - TWO_DAYS_AGO, stat.st_mtime - TWO_DAYS_AGO))
            with open(path, "rb") as f:
                seen[n] = (f.read(), os.stat(path).st_mtime_ns, os.stat(path).st_ino)

        code, out, err = self.run_tolvane(["-D", "-t", "3", "-p", "dl", self.links["history"]])
        self.assertEqual(err, "", out)
        for n in names:
            with self.subTest(file=n):
                with open(self.folder(n), "rb") as f:
                    now = (f.read(), os.stat(self.folder(n)).st_mtime_ns, os.stat(self.folder(n)).st_ino)
                self.assertEqual(now, seen[n])


    def test_pictures_kept_on_a_later_run_give_the_index_its_local_cover(self):
        # Saved first without -i: the record knows no cover is kept. A later -i run completes
        # the page's pictures; the index then shows the cover beside it, from the record.
        art = next(a for _, a in self.article_records() if a.get("title") == "一张老照片背后的故事")
        link = self.standin.article_link(art)
        for args in (["-D", "-p", "dl", link], ["-D", "-i", "-p", "dl", link]):
            code, out, err = self.run_tolvane(args)
            self.assertEqual((code, err), (0, ""), out)
            record = sqlite3.connect(self.folder(".tolvane-record.sqlite"))
            try:
                covers = record.execute("SELECT local_cover FROM articles").fetchall()
            finally:
                record.close()
            with open(self.folder(INDEX), encoding="utf-8") as f:
                page = f.read()
            covers_shown = re.findall(r'<img class="cover" src="([^"]*)"', page)
            with self.subTest(args=args):
                if "-i" in args:
                    self.assertEqual(len(covers_shown), 1, page)
                    self.assertEqual({c for (c,) in covers}, {covers_shown[0]})
                    self.assertRegex(covers_shown[0], r"^[^/:]+_files/[0-9]+\.[a-z]+$")
                    self.assertTrue(os.path.isfile(os.path.join(
                        self.folder(), urllib.parse.unquote(covers_shown[0]))))
                else:
                    # A single link's page tells no cover to the list: none is shown yet.
                    self.assertEqual({c for (c,) in covers}, {""})
                    self.assertTrue(all(c.startswith("http") for c in covers_shown), covers_shown)


if __name__ == "__main__":
    unittest.main()
