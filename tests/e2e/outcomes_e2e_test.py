"""Update mode follows what was saved, not what was read, and the failure list lasts until its
articles are saved; the exit status tells a run that saved everything from one that did not."""

import os
import signal
import subprocess
import unittest

from harness import BINARY, PlatformCase, clean_title, saved_pages, wait_for
from standin_account import generate_account

FAILURE_LIST = "失败的文章.txt"
READS_ON = "更新模式：上次没有读完文章列表"


def listed_links(path):
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().splitlines() if line and not line.startswith("#")]


class UpdateAfterShortRunsTest(PlatformCase):
    # Two pages of ten one-article messages.
    account = generate_account(20, subs_per_message=0, original_ratio=1.0)

    def tearDown(self):
        self.standin.set_verify_after(None)
        super().tearDown()

    def update_completes(self, saved_before):
        """The next -u run reads the whole list and fetches only what is missing; the one after
        it costs one page."""
        self.standin.set_verify_after(None)
        self.standin.clear_faults()
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-u", self.links["history"]])
        self.assertIn(READS_ON, out)
        self.assertEqual(code, 0, out)
        self.assertEqual(len(self.standin.requests("getmsg")), 2)
        self.assertEqual(len(self.standin.requests("article")), 20 - saved_before, "nothing saved is refetched")
        self.assertEqual(len(saved_pages(self.ws.cwd)), 20)
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-u", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertEqual(len(self.standin.requests("getmsg")), 1, out)
        self.assertEqual(self.standin.requests("article"), [])

    def test_after_a_verification_stop(self):
        # The first page is saved whole, then the platform answers with its verification page.
        self.standin.set_verify_after(12)
        code, out, _ = self.run_tolvane(["-D", "-t", "1", self.links["history"]])
        self.assertEqual(code, 1, "a run the platform stopped is no good run")
        self.assertIn("平台正在限制当前网络的访问", out)
        self.assertEqual(len(saved_pages(self.ws.cwd)), 12)
        self.update_completes(12)

    def test_after_failed_downloads(self):
        for _, art in self.article_records()[12:]:
            self.standin.add_fault("mid=%s&idx=%s" % (art["mid"], art["idx"]), "status500")
        code, out, _ = self.run_tolvane(["-D", "-u", self.links["history"]])
        self.assertEqual(code, 1)
        self.assertIn("失败 8 篇", out)
        self.update_completes(12)

    def test_after_a_run_killed_part_way(self):
        self.standin.add_fault("article", "delay", seconds=0.3)
        process = subprocess.Popen([BINARY, "-D", "-t", "1", self.links["history"]], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, cwd=self.ws.cwd, env=self.ws.env(self.standin.env()))
        try:
            # Past the first page: a first page wholly saved must not end the next -u run.
            wait_for(lambda: len(saved_pages(self.ws.cwd)) >= 11, "eleven saved articles", timeout=120)
        finally:
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=60)
        saved = len(saved_pages(self.ws.cwd))
        self.assertLess(saved, 20)
        self.update_completes(saved)

    def test_pictures_missing_are_completed_under_update(self):
        # Saved whole without -i: the list is complete, its pictures are not.
        self.run_tolvane(["-D", self.links["history"]])
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-i", "-u", self.links["history"]])
        self.assertEqual(code, 0, out)
        self.assertIn("更新模式：上次没有保存完所有文章的图片", out)
        self.assertEqual(len(self.standin.requests("getmsg")), 2)
        self.assertEqual(self.standin.requests("article"), [])
        folders = [name for name in os.listdir(self.ws.cwd) if name.endswith("_files")]
        self.assertEqual(len(folders), 20, "every article of both pages got its pictures")
        # Now both are complete: one page.
        self.standin.clear_requests()
        self.run_tolvane(["-D", "-i", "-u", self.links["history"]])
        self.assertEqual(len(self.standin.requests("getmsg")), 1)


