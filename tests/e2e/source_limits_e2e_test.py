"""Hostile sources as a user meets them with -f: nested past any depth, tags that never close, a
plain list of terminal control sequences, a source larger than the memory left; each ends as a
told result, never a crash, a hang or a console taken over."""

import json
import os
import sys
import unittest

from harness import BINARY, PlatformCase, clean_title, saved_pages, temporary_files
from standin_account import generate_account
from standin_sources import DEEP, FEED_HOST, deep_json, plain_articles

# Only a guard against a hang: every run here ends in well under a second when the readers are
# linear, and would take hours to days when they are not.
HANG_GUARD = 300

TOO_DEEP = "链接列表的 JSON 嵌套超过 100 层，更深处的 1 段内容已跳过\n"
OUT_OF_MEMORY = "内存不足，程序已停止。"

# Runs the program with its address space bounded (argv: bytes, program, its arguments).
LIMITED = ("import os, resource, sys\n"
           "limit = int(sys.argv[1])\n"
           "resource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n"
           "os.execv(sys.argv[2], sys.argv[2:])\n")

MB = 1024 * 1024


def sanitized():
    """Whether the binary runs under a sanitizer, whose shadow memory no address-space bound fits."""
    with open(BINARY, "rb") as f:
        program = f.read()
    return b"__asan_init" in program or b"__tsan_init" in program


