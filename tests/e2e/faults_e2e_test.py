"""Faults in the middle of an account run: nothing lost, nothing half-saved, every loss told."""

import os
import resource
import signal
import subprocess
import unittest

from harness import BINARY, PlatformCase, clean_title, saved_pages, temporary_files, wait_for
from standin_account import generate_account


class FaultMatrixTest(PlatformCase):
    # One page of ten one-article messages, all original.
    account = generate_account(10, subs_per_message=0, original_ratio=1.0)

    def records(self):
        return self.article_records()

    def name(self, art):
        return clean_title(art["title"]) + ".html"

    def assertComplete(self, folder, records, temporary_left=False):
        """Exactly these articles saved, each whole and stamped; no temporary file (unless the run
        was killed: `temporary_left`)."""
        self.assertEqual(saved_pages(folder), sorted(self.name(a) for _, a in records))
        if not temporary_left:
            self.assertEqual(temporary_files(folder), [])
        for msg, art in records:
            path = os.path.join(folder, self.name(art))
            self.assertEqual(int(os.stat(path).st_mtime), msg["datetime"], path)
            with open(path, encoding="utf-8") as f:
                self.assertTrue(f.read().rstrip().endswith("</html>"), path)

    def one_article_fails(self, fault, reason, **params):
        lost_msg, lost = self.records()[3]
        self.standin.add_fault("mid=%s&idx=%s" % (lost["mid"], lost["idx"]), fault, **params)
        code, out, err = self.run_tolvane(["-D", "-t", "3", self.links["history"]])
        self.assertEqual((code, err), (1, ""), "a failed article makes the run's status 1")
        self.assertIn("文章【%s】下载失败：%s" % (lost["title"], reason), out)
        self.assertIn("，未保存，下次运行时会重新下载\n", out)
        self.assertNoSecrets(out)
        self.assertComplete(self.ws.cwd, [r for r in self.records() if r[1] is not lost])

    def test_error_status(self):
        self.one_article_fails("status500", "服务器返回错误（HTTP 500）")

    def test_body_cut_short(self):
        self.one_article_fails("cut", "传输中断，收到的内容不完整")

    def test_chunked_body_without_its_end(self):
        self.one_article_fails("cut_chunked", "传输中断，收到的内容不完整")

    def test_connection_dropped(self):
        self.one_article_fails("drop", "服务器没有返回任何内容")

    def test_stalled_transfer_is_given_up(self):
        # The stall guard gives a transfer up after two minutes without a byte.
        self.one_article_fails("stall", "服务器长时间没有响应")

    def test_endless_body_and_gzip_bomb_end_in_bounded_memory(self):
        for fault in ("endless", "gzip_bomb"):
            with self.subTest(fault):
                self.start_over()
                self.one_article_fails(fault, "内容超过大小上限（256MB）")
        # The page limit is 256 MB; the program keeps only the rewritten page, whose room grows
        # to what the limit allows and no further (about 0.35 GB; 0.65 GB in the address
        # sanitizer's build). Without the limit, either body alone would pass 1 GiB.
        peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        self.assertLess(peak_kb, 1024 * 1024, "peak memory of a run %d MB" % (peak_kb // 1024))

    def test_folder_becoming_unwritable_mid_run(self):
        folder = os.path.join(self.ws.cwd, "dl")
        os.makedirs(folder)
        self.standin.add_fault("article", "delay", seconds=0.5)
        process = subprocess.Popen([BINARY, "-D", "-t", "1", "-p", folder, self.links["history"]],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.ws.cwd,
                                   env=self.ws.env(self.standin.env()))
        try:
            wait_for(lambda: len(saved_pages(folder)) >= 3, "three saved articles")
            # Even root cannot create files in an immutable folder.
            subprocess.run(["chattr", "+i", folder], check=True)
            out, err = process.communicate(timeout=120)
        finally:
            process.kill()
            subprocess.run(["chattr", "-i", folder])
        out = out.decode("utf-8")
        saved = saved_pages(folder)
        self.assertGreaterEqual(len(saved), 3)
        self.assertLess(len(saved), 10)
        self.assertEqual(out.count("保存失败：没有写入权限"), 10 - len(saved), out)
        saved_records = [r for r in self.records() if self.name(r[1]) in saved]
        self.assertComplete(folder, saved_records)
        # Once writable again, a rerun completes the account.
        self.standin.clear_faults()
        self.run_tolvane(["-D", "-p", folder, self.links["history"]])
        self.assertComplete(folder, self.records())

    def test_killed_mid_run_and_run_again(self):
        folder = os.path.join(self.ws.cwd, "dl")
        self.standin.add_fault("article", "delay", seconds=0.5)
        process = subprocess.Popen([BINARY, "-D", "-t", "2", "-p", folder, self.links["history"]],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.ws.cwd,
                                   env=self.ws.env(self.standin.env()))
        try:
            wait_for(lambda: len(saved_pages(folder)) >= 3, "three saved articles")
        finally:
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=60)
        # Whatever carries an article's name is whole and stamped.
        killed = saved_pages(folder)
        self.assertLess(len(killed), 10)
        self.assertComplete(folder, [r for r in self.records() if self.name(r[1]) in killed], temporary_left=True)
        # A leftover temporary file of an unfinished article must not survive the rerun.
        missing = next(a for _, a in self.records() if self.name(a) not in killed)
        with open(os.path.join(folder, "." + self.name(missing) + ".part"), "w") as f:
            f.write("<html>half")
        self.standin.clear_faults()
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-p", folder, self.links["history"]])
        self.assertEqual(code, 0)
        self.assertComplete(folder, self.records())
        self.assertEqual(len(self.standin.requests("article")), 10 - len(killed), "saved ones are not fetched again")
        self.assertEqual(out.count("已存在，且修改日期相同"), len(killed))


if __name__ == "__main__":
    unittest.main()