class FailureListLifeTest(PlatformCase):
    account = generate_account(12, subs_per_message=0, original_ratio=1.0)

    def tearDown(self):
        self.standin.set_verify_after(None)
        super().tearDown()

    def links_file(self, records):
        path = os.path.join(self.ws.cwd, "links.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("".join(self.standin.article_link(a) + "\n" for _, a in records))
        return path

    def test_a_list_stopped_by_verification_keeps_every_link_until_saved(self):
        records = self.article_records()[:8]
        self.standin.set_verify_after(0)
        code, out, _ = self.run_tolvane(["-D", "-t", "1", "-f", self.links_file(records)])
        self.assertEqual(code, 1)
        self.assertEqual(len(self.standin.requests("article")), 3, "the stop holds for a list's links too")
        self.assertIn("未开始 5 篇", out)
        failure_list = os.path.join(self.ws.cwd, FAILURE_LIST)
        self.assertEqual(len(listed_links(failure_list)), 8)
        self.assertIn("再次下载失败的文章：%s -f '%s'\n" % (os.path.realpath(BINARY), FAILURE_LIST), out)
        # The printed retry, stopped again: the list stays whole.
        code, out, _ = self.run_tolvane(["-D", "-t", "1", "-f", FAILURE_LIST])
        self.assertEqual(code, 1)
        self.assertEqual(len(listed_links(failure_list)), 8)
        # Runs that save none of them leave it as it is.
        self.standin.set_verify_after(None)
        before = listed_links(failure_list)
        for args in (["-n", "0", self.links["history"]], [self.links["history_expired"]],
                     [self.standin.article_link(self.article_records()[10][1])]):
            code, out, _ = self.run_tolvane(["-D"] + args)
            self.assertEqual(code, 0, out)
            self.assertEqual(listed_links(failure_list), before, args)
        # Saving some of them takes those out, and only those.
        half = os.path.join(self.ws.cwd, "half.txt")
        with open(half, "w", encoding="utf-8") as f:
            f.write("".join(link + "\n" for link in before[:3]))
        self.run_tolvane(["-D", "-f", half])
        self.assertEqual(listed_links(failure_list), before[3:])
        # The retry saves the rest: the list goes.
        code, out, _ = self.run_tolvane(["-D", "-f", FAILURE_LIST])
        self.assertEqual(code, 0, out)
        self.assertFalse(os.path.exists(failure_list))
        self.assertEqual(len(saved_pages(self.ws.cwd)), 9)

    def test_files_the_user_made_are_left_alone(self):
        own = {FAILURE_LIST: "我自己记下的文章\nhttps://example.org/a\n",
               "articles.csv": "书名,作者\r\n瓦尔登湖,梭罗\r\n",
               "目录.htm": "<html><title>我的书单</title></html>"}
        for name, text in own.items():
            with open(os.path.join(self.ws.cwd, name), "w", encoding="utf-8", newline="") as f:
                f.write(text)
        _, art = self.article_records()[0]
        self.standin.add_fault("mid=%s&idx=%s" % (art["mid"], art["idx"]), "status500")
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 1)
        self.assertEqual(len(saved_pages(self.ws.cwd)), 11)
        for name, text in own.items():
            with open(os.path.join(self.ws.cwd, name), encoding="utf-8", newline="") as f:
                self.assertEqual(f.read(), text, name)
            self.assertEqual(out.count("保存目录中的" + name + "不是本程序"), 1, out)
        # Files of ours are replaced as before.
        os.remove(os.path.join(self.ws.cwd, "目录.htm"))
        self.standin.clear_faults()
        self.run_tolvane(["-D", self.links["history"]])
        with open(os.path.join(self.ws.cwd, "目录.htm"), encoding="utf-8") as f:
            self.assertIn("共 12 篇", f.read())


class ExitStatusTest(PlatformCase):
    account = generate_account(3, subs_per_message=0, original_ratio=1.0)

    def test_status_by_what_became_of_the_listed_articles(self):
        _, first = self.article_records()[0]
        cases = [
            ("all saved", [self.links["history"]], None, 0),
            ("all there already", [self.links["history"]], None, 0),
            ("a notice is no failure", ["-f", "notice.txt"], None, 0),
            ("one article failed", ["-p", "other", self.links["history"]], "status500", 1),
        ]
        with open(os.path.join(self.ws.cwd, "notice.txt"), "w", encoding="utf-8") as f:
            f.write(self.links["deleted_article"] + "\n")
        for what, args, fault, status in cases:
            with self.subTest(what):
                self.standin.clear_faults()
                if fault:
                    self.standin.add_fault("mid=%s&idx=%s" % (first["mid"], first["idx"]), fault)
                code, out, _ = self.run_tolvane(["-D"] + args)
                self.assertEqual(code, status, out)


if __name__ == "__main__":
    unittest.main()
