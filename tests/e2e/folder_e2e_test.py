"""The download folder: one run at a time, temporary files no one else can hold, a record that
may be damaged without anything being lost."""

import os
import subprocess
import unittest

from harness import BINARY, PlatformCase, clean_title, saved_pages, wait_for
from standin_account import generate_account

RECORD = ".tolvane-record.sqlite"


class FolderTest(PlatformCase):
    account = generate_account(6, subs_per_message=0, original_ratio=1.0)

    def names(self):
        return sorted(clean_title(a["title"]) + ".html" for _, a in self.article_records())

    def test_a_second_run_on_the_same_folder_is_refused(self):
        folder = os.path.join(self.ws.cwd, "dl")
        self.standin.add_fault("article", "delay", seconds=1)
        first = subprocess.Popen([BINARY, "-D", "-t", "1", "-p", folder, self.links["history"]],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.ws.cwd,
                                 env=self.ws.env(self.standin.env()))
        try:
            wait_for(lambda: self.standin.requests("article"), "the first run's downloads")
            before = len(self.standin.requests())
            code, out, _ = self.run_tolvane(["-D", "-p", folder, self.links["history"]])
            self.assertEqual(code, 0)
            self.assertIn("另一个下载正在使用该保存目录", out)
            # Refused before any request of its own.
            self.assertLessEqual(len(self.standin.requests()) - before, 1)
            self.assertNotIn("开始下载文章", out)
        finally:
            out, _ = first.communicate(timeout=120)
        self.assertEqual(first.returncode, 0)
        self.assertEqual(saved_pages(folder), self.names())

    def test_a_planted_temporary_link_is_not_written_through(self):
        outside = os.path.join(self.ws.root, "outside.txt")
        with open(outside, "w") as f:
            f.write("keep me")
        # Every temporary name a run could use is made fresh for it, and a link in its way is not followed.
        for name in self.names():
            os.symlink(outside, os.path.join(self.ws.cwd, "." + name + ".part"))
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        with open(outside) as f:
            self.assertEqual(f.read(), "keep me")
        self.assertEqual(saved_pages(self.ws.cwd), self.names())

    def test_a_damaged_record_is_told_left_alone_and_nothing_is_lost(self):
        self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(saved_pages(self.ws.cwd), self.names())
        record = os.path.join(self.ws.cwd, RECORD)
        with open(record, "wb") as f:
            f.write(b"this is no database" * 100)
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertIn("下载记录无法使用", out)
        # Recognised by the file rule alone: no article fetched again, none overwritten.
        self.assertEqual(self.standin.requests("article"), [])
        self.assertEqual(out.count("已存在，且修改日期相同"), 6)
        with open(record, "rb") as f:
            self.assertEqual(f.read(), b"this is no database" * 100)


if __name__ == "__main__":
    unittest.main()
