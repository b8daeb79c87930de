"""The folder's index page opened from disk in headless Chromium with no network: its links
open the saved files, hostile titles stay text, and the search (filled in from "#q=") hides
the other titles, and the sections of accounts with none left."""

import html.parser
import json
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse
import urllib.request

import harness

CHROMIUM = "/usr/bin/chromium"
INDEX_TOOL = os.environ.get("INDEX_TOOL", os.path.join(harness.HERE, "..", "..", "build", "tests", "index_tool"))
INDEX_NAME = "目录.htm"
PWNED = "pwned"

# 10:00 China time on the given day, as seconds since 1970.
NOV_3_2025 = 1762135200
OCT_20_2025 = 1760925600
OCT_2_2025 = 1759370400
MAR_5_2024 = 1709604000

HOSTILE_TITLE = '<script>document.title="%s"</script>' % PWNED

ENTRIES = [
    {"title": "山中 #1 记", "file_name": "山中 #1 记.html", "publish_time": NOV_3_2025,
     "address": "https://mp.weixin.qq.com/s?__biz=MzI0&mid=1&idx=1", "account_name": "山间小记",
     "digest": "第一篇", "cover_address": "封面/山 1.svg", "original": True},
    {"title": "50% 的海", "file_name": "50% 的海.html", "publish_time": OCT_20_2025,
     "address": "javascript:document.title='%s'" % PWNED, "account_name": "山间小记",
     "digest": "第二篇", "cover_address": "https://mmbiz.example/cover.jpg"},
    {"title": HOSTILE_TITLE, "file_name": "坏标题.html", "publish_time": OCT_2_2025,
     "address": "https://mp.weixin.qq.com/s?__biz=MzI0&mid=3&idx=1", "account_name": "山间小记",
     "digest": "<img src=x onerror=\"document.title='%s'\">" % PWNED},
    {"title": "已删除", "file_name": "已删除.html", "publish_time": NOV_3_2025,
     "address": "https://mp.weixin.qq.com/s?__biz=MzI0&mid=4&idx=1"},
]
SAVED = ["山中 #1 记.html", "50% 的海.html", "坏标题.html"]
OLDER_FILE = "ABC 山.html"  # no entry: listed by the file rule


class _Dom(html.parser.HTMLParser):
    """The rows, month sections, links and images of a dumped page."""

    def __init__(self):
        super().__init__()
        self.rows = []      # [title, href, hidden]
        self.months = []    # [heading, hidden]
        self.links = []
        self.images = []
        self.title = ""
        self.count = ""
        self.none_hidden = None
        self._in = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "li" and "article" in classes:
            self.rows.append(["", None, "hidden" in a])
        elif tag == "section" and "month" in classes:
            self.months.append(["", "hidden" in a])
        elif tag == "a":
            self.links.append(a.get("href"))
            if "title" in classes:
                self.rows[-1][1] = a.get("href")
                self._in = "row"
        elif tag == "img":
            self.images.append(a.get("src"))
        elif tag == "h2" and not a.get("class"):
            self._in = "month"
        elif tag == "title":
            self._in = "title"
        elif tag == "p" and a.get("id") == "count":
            self._in = "count"
        elif tag == "p" and a.get("id") == "none":
            self.none_hidden = "hidden" in a

    def handle_endtag(self, tag):
        if tag in ("a", "h2", "title", "p"):
            self._in = None

    def handle_data(self, data):
        if self._in == "row":
            self.rows[-1][0] += data
        elif self._in == "month":
            self.months[-1][0] += data
        elif self._in == "title":
            self.title += data
        elif self._in == "count":
            self.count += data


class IndexBrowserCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tolvane-index-")
        self.folder = os.path.join(self.root, "下载 #目录")
        os.makedirs(os.path.join(self.folder, "封面"))
        for name in SAVED + [OLDER_FILE]:
            with open(os.path.join(self.folder, name), "w", encoding="utf-8") as f:
                f.write("<html><body>%s</body></html>" % name)
        os.utime(os.path.join(self.folder, OLDER_FILE), (MAR_5_2024, MAR_5_2024))
        with open(os.path.join(self.folder, "封面", "山 1.svg"), "w", encoding="utf-8") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>')
        entries = os.path.join(self.root, "entries.json")
        with open(entries, "w", encoding="utf-8") as f:
            json.dump(ENTRIES, f, ensure_ascii=False)
        subprocess.run([INDEX_TOOL, self.folder, entries], check=True, timeout=60)
        self.page = os.path.join(self.folder, INDEX_NAME)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def dump(self, fragment=""):
        """The page's DOM after its script ran, as Chromium sees it with no network."""
        profile = os.path.join(self.root, "profile")
        shutil.rmtree(profile, ignore_errors=True)
        url = pathlib.Path(self.page).as_uri() + fragment
        out = subprocess.run(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile,
             "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
             "--virtual-time-budget=3000", "--dump-dom", url],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, check=True).stdout
        dom = _Dom()
        dom.text = out.decode("utf-8")
        dom.feed(dom.text)
        return dom

    def test_links_open_the_saved_files_and_hostile_text_stays_text(self):
        dom = self.dump()
        self.assertEqual(dom.title, "山间小记 · 文章目录")  # no title's or digest's script ran
        self.assertEqual(dom.count.strip(), "共 4 篇")
        self.assertEqual([r[0] for r in dom.rows], ["山中 #1 记", "50% 的海", HOSTILE_TITLE, "ABC 山"])
        self.assertEqual([m[0] for m in dom.months], ["2025年11月", "2025年10月", "2024年3月"])
        self.assertFalse(any(r[2] for r in dom.rows) or any(m[1] for m in dom.months))

        base = pathlib.Path(self.page).as_uri()
        for row in dom.rows:
            target = urllib.parse.urljoin(base, row[1])
            path = urllib.request.url2pathname(urllib.parse.urlparse(target).path)
            self.assertTrue(os.path.isfile(path), (row, path))
            with open(path, encoding="utf-8") as f:
                self.assertIn(os.path.basename(path), f.read())
        local = [src for src in dom.images if not src.startswith("https://")]
        self.assertEqual(len(local), 1)
        self.assertTrue(os.path.isfile(urllib.request.url2pathname(
            urllib.parse.urlparse(urllib.parse.urljoin(base, local[0])).path)))
        self.assertIn("https://mmbiz.example/cover.jpg", dom.images)
        schemes = {urllib.parse.urlparse(urllib.parse.urljoin(base, link)).scheme for link in dom.links}
        self.assertEqual(schemes, {"file", "https"})

    def test_search_from_the_address_hides_other_titles(self):
        cases = [
            # The account's name and the digests match too.
            ("山", {"山中 #1 记", "50% 的海", HOSTILE_TITLE, "ABC 山"}, {"2025年11月", "2025年10月", "2024年3月"}),
            ("中 #1", {"山中 #1 记"}, {"2025年11月"}),
            ("第二篇", {"50% 的海"}, {"2025年10月"}),
            ("abc", {"ABC 山"}, {"2024年3月"}),
            ("50%", {"50% 的海"}, {"2025年10月"}),
            ("<script>", {HOSTILE_TITLE}, {"2025年10月"}),
            ("没有这篇", set(), set()),
        ]
        for query, titles, months in cases:
            with self.subTest(query=query):
                dom = self.dump("#q=" + urllib.parse.quote(query))
                self.assertEqual({r[0] for r in dom.rows if not r[2]}, titles)
                self.assertEqual(len(dom.rows), 4)
                self.assertEqual({m[0] for m in dom.months if not m[1]}, months)
                self.assertIn("找到 %d 篇" % len(titles), dom.count)
                self.assertEqual(dom.none_hidden, bool(titles))

    def test_search_hides_the_sections_of_other_accounts(self):
        # A folder of two accounts: one section each; a search for one account's name leaves
        # only its section and rows.
        two = [
            {"title": "甲的第一篇", "file_name": "甲1.html", "publish_time": NOV_3_2025, "account_name": "甲号",
             "address": "https://mp.weixin.qq.com/s?__biz=MzA&mid=1&idx=1"},
            {"title": "甲的第二篇", "file_name": "甲2.html", "publish_time": OCT_2_2025, "account_name": "甲号",
             "address": "https://mp.weixin.qq.com/s?__biz=MzA&mid=2&idx=1"},
            {"title": "乙的一篇", "file_name": "乙1.html", "publish_time": OCT_20_2025, "account_name": "乙号",
             "address": "https://mp.weixin.qq.com/s?__biz=MzB&mid=1&idx=1"},
        ]
        folder = os.path.join(self.root, "两个号")
        os.makedirs(folder)
        for entry in two:
            with open(os.path.join(folder, entry["file_name"]), "w", encoding="utf-8") as f:
                f.write("<html></html>")
        entries = os.path.join(self.root, "two.json")
        with open(entries, "w", encoding="utf-8") as f:
            json.dump(two, f, ensure_ascii=False)
        subprocess.run([INDEX_TOOL, folder, entries], check=True, timeout=60)
        self.page = os.path.join(folder, INDEX_NAME)
        section = re.compile(r'<section class="account_section" id="account-\d+" data-n="\d+"( hidden="")?>'
                             r'<h2 class="account_title">'
                             r'.*?<span>([^<]*)<span class="account_count">(\d+) 篇')
        for query, shown_sections, shown_rows in [
                ("", ["甲号", "乙号"], {"甲的第一篇", "甲的第二篇", "乙的一篇"}),
                ("乙号", ["乙号"], {"乙的一篇"}),
                ("第二篇", ["甲号"], {"甲的第二篇"})]:
            with self.subTest(query=query):
                dom = self.dump("#q=" + urllib.parse.quote(query) if query else "")
                found = section.findall(dom.text)
                self.assertEqual([(name, count) for _, name, count in found], [("甲号", "2"), ("乙号", "1")])
                self.assertEqual([name for hidden, name, _ in found if not hidden], shown_sections)
                self.assertEqual({r[0] for r in dom.rows if not r[2]}, shown_rows)


if __name__ == "__main__":
    unittest.main()