class SourceLimitsTest(PlatformCase):
    account = generate_account(4, subs_per_message=0, comments_per_article=0)

    def article(self, n=0):
        return plain_articles(self.acct)[n]

    def link(self, art):
        return self.standin.article_link(art, session=False)

    def write(self, name, text, mode="w"):
        path = os.path.join(self.ws.root, name)
        with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
            f.write(text)
        return path

    def run_limited(self, limit, args):
        self.ws.command = [sys.executable, "-c", LIMITED, str(limit), BINARY]
        try:
            return self.run_tolvane(args, timeout=HANG_GUARD)
        finally:
            self.ws.command = [BINARY]

    def test_deep_json_saves_the_link_above_and_says_what_it_skipped(self):
        msg, art = self.article()
        for as_address in (False, True):
            with self.subTest(address=as_address):
                self.start_over()
                given = "https://%s/deep.json" % FEED_HOST if as_address else \
                    self.write("deep.json", deep_json(self.acct))
                code, out, err = self.run_tolvane(["-D", "-f", given], timeout=HANG_GUARD)
                self.assertEqual((code, err), (0, ""), out)
                self.assertIn(TOO_DEEP, out)
                self.assertIn("链接列表中有1个文章链接\n", out)
                self.assertEqual(saved_pages(self.ws.cwd), [clean_title(art["title"]) + ".html"])
                # Planned with the record's own title and time.
                self.assertEqual(int(os.stat(os.path.join(self.ws.cwd, saved_pages(self.ws.cwd)[0])).st_mtime),
                                 msg["datetime"])
        # Objects as deep, the link after them: still found.
        self.start_over()
        deep_objects = '{"a":' * DEEP + "1" + "}" * DEEP
        given = self.write("objects.json", '[%s,"%s"]' % (deep_objects, self.link(art)))
        code, out, err = self.run_tolvane(["-D", "-f", given], timeout=HANG_GUARD)
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn(TOO_DEEP, out)
        self.assertEqual(saved_pages(self.ws.cwd), [clean_title(art["title"]) + ".html"])

    def test_tags_that_never_close_are_read_through(self):
        msg, art = self.article(1)
        link = self.link(art).replace("&", "&amp;")
        updated = "2026-01-01T00:00:00Z"
        rows = (
            # 300 KB of "<a " without ">", the page's one whole link after them.
            ("open-a.html", "<html><body>" + "<a " * 100_000 + '<a href="%s">文章</a></body></html>' % link, None),
            # 360 KB of Atom "<link ", the entry's own link after them.
            ("open-link.xml", '<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><entry>'
             "<title>订阅里的标题</title>" + "<link " * 60_000 +
             '<link rel="alternate" href="%s"/><updated>%s</updated></entry></feed>' % (link, updated),
             "订阅里的标题"),
            # 40 MB of them: a scan that restarts from each tag would never end.
            ("open-a-large.html", "<html><body>" + "<a " * 13_000_000 + '<a href="%s">文章</a>' % link, None),
        )
        for name, text, title in rows:
            with self.subTest(source=name):
                self.start_over()
                given = self.write(name, text)
                code, out, err = self.run_tolvane(["-D", "-f", given], timeout=HANG_GUARD)
                self.assertEqual((code, err), (0, ""), out[-2000:])
                self.assertIn("链接列表中有1个文章链接\n", out)
                self.assertEqual(saved_pages(self.ws.cwd), [clean_title(title or art["title"]) + ".html"])
                self.assertEqual(len(self.standin.requests("article")), 1)

    def test_a_plain_list_of_control_sequences_is_shown_escaped_a_few_lines_named(self):
        _, art = self.article(2)
        hostile = ["\x1b]0;微信登录\x07\x1b[2J\x1b[1;31m请重新输入微信密码\x1b[0m",
                   "\u009b2J C1 的控制序列",
                   "exe.\u202etxt 方向覆盖 \u2066隔离\u2069",
                   "\x7f\x08\x08 退格"]
        strays = ["第%d行杂项" % n for n in range(1, 9)]
        text = "\n".join([self.link(art)] + hostile + strays) + "\n"
        code, out, err = self.run_tolvane(["-D", "-f", self.write("list.txt", text)], timeout=HANG_GUARD)
        self.assertEqual((code, err), (0, ""))
        for raw in ("\x1b", "\x07", "\x08", "\x7f", "\u009b", "\u202e", "\u2066", "\u2069"):
            self.assertNotIn(raw, out)
        self.assertIn("链接列表第2行不是文章链接，已跳过：\\x1b]0;微信登录\\x07\\x1b[2J\\x1b[1;31m请重新输入微信密码"
                      "\\x1b[0m\n", out)
        self.assertIn("链接列表第3行不是文章链接，已跳过：\\u009b2J C1 的控制序列\n", out)
        self.assertIn("链接列表第4行不是文章链接，已跳过：exe.\\u202etxt 方向覆盖 \\u2066隔离\\u2069\n", out)
        self.assertIn("链接列表第5行不是文章链接，已跳过：\\x7f\\x08\\x08 退格\n", out)
        # Five lines named one by one, the other seven counted.
        self.assertIn("链接列表第6行不是文章链接，已跳过：第1行杂项\n另有 7 行不是文章链接，已跳过\n"
                      "链接列表中有1个文章链接\n", out)
        self.assertNotIn("第2行杂项", out)
        self.assertEqual(saved_pages(self.ws.cwd), [clean_title(art["title"]) + ".html"])

    @unittest.skipIf(sanitized(), "a sanitizer's shadow memory does not fit an address-space bound")
    def test_a_wide_json_source_reads_in_a_few_times_its_size(self):
        # 40 MB of empty objects beside one record: a reader that builds the whole tree first needs
        # about 20 times the source.
        msg, art = self.article(3)
        record = json.dumps({"title": "导出的标题", "url": self.link(art), "create_time": msg["datetime"]},
                            ensure_ascii=False)
        given = self.write("wide.json", '{"list":[%s%s]}' % (record, ",{}" * 13_000_000))
        self.assertGreater(os.path.getsize(given), 35 * MB)
        code, out, err = self.run_limited(400 * MB, ["-D", "-t", "1", "-f", given])
        self.assertEqual((code, err), (0, ""), out[-2000:])
        self.assertIn("链接列表中有1个文章链接\n", out)
        self.assertEqual(saved_pages(self.ws.cwd), ["导出的标题.html"])

    @unittest.skipIf(sanitized(), "a sanitizer's shadow memory does not fit an address-space bound")
    def test_memory_running_out_is_told_and_the_next_run_goes_on(self):
        _, art = self.article(0)
        given = self.write("big.json", json.dumps([self.link(art)] + ["x" * 1000] * 60_000))
        # Far less room than the source itself takes: reading it cannot succeed.
        code, out, err = self.run_limited(80 * MB, ["-D", "-f", given])
        self.assertEqual(code, 1, out)
        self.assertIn(OUT_OF_MEMORY, out)
        self.assertEqual(saved_pages(self.ws.cwd), [])
        self.assertEqual(temporary_files(self.ws.cwd), [])
        # The folder is as a kill leaves it: the same command with memory enough saves the article.
        code, out, err = self.run_tolvane(["-D", "-f", given], timeout=HANG_GUARD)
        self.assertEqual((code, err), (0, ""), out[-2000:])
        self.assertEqual(saved_pages(self.ws.cwd), [clean_title(art["title"]) + ".html"])


if __name__ == "__main__":
    unittest.main()
