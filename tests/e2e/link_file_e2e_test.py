"""A list of links (-f) end to end, and the list of failed articles a run leaves for the retry."""

import os
import re
import shlex
import unittest

from harness import BINARY, PlatformCase, clean_title, saved_pages

FAILURE_LIST = "失败的文章.txt"


class LinkFileTest(PlatformCase):
    def record(self, title):
        return next((m, a) for m, a in self.article_records() if a["title"] == title)

    def test_a_file_of_good_notice_failing_and_malformed_lines(self):
        _, good = self.record("一张老照片背后的故事")
        _, other = self.record("编辑部的第一封信")
        _, failing = self.record("周末读书会｜《瓦尔登湖》")
        links_file = os.path.join(self.ws.cwd, "links.txt")
        with open(links_file, "w", encoding="utf-8") as f:
            f.write("# 收藏\n\n%s\n%s\n%s\n不是链接\n%s\n" % (
                self.standin.article_link(good), self.links["notice_deleted"],
                self.standin.article_link(failing, session=False).replace("https://", "http://"),
                self.standin.article_link(other)))
        self.standin.add_fault("mid=%s&idx=%s" % (failing["mid"], failing["idx"]), "status500")
        code, out, err = self.run_tolvane(["-D", "-t", "2", "-f", links_file])
        self.assertEqual((code, err), (1, ""))
        self.assertIn("链接列表第6行不是文章链接，已跳过：不是链接\n", out)
        self.assertIn("无法保存：该内容已被发布者删除\n", out)
        self.assertEqual(saved_pages(self.ws.cwd), sorted(clean_title(a["title"]) + ".html" for a in (good, other)))
        # Each page with its own session: comments fetched with the token its page gave.
        self.assertEqual(len(self.standin.requests("comment")), 2)
        self.assertIn("本次：新保存 2 篇，已存在 0 篇，无法保存 1 篇，失败 1 篇", out)
        self.assertNoSecrets(out)
        # The failure list holds the failed link, without secrets, and the retry command is told.
        with open(os.path.join(self.ws.cwd, FAILURE_LIST), encoding="utf-8") as f:
            listed = [line for line in f.read().splitlines() if line and not line.startswith("#")]
        self.assertEqual(len(listed), 1)
        self.assertIn("mid=%s&idx=%s" % (failing["mid"], failing["idx"]), listed[0])
        self.assertIn("再次下载失败的文章：%s -f '%s'\n" % (os.path.realpath(BINARY), FAILURE_LIST), out)
        # As the shell reads it back: this program and the list, each one word.
        retry = re.search("再次下载失败的文章：(.*)\n", out).group(1)
        self.assertEqual(shlex.split(retry), [os.path.realpath(BINARY), "-f", FAILURE_LIST])

        # The retry is that one command; with nothing failing the list goes away.
        self.standin.clear_faults()
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-f", FAILURE_LIST])
        self.assertEqual(code, 0)
        self.assertEqual(len(saved_pages(self.ws.cwd)), 3)
        self.assertFalse(os.path.exists(os.path.join(self.ws.cwd, FAILURE_LIST)))

    def test_missing_file_is_told(self):
        code, out, _ = self.run_tolvane(["-D", "-f", "nowhere.txt"])
        self.assertEqual(code, 0)
        self.assertIn("无法读取链接列表文件（nowhere.txt）：文件不存在\n", out)
        self.assertEqual(self.standin.requests(), [])


if __name__ == "__main__":
    unittest.main()
