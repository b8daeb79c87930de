"""Titles that differ only where a file system folds them: two articles, two files, here and on
a real exFAT folder (an image mounted through FUSE, where this machine can)."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import PlatformCase, saved_pages

NUMERAL_ONE = "漫谈第\u2160期"     # Ⅰ, ROMAN NUMERAL ONE
SMALL_NUMERAL_ONE = "漫谈第\u2170期"  # ⅰ, SMALL ROMAN NUMERAL ONE: exFAT and NTFS upcase it to Ⅰ
FIRST_DAY, SECOND_DAY = 1767139200, 1766534400


def exfat_unavailable():
    """Why an exFAT image cannot be mounted here, or None when it can."""
    if os.geteuid() != 0:
        return "mounting an image needs root"
    for tool in ("mkfs.exfat", "mount.exfat-fuse", "losetup", "umount"):
        if shutil.which(tool) is None:
            return "no %s (apt-get install exfat-fuse exfatprogs)" % tool
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse: this machine has no FUSE"
    return None


class ExfatFolder:
    """An exFAT file system in an image file, on a loop device, mounted through exfat-fuse."""

    def __init__(self, root):
        self.image = os.path.join(root, "exfat.img")
        self.mount_point = os.path.join(root, "exfat")
        self.device = None
        self.mounted = False

    def __enter__(self):
        with open(self.image, "wb") as f:
            f.truncate(32 * 1024 * 1024)
        os.makedirs(self.mount_point)
        made = subprocess.run(["mkfs.exfat", self.image], capture_output=True, timeout=60)
        if made.returncode != 0:
            raise unittest.SkipTest("mkfs.exfat failed: %s" % made.stderr.decode(errors="replace").strip())
        # As root exfat-fuse mounts block devices only.
        loop = subprocess.run(["losetup", "--find", "--show", self.image], capture_output=True, timeout=60)
        if loop.returncode != 0:
            raise unittest.SkipTest("no loop device: %s" % loop.stderr.decode(errors="replace").strip())
        self.device = loop.stdout.decode().strip()
        try:
            mounted = subprocess.run(["mount.exfat-fuse", self.device, self.mount_point], capture_output=True,
                                     timeout=60)
            if mounted.returncode != 0:
                raise unittest.SkipTest("exfat-fuse cannot mount here: %s"
                                        % mounted.stderr.decode(errors="replace").strip())
            self.mounted = True
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self.mount_point

    def __exit__(self, *exc):
        if self.mounted:
            subprocess.run(["umount", self.mount_point], capture_output=True, timeout=60)
            self.mounted = False
        if self.device:
            subprocess.run(["losetup", "--detach", self.device], capture_output=True, timeout=60)
            self.device = None
        return False


class NameFoldTest(PlatformCase):
    account = {"messages": [
        {"datetime": FIRST_DAY, "articles": [{"title": NUMERAL_ONE, "copyright_stat": 11}]},
        {"datetime": SECOND_DAY, "articles": [{"title": SMALL_NUMERAL_ONE, "copyright_stat": 11}]},
    ]}
    expected = [NUMERAL_ONE + ".html", "%s_%d000.html" % (SMALL_NUMERAL_ONE, SECOND_DAY)]

    def which_article(self, folder, name):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            page = f.read()
        return [a["title"] for _, a in self.article_records() if a["sn"] in page]

    def assertTwoArticlesTwoFiles(self, folder):
        code, out, _ = self.run_tolvane(["-D", "-p", folder, self.links["history"]])
        self.assertEqual(code, 0, out)
        # The later one in the list is time-stamped: on exFAT or NTFS its plain name is the first's file.
        self.assertEqual(sorted(saved_pages(folder)), sorted(self.expected), out)
        self.assertEqual(self.which_article(folder, self.expected[0]), [NUMERAL_ONE])
        self.assertEqual(self.which_article(folder, self.expected[1]), [SMALL_NUMERAL_ONE])
        # A rerun finds both and saves neither again.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-p", folder, self.links["history"]])
        self.assertEqual(code, 0, out)
        self.assertEqual(self.standin.requests("article"), [], out)
        self.assertEqual(sorted(saved_pages(folder)), sorted(self.expected), out)

    def test_numerals_that_fold_alike_get_two_files(self):
        self.assertTwoArticlesTwoFiles(os.path.join(self.ws.cwd, "存档"))

    def test_on_exfat_both_files_are_there_and_a_rerun_saves_nothing_twice(self):
        reason = exfat_unavailable()
        if reason:
            self.skipTest(reason)
        root = tempfile.mkdtemp(prefix="tolvane-exfat-")
        try:
            with ExfatFolder(root) as folder:
                # The folder's own folding, which the test relies on: one name for both titles.
                probe = os.path.join(folder, NUMERAL_ONE)
                open(probe, "w").close()
                folds = os.path.exists(os.path.join(folder, SMALL_NUMERAL_ONE))
                os.remove(probe)
                self.assertTrue(folds, "this exFAT does not fold Roman numerals: the test shows nothing")
                self.assertTwoArticlesTwoFiles(folder)
        finally:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
