"""One pipeline for every mode, as a user meets it: a list of links costs one page request per
article and none for articles saved before; progress lines name the file that is saved; the index
and CSV hold the article's real title."""

import csv
import os
import unittest

from harness import PlatformCase, saved_pages
from standin_account import generate_account

TITLES = ["山里的秋天 &amp; 冬天", "年度回顾：2025/2026 &quot;精选&quot;"]
ACCOUNT = {"messages": [{"datetime": 1767139200, "articles": [{"title": t} for t in TITLES]}]}


class LinkListOnceTest(PlatformCase):
    account = generate_account(12, subs_per_message=0, original_ratio=1.0)

    def test_each_page_is_requested_once_and_saved_ones_not_at_all(self):
        links = os.path.join(self.ws.cwd, "links.txt")
        with open(links, "w", encoding="utf-8") as f:
            f.write("".join(self.standin.article_link(a) + "\n" for _, a in self.article_records()))
        code, out, _ = self.run_tolvane(["-D", "-t", "4", "-f", links])
        self.assertEqual(code, 0, out)
        self.assertEqual(len(saved_pages(self.ws.cwd)), 12)
        asked = sorted((r["target"]) for r in self.standin.requests("article"))
        self.assertEqual(len(asked), 12, "one page request per article")
        self.assertEqual(len(set(asked)), 12)
        # A rerun of a list whose articles are all saved asks the platform for no page.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-t", "4", "-f", links])
        self.assertEqual(code, 0)
        self.assertEqual(self.standin.requests("article"), [])
        self.assertEqual(out.count("已存在，且修改日期相同，判定为已下载，跳过\n"), 12)
        self.assertIn("本次：新保存 0 篇，已存在 12 篇，无法保存 0 篇，失败 0 篇", out)


class IdentityTest(PlatformCase):
    """The sample account: an article with a short link (/s/<id>) too."""

    def test_an_article_is_known_whichever_address_led_to_it(self):
        short = self.links["short_article"]
        # Saved from the account's list, then from its short link: no second copy.
        code, out, _ = self.run_tolvane(["-D", "-O", self.links["history"]])
        before = saved_pages(self.ws.cwd)
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", short])
        self.assertEqual(code, 0, out)
        self.assertIn("已存在，且修改日期相同，判定为已下载，跳过\n", out)
        self.assertEqual(saved_pages(self.ws.cwd), before)
        self.assertLessEqual(len(self.standin.requests("article")), 1)
        # Saved from its short link first, the account's list knows it without a request.
        self.start_over()
        self.run_tolvane(["-D", short])
        (name,) = saved_pages(self.ws.cwd)
        self.standin.clear_requests()
        self.run_tolvane(["-D", "-O", self.links["history"]])
        self.assertEqual(saved_pages(self.ws.cwd).count(name), 1)
        self.assertFalse([p for p in saved_pages(self.ws.cwd) if p.startswith(name[:-5] + "_")], "no stamped copy")
        art = next(a for _, a in self.article_records() if a["short_id"] and short.endswith("/" + a["short_id"]))
        asked = [r["target"] for r in self.standin.requests("article")]
        self.assertTrue(asked)
        self.assertFalse([t for t in asked if "mid=%s&idx=%s" % (art["mid"], art["idx"]) in t], "known by the record")


class TitleValueTest(PlatformCase):
    account = ACCOUNT

    def test_progress_names_the_saved_file_and_the_index_the_title(self):
        code, out, _ = self.run_tolvane(["-D", "-O", "-t", "1", self.links["history"]])
        self.assertEqual(code, 0, out)
        files = ["山里的秋天 & 冬天.html", "年度回顾：2025_2026 精选.html"]
        self.assertEqual(saved_pages(self.ws.cwd), sorted(files))
        for name in files:
            self.assertIn(name + "\r", out)
        self.assertNotIn("&amp;", out.split("开始下载文章")[1])
        with open(os.path.join(self.ws.cwd, "articles.csv"), encoding="utf-8-sig", newline="") as f:
            titles = sorted(row["标题"] for row in csv.DictReader(f))
        self.assertEqual(titles, sorted(["山里的秋天 & 冬天", '年度回顾：2025/2026 "精选"']))


RECORD_ACCOUNT = {"name": "溪边茶馆", "messages": [{"datetime": 1767139200, "articles": [
    {"title": "自己写的", "copyright_stat": 11, "digest": "春 &amp; 秋"},
    {"title": "转来的", "copyright_stat": 100, "digest": "夏"}]}]}


class RecordFactsTest(PlatformCase):
    account = RECORD_ACCOUNT

    def rows(self):
        with open(os.path.join(self.ws.cwd, "articles.csv"), encoding="utf-8-sig", newline="") as f:
            return {row["标题"]: row for row in csv.DictReader(f)}

    def test_the_record_names_the_account_and_tells_original_work_in_every_mode(self):
        # A link list tells neither the account nor the original flag: the pages do.
        links = os.path.join(self.ws.cwd, "links.txt")
        with open(links, "w", encoding="utf-8") as f:
            f.write("".join(self.standin.article_link(a) + "\n" for _, a in self.article_records()))
        code, out, _ = self.run_tolvane(["-D", "-f", links])
        self.assertEqual(code, 0, out)
        rows = self.rows()
        self.assertEqual({t: (r["公众号"], r["原创"]) for t, r in rows.items()},
                         {"自己写的": ("溪边茶馆", "是"), "转来的": ("溪边茶馆", "否")})
        with open(os.path.join(self.ws.cwd, "目录.htm"), encoding="utf-8") as f:
            self.assertIn("溪边茶馆", f.read())
        # The account's list tells the digest, its references decoded.
        self.start_over()
        code, out, _ = self.run_tolvane(["-D", "-O", self.links["history"]])
        self.assertEqual(code, 0, out)
        rows = self.rows()
        self.assertEqual({t: (r["公众号"], r["原创"], r["摘要"]) for t, r in rows.items()},
                         {"自己写的": ("溪边茶馆", "是", "春 & 秋"), "转来的": ("溪边茶馆", "否", "夏")})


if __name__ == "__main__":
    unittest.main()
