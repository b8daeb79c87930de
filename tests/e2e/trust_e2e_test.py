"""Trust in the folder and on the wire: files claimed only by their own article, cut pages never
saved as whole, links in the folder left alone, pictures streamed to disk in bounded memory."""

import os
import resource
import shutil
import tempfile
import unittest

from harness import BINARY, PlatformCase, clean_title, saved_pages

RECORD = ".tolvane-record.sqlite"


def stamped(title, datetime, n=0):
    return clean_title(title) + "_%d" % (datetime * 1000) + ("_%d" % (n + 1) if n else "") + ".html"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SameTitleSameTimeTest(PlatformCase):
    # One message of two articles with one title: the same publish time.
    account = {"messages": [{"datetime": 1767139200, "articles": [{"title": "周报"}, {"title": "周报"}]},
                            {"datetime": 1766534400, "articles": [{"title": "另一篇"}]}]}

    def test_a_rerun_without_record_never_gives_one_article_the_others_file(self):
        (msg, first), (_, second), _ = self.article_records()
        code, _, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        plain, other = "周报.html", stamped("周报", msg["datetime"])
        self.assertEqual(saved_pages(self.ws.cwd), sorted([plain, other, "另一篇.html"]))
        second_page = read(os.path.join(self.ws.cwd, other))
        self.assertIn(('mid = "%s"' % second["mid"]).encode(), second_page)
        # A folder without its record (made before it, or the record deleted), the plain file gone.
        for name in os.listdir(self.ws.cwd):
            if name.startswith(RECORD):
                os.remove(os.path.join(self.ws.cwd, name))
        os.remove(os.path.join(self.ws.cwd, plain))
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertIn("新保存 1 篇，已存在 2 篇", out)
        asked = [(dict(r["query"]).get("mid"), dict(r["query"]).get("idx")) for r in self.standin.requests("article")]
        self.assertEqual(asked, [(first["mid"], first["idx"])], "only the missing first article is fetched")
        self.assertEqual(saved_pages(self.ws.cwd), sorted([plain, other, "另一篇.html"]))
        self.assertEqual(read(os.path.join(self.ws.cwd, other)), second_page, "the second's file is untouched")
        self.assertIn(('mid = "%s"' % first["mid"]).encode(), read(os.path.join(self.ws.cwd, plain)))
        # The record now written maps each article to its own page: a third run fetches nothing.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertIn("新保存 0 篇，已存在 3 篇", out)
        self.assertEqual(self.standin.requests("article"), [])


class FolderAndWireTest(PlatformCase):
    account = {"messages": [{"datetime": 1767139200 - 86400 * n, "articles": [{"title": "文章%d" % n}]}
                            for n in range(3)]}

    def test_a_page_cut_without_its_length_is_a_failed_request(self):
        _, cut = self.article_records()[1]
        self.standin.add_fault("mid=%s&idx=%s" % (cut["mid"], cut["idx"]), "cut_unannounced")
        code, out, err = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual((code, err), (1, ""), "the cut article failed")
        self.assertIn("文章【%s】下载失败：内容不完整（" % cut["title"], out)
        self.assertNotIn(clean_title(cut["title"]) + ".html", saved_pages(self.ws.cwd))
        # The next run saves it whole; nothing was taken for saved.
        self.standin.clear_faults()
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertIn("新保存 1 篇，已存在 2 篇", out)
        page = read(os.path.join(self.ws.cwd, clean_title(cut["title"]) + ".html"))
        self.assertTrue(page.rstrip().endswith(b"</html>"))

    def test_a_dangling_link_at_an_articles_name_is_told_and_left_alone(self):
        msg, art = self.article_records()[0]
        name = clean_title(art["title"]) + ".html"
        link = os.path.join(self.ws.cwd, name)
        os.symlink(os.path.join(self.ws.cwd, "nowhere", "x.html"), link)
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertIn("文章【%s】的文件名“%s”处是一个符号链接，已保留原样" % (art["title"], name), out)
        self.assertIn("新保存 3 篇", out)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(os.readlink(link), os.path.join(self.ws.cwd, "nowhere", "x.html"))
        self.assertFalse(os.path.exists(os.path.join(self.ws.cwd, "nowhere")))
        self.assertIn(stamped(art["title"], msg["datetime"]), saved_pages(self.ws.cwd))

    def test_a_pictures_folder_link_is_never_written_through(self):
        _, art = self.article_records()[0]
        outside = tempfile.mkdtemp(prefix="tolvane-outside-")
        self.addCleanup(shutil.rmtree, outside)
        with open(os.path.join(outside, "1.png"), "wb") as f:
            f.write(b"not yours")
        files = clean_title(art["title"]) + "_files"
        os.symlink(outside, os.path.join(self.ws.cwd, files))
        code, out, _ = self.run_tolvane(["-D", "-i", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertIn("文章【%s】的图片未保存：图片文件夹“%s”是一个符号链接" % (art["title"], files), out)
        self.assertEqual(os.listdir(outside), ["1.png"])
        self.assertEqual(read(os.path.join(outside, "1.png")), b"not yours")
        self.assertTrue(os.path.islink(os.path.join(self.ws.cwd, files)))
        # The other articles have their pictures.
        _, other = self.article_records()[1]
        self.assertTrue(os.listdir(os.path.join(self.ws.cwd, clean_title(other["title"]) + "_files")))


PICTURES, PICTURE_MB = 32, 8


class ManyLargePicturesTest(PlatformCase):
    # An image share of 32 pictures of 8 MB each: 256 MB for one article.
    account = {"messages": [{"datetime": 1767139200, "articles": [{
        "title": "大图", "kind": "image_share",
        "pictures": [{"cdn_url": "https://mmbiz.qpic.cn/mmbiz_png/big_%d/Large%02d/0?wx_fmt=png" % (PICTURE_MB, p),
                      "width": 1080, "height": 1440} for p in range(PICTURES)]}]}]}

    def test_pictures_go_to_disk_as_they_arrive_in_bounded_memory(self):
        # An address-sanitizer build keeps freed memory aside (256 MB by default): kept small here,
        # the run's peak is the program's own.
        asan = (os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=16").lstrip(":")
        code, out, _ = self.run_tolvane(["-D", "-i", self.links["history"]], env={"ASAN_OPTIONS": asan},
                                        timeout=540)
        self.assertEqual(code, 0, out)
        self.assertIn("新保存 1 篇", out)
        folder = os.path.join(self.ws.cwd, "大图_files")
        big = [f for f in os.listdir(folder) if os.path.getsize(os.path.join(folder, f)) >= PICTURE_MB << 20]
        self.assertEqual(len(big), PICTURES)
        # Held until all had arrived, the pictures alone take 256 MB (the run peaked at 326 MB);
        # written as each arrives, a worker holds the six under way and as many rooms kept for the
        # next (at most 12 x 9 MB), 80 MB measured. The largest child of this test process is
        # the program (the stand-in runs in it, as threads).
        # The address sanitizer's own books and redzones add about 60 MB (140 MB measured).
        with open(BINARY, "rb") as f:
            sanitized = b"__asan_init" in f.read()
        peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
        self.assertLess(peak_mb, 220 if sanitized else 160, "peak memory of the run: %d MB" % peak_mb)

if __name__ == "__main__":
    unittest.main()
