"""Account mode end to end: paging the message list and concurrent downloads."""

import os
import re
import unittest

from harness import folder_files, PlatformCase, clean_title, saved_pages
from standin_account import generate_account


class AccountBase(PlatformCase):
    def article_records(self):
        """The articles a run can save: notice pages are never saved."""
        return [(m, a) for m, a in super().article_records() if not a.get("notice")]

    def originals(self):
        return [(m, a) for m, a in self.article_records() if a["copyright_stat"] == 11]

    def assertSaved(self, records, folder=None, read_before=False):
        """The files of `records` and no others, complete and stamped. Reading a file in
        an earlier check may have moved its access time (`read_before`)."""
        folder = folder or self.ws.cwd
        expected = sorted(clean_title(a["title"]) + ".html" for _, a in records)
        self.assertEqual(folder_files(folder), expected)
        for msg, art in records:
            path = os.path.join(folder, clean_title(art["title"]) + ".html")
            info = os.stat(path)
            self.assertEqual(int(info.st_mtime), msg["datetime"], path)
            if not read_before:
                self.assertEqual(int(info.st_atime), msg["datetime"], path)
            with open(path, encoding="utf-8") as f:
                page = f.read()
            self.assertTrue(page.rstrip().endswith("</html>"), path)
            for comment in art["comments"]:
                self.assertIn(comment["content"].replace("&amp;", "&"), page)


class GeneratedAccountTest(AccountBase):
    # Three pages of ten one-article messages, 24 of them original.
    account = generate_account(30, subs_per_message=0)

    def test_whole_account_with_three_downloads_at_once(self):
        self.standin.reset_counters()
        # Slow pages so that downloads overlap and the bound is put to work.
        self.standin.add_fault("article", "delay", seconds=0.3)
        code, out, err = self.run_tolvane(["-D", "-t", "3", "-p", "dl", self.links["history"]])
        self.assertEqual((code, err), (0, ""))
        self.assertSaved(self.originals(), os.path.join(self.ws.cwd, "dl"))
        self.assertEqual(self.standin.max_in_flight("article"), 3)
        # Pages one at a time, each asked at least two seconds after the one before.
        pages = self.standin.requests("getmsg")
        self.assertEqual([dict(p["query"])["offset"] for p in pages], ["0", "10", "20"])
        for before, after in zip(pages, pages[1:]):
            self.assertGreaterEqual(after["t_start"] - before["t_start"], 2.0)
            self.assertGreater(after["t_start"], before["t_end"])
        self.assertLess(pages[-1]["t_end"], min(r["t_start"] for r in self.standin.requests("article")))
        self.assertIn("正在收集文章，已收集8篇，偏移量10\r正在收集文章，已收集16篇，偏移量20\r"
                      "正在收集文章，已收集24篇，偏移量30\r\n收集完毕,在命令行中添加 -off 30 ", out)
        self.assertEqual(len(re.findall(r"正在下载\(\d+/24\): ", out)), 24)
        self.assertTrue(out.endswith("\n文章下载完成\n本次：新保存 24 篇，已存在 0 篇，无法保存 0 篇，失败 0 篇\n"), out[-200:])
        self.assertNoSecrets(out)
        # Article pages go out with the header set and without cookies.
        for request in self.standin.requests("article"):
            self.assertEqual(self.header(request, "Authority"), "mp.weixin.qq.com")
            self.assertIsNone(self.header(request, "Cookie"))

        # A second run saves nothing and asks for no article page.
        self.standin.clear_faults()
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-t", "3", "-p", "dl", self.links["history"]])
        self.assertEqual(self.standin.requests("article"), [])
        self.assertEqual(out.count("已存在，且修改日期相同，判定为已下载，跳过"), 24)
        self.assertSaved(self.originals(), os.path.join(self.ws.cwd, "dl"), read_before=True)

    def test_number_limits_pages_and_downloads(self):
        code, out, _ = self.run_tolvane(["-D", "-n", "3", self.links["history"]])
        self.assertEqual(len(self.standin.requests("getmsg")), 1)
        self.assertIn("已收集8篇，偏移量10\r", out)
        self.assertEqual(re.findall(r"正在下载\((\d+/\d+)\)", out), ["1/3", "2/3", "3/3"])
        self.assertSaved(self.originals()[:3])

    def test_offset_starts_further_down_the_list(self):
        code, out, _ = self.run_tolvane(["-D", "-off", "20", self.links["history"]])
        self.assertEqual([dict(p["query"])["offset"] for p in self.standin.requests("getmsg")], ["20"])
        records = [(m, a) for m, a in self.article_records()[20:] if a["copyright_stat"] == 11]
        self.assertSaved(records)

    def test_expired_session_and_frequency_control_end_paging_and_keep_what_was_collected(self):
        for fault, said in (("session_expired", "登录信息已过期（平台返回：no session），请在微信中重新打开公众号的历史消息页面"),
                            ("freq_control", "平台拒绝了请求（ret=-6，操作频繁，请稍后再试）")):
            with self.subTest(fault):
                self.start_over()
                self.standin.add_fault("getmsg", "delay", times=1, seconds=0)
                self.standin.add_fault("getmsg", fault)
                code, out, _ = self.run_tolvane(["-D", self.links["history"]])
                self.assertEqual(code, 0)
                self.assertIn("\n获取文章列表失败：" + said, out)
                self.assertIn("收集完毕,在命令行中添加 -off 10 ", out)
                self.assertSaved(self.originals()[:8])

    def test_list_that_is_not_json_ends_paging(self):
        for fault in ("invalid_json", "invalid_inner_json", "cut", "status500"):
            with self.subTest(fault):
                self.start_over()
                self.standin.add_fault("getmsg", "delay", times=1, seconds=0)
                self.standin.add_fault("getmsg", fault)
                code, out, _ = self.run_tolvane(["-D", self.links["history"]])
                self.assertIn("\n获取文章列表失败：", out)
                # The resume offset is the page that failed.
                self.assertIn("收集完毕,在命令行中添加 -off 10 ", out)
                self.assertSaved(self.originals()[:8])

    def test_a_dropped_article_is_reported_and_the_others_saved(self):
        records = self.originals()
        lost_msg, lost = records[4]
        self.standin.add_fault("mid=%s&idx=%s" % (lost["mid"], lost["idx"]), "drop")
        code, out, _ = self.run_tolvane(["-D", "-n", "8", self.links["history"]])
        self.assertIn("文章【%s】下载失败：" % lost["title"], out)
        self.assertIn("未保存，下次运行时会重新下载", out)
        self.assertSaved(records[:4] + records[5:8])
        # The next run fetches only the missing one.
        self.standin.clear_faults()
        self.standin.clear_requests()
        self.run_tolvane(["-D", "-n", "8", self.links["history"]])
        self.assertEqual(len(self.standin.requests("article")), 1)
        self.assertSaved(records[:8], read_before=True)


