"""Homepage links (页面模板) end to end: every column listed anonymously, two seconds apart."""

import os
import unittest
from collections import Counter

from harness import PlatformCase, clean_title, saved_pages
from standin_account import articles, generate_account, load_account

SECRET_NAMES = ("key", "pass_ticket", "uin", "appmsg_token", "exportkey")
PAUSE = 2.0
# The stand-in logs when each request arrived; the program's own clock may run a hair apart
# from ours, so a gap counts from 1.9 s.
TOLERANCE = 0.1


def homepage_account():
    acct = generate_account(120, subs_per_message=0, comments_per_article=1)
    refs = [[a["mid"], a["idx"]] for _, a in articles(load_account(acct))]
    acct["homepage"] = {"hid": "2", "columns": [
        {"cid": "0", "title": "最新", "items": refs[0:40]},
        {"cid": "3", "title": "随笔", "items": refs[40:80]},
        # The third column repeats an article of the first.
        {"cid": "7", "title": "读书", "items": refs[80:120] + refs[5:6]},
    ], "untimed": [refs[41]]}
    return acct


class HomepageTest(PlatformCase):
    account = homepage_account()

    def test_every_column_saved_without_any_session_two_seconds_apart(self):
        # As copied from the client: the reader's session rides in the link.
        code, out, err = self.run_tolvane(["-D", "-t", "8", self.standin.homepage_link()])
        self.assertEqual((code, err), (0, ""))
        arts = [a for _, a in self.article_records()]
        self.assertEqual(saved_pages(self.ws.cwd), sorted(clean_title(a["title"]) + ".html" for a in arts))
        self.assertEqual(out.count("主页链接不含登录信息，文章将不带留言保存\n"), 1)
        self.assertIn("收集完毕：主页共 3 个栏目，找到 120 篇", out)
        self.assertIn("本次：新保存 120 篇", out)

        listing = self.standin.requests("homepage")
        # The page, then two list requests for each column (30 + 10, 30 + 11).
        self.assertEqual([r["method"] for r in listing], ["GET"] + ["POST"] * 6)
        self.assertEqual([dict(r["query"]).get("cid") for r in listing[1:]], ["0", "0", "3", "3", "7", "7"])
        self.assertEqual([dict(r["query"]).get("begin") for r in listing[1:]], ["0", "30"] * 3)
        self.assertTrue(all(dict(r["query"]).get("sn") for r in listing), "the link's own sn goes along")
        starts = [r["t_start"] for r in listing]
        gaps = [b - a for a, b in zip(starts, starts[1:])]
        self.assertTrue(all(g >= PAUSE - TOLERANCE for g in gaps), gaps)

        for r in self.standin.requests():
            self.assertFalse(any(name in SECRET_NAMES for name, _ in r["query"]), r["target"])
            self.assertIsNone(self.header(r, "Cookie"), r["target"])
        self.assertEqual(self.standin.requests("comment"), [])
        # Each page once: the untimed item's page is looked at and kept for the save.
        asked = Counter((dict(r["query"]).get("mid"), dict(r["query"]).get("idx"))
                        for r in self.standin.requests("article"))
        self.assertEqual(len(asked), 120)
        self.assertEqual(set(asked.values()), {1})
        by_title = {clean_title(a["title"]): m for m, a in self.article_records()}
        untimed = arts[41]
        name = clean_title(untimed["title"])
        self.assertEqual(int(os.stat(os.path.join(self.ws.cwd, name + ".html")).st_mtime),
                         by_title[name]["datetime"])

        # Update mode: the first answer of each column is all saved, so each column ends there
        # and no article page is asked for.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-u", self.standin.homepage_link()])
        self.assertEqual(code, 0)
        self.assertEqual(self.standin.requests("article"), [])
        self.assertEqual(len(self.standin.requests("homepage")), 4)
        self.assertIn("已存在", out)

    def test_an_account_without_such_a_page_is_told(self):
        link = self.standin.homepage_link().replace("hid=2", "hid=9")
        code, out, _ = self.run_tolvane(["-D", link])
        self.assertEqual(code, 0)
        self.assertIn("获取主页文章列表失败：这个公众号没有这样的主页（ret=5）", out)
        self.assertEqual(saved_pages(self.ws.cwd), [])
        self.assertEqual(self.standin.requests("article"), [])


if __name__ == "__main__":
    unittest.main()
