"""The folder's own files as a user meets them: temporary files a cut-off run left are cleared (only
ours), a save folder reached through a link keeps its record, and whatever is not a regular file at one
of our names (a named pipe, a link) is told, left alone and never waited for."""

import os
import stat
import subprocess
import unittest

from harness import BINARY, PlatformCase, clean_title, saved_pages, wait_for
from standin_account import generate_account

RECORD = ".tolvane-record.sqlite"
LOCK = ".tolvane-lock"
FAILURE_LIST = "失败的文章.txt"
INDEX = "目录.htm"
CSV = "articles.csv"
RUN_ID = "k3x9a0b1c2d4"  # as a cut-off run names its temporary files
# A run that hangs is a failure, not a wait without end.
RUN_DEADLINE = 120


def write(path, text="留着"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class OwnFilesTest(PlatformCase):
    # Two pages of ten one-article messages.
    account = generate_account(20, subs_per_message=0, original_ratio=1.0)

    def names(self):
        return sorted(clean_title(a["title"]) + ".html" for _, a in self.article_records())

    def run_deadlined(self, args):
        return self.run_tolvane(args, timeout=RUN_DEADLINE)

    def test_a_cut_off_run_s_temporary_files_are_cleared_and_only_ours(self):
        code, _, _ = self.run_deadlined(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        stem = os.path.splitext(self.names()[0])[0]
        pictures = os.path.join(self.ws.cwd, stem + "_files")
        # What a run killed while rewriting the index, the CSV, the failure list or a picture leaves.
        ours = [os.path.join(self.ws.cwd, "." + name + "." + RUN_ID + ".part") for name in (INDEX, CSV, FAILURE_LIST)]
        ours += [os.path.join(self.ws.cwd, "." + self.names()[1] + "." + RUN_ID + ".part"),
                 os.path.join(pictures, ".7.jpg." + RUN_ID + ".part"),
                 os.path.join(pictures, ".12.webp.a1.part")]
        outside = os.path.join(self.ws.root, "outside")
        # Look-alikes of another pattern or in another place are someone else's.
        theirs = [os.path.join(self.ws.cwd, ".notes.txt." + RUN_ID + ".part"),
                  os.path.join(self.ws.cwd, "." + INDEX + ".part"),
                  os.path.join(self.ws.cwd, "." + INDEX + ".K3X9.part"),
                  os.path.join(self.ws.cwd, INDEX + "." + RUN_ID + ".part"),
                  os.path.join(self.ws.cwd, ".7.jpg." + RUN_ID + ".part"),
                  os.path.join(self.ws.cwd, "notes", "." + INDEX + "." + RUN_ID + ".part"),
                  os.path.join(self.ws.cwd, "notes", ".7.jpg." + RUN_ID + ".part"),
                  os.path.join(pictures, "." + INDEX + "." + RUN_ID + ".part"),
                  os.path.join(pictures, ".7.jpg." + RUN_ID + ".part.bak"),
                  os.path.join(pictures, "7.jpg"),
                  os.path.join(outside, ".7.jpg." + RUN_ID + ".part")]
        for path in ours + theirs:
            write(path)
        # A link named like a pictures folder is not looked into.
        os.symlink(outside, os.path.join(self.ws.cwd, "链接_files"))
        # Nor is a folder named like a temporary file removed.
        folder_named_like_ours = os.path.join(self.ws.cwd, "." + CSV + ".zz9.part")
        os.makedirs(folder_named_like_ours)

        code, out, _ = self.run_deadlined(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertEqual([p for p in ours if os.path.lexists(p)], [])
        self.assertEqual([p for p in theirs if not os.path.exists(p)], [])
        self.assertTrue(all(read(p) == "留着" for p in theirs))
        self.assertTrue(os.path.isdir(folder_named_like_ours))
        self.assertEqual(saved_pages(self.ws.cwd), self.names())

    def test_a_save_folder_reached_through_a_link_keeps_its_record_and_update_mode(self):
        real = os.path.join(self.ws.root, "第二块盘", "存档")
        os.makedirs(real)
        os.symlink(real, os.path.join(self.ws.cwd, "存档"))
        code, out, _ = self.run_deadlined(["-D", "-u", "-p", "存档", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertNotIn("下载记录无法使用", out)
        self.assertTrue(os.path.isfile(os.path.join(real, RECORD)))
        self.assertEqual(saved_pages(real), self.names())
        self.assertEqual(len(self.standin.requests("getmsg")), 2)
        # The second update run knows the folder by its record: one list page, no article fetched.
        self.standin.clear_requests()
        code, out, _ = self.run_deadlined(["-D", "-u", "-p", "存档", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertNotIn("下载记录无法使用", out)
        self.assertEqual(len(self.standin.requests("getmsg")), 1, out)
        self.assertEqual(self.standin.requests("article"), [])
        self.assertTrue(os.path.islink(os.path.join(self.ws.cwd, "存档")))

    def test_a_named_pipe_at_one_of_our_names_is_told_once_and_left_alone(self):
        told = {
            FAILURE_LIST: "保存目录中的失败的文章.txt不是本程序写的，已原样保留；本次未保存的文章没有写入其中\n",
            INDEX: "保存目录中的目录.htm不是本程序生成的，已原样保留，未更新\n",
            CSV: "保存目录中的articles.csv不是本程序生成的，已原样保留，未更新\n",
        }
        _, failing = self.article_records()[3]
        for name, words in told.items():
            with self.subTest(name=name):
                self.start_over()
                pipe = os.path.join(self.ws.cwd, name)
                os.mkfifo(pipe)
                # One article fails, so that there is a failure list to keep.
                self.standin.add_fault("mid=%s&idx=%s" % (failing["mid"], failing["idx"]), "status500")
                code, out, err = self.run_deadlined(["-D", "-t", "1", self.links["history"]])
                self.assertEqual((code, err), (1, ""))
                self.assertEqual(out.count(words), 1, out)
                self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))
                self.assertEqual(len(saved_pages(self.ws.cwd)), 19)
                # The other files of ours are written as ever.
                for other in told:
                    if other != name:
                        self.assertTrue(os.path.isfile(os.path.join(self.ws.cwd, other)), other)
                self.assertEqual([f for f in os.listdir(self.ws.cwd) if f.endswith(".part")], [])

    def test_a_link_at_the_lock_file_is_told_left_alone_and_the_lock_still_holds(self):
        folder = os.path.join(self.ws.cwd, "dl")
        os.makedirs(folder)
        # A dangling link: following it would create its target.
        target = os.path.join(self.ws.root, "planted-target")
        os.symlink(target, os.path.join(folder, LOCK))
        self.standin.add_fault("article", "delay", seconds=1)
        first = subprocess.Popen([BINARY, "-D", "-t", "1", "-p", folder, self.links["history"]],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.ws.cwd,
                                 env=self.ws.env(self.standin.env()))
        try:
            wait_for(lambda: self.standin.requests("article"), "the first run's downloads")
            code, out, _ = self.run_deadlined(["-D", "-p", folder, self.links["history"]])
            self.assertEqual(code, 0)
            self.assertIn("另一个下载正在使用该保存目录", out)
            self.assertNotIn("开始下载文章", out)
        finally:
            out, _ = first.communicate(timeout=RUN_DEADLINE)
        out = out.decode("utf-8")
        self.assertEqual(first.returncode, 0)
        self.assertEqual(out.count("保存目录中的.tolvane-lock不是本程序的锁文件，已原样保留\n"), 1, out)
        self.assertEqual(saved_pages(folder), self.names())
        self.assertEqual(os.readlink(os.path.join(folder, LOCK)), target)
        self.assertFalse(os.path.lexists(target))


if __name__ == "__main__":
    unittest.main()