class SampleAccountTest(AccountBase):
    def test_original_check_off_takes_every_article(self):
        code, out, _ = self.run_tolvane(["-D", "-O", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertSaved(self.article_records())
        self.assertIn("付费文章【付费专栏：如何在山间搭一座小屋】内容获取成功，祝您阅读愉快！\n", out)

    def test_original_check_on_by_default(self):
        self.run_tolvane(["-D", self.links["history"]])
        self.assertSaved(self.originals())
        self.assertIn("年度回顾：2025_2026 精选.html", self.ws.files())


class SameTitleTest(AccountBase):
    # Two messages whose articles share a title: the downloads must not race on the name.
    account = {"messages": [
        {"datetime": 1767139200, "articles": [{"title": "同名文章", "copyright_stat": 11},
                                              {"title": "同名文章", "copyright_stat": 11}]},
        {"datetime": 1766534400, "articles": [{"title": "同名文章", "copyright_stat": 11}]},
    ]}

    def which_article(self, folder, name):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            page = f.read()
        return next(a["sn"] for _, a in self.article_records() if a["sn"] in page)

    def test_same_titles_get_the_same_files_every_run(self):
        self.standin.add_fault("article", "delay", seconds=0.1)
        mappings = []
        for run in range(10):
            folder = os.path.join(self.ws.cwd, "run%d" % run)
            code, out, _ = self.run_tolvane(["-D", "-t", "10", "-p", folder, self.links["history"]])
            self.assertEqual(code, 0)
            files = saved_pages(folder)
            # Every article its own file: the day-one pair apart, the older one stamped too.
            self.assertEqual(files, ["同名文章.html", "同名文章_1766534400000.html", "同名文章_1767139200000.html"], out)
            mappings.append({name: self.which_article(folder, name) for name in files})
        self.assertEqual(len({tuple(sorted(m.items())) for m in mappings}), 1, mappings)
        self.assertEqual(len(set(mappings[0].values())), 3)
        # A rerun recognises all three, the stamped names included, and asks for nothing.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-p", os.path.join(self.ws.cwd, "run0"), self.links["history"]])
        self.assertEqual(out.count("已存在，且修改日期相同"), 3, out)
        self.assertEqual(self.standin.requests("article"), [])


if __name__ == "__main__":
    unittest.main()
