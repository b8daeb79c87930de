"""The folder's index page opened from disk in headless Chromium with no network: its links
open the saved files, hostile titles stay text, and the search (filled in from "#q=") hides
the other titles, and the sections of accounts with none left; laid out at a desktop and a
phone width with one, two and ten accounts, every article row takes its list's whole width and
nothing runs past the window's edge."""

import html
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

# Chromium's sandbox cannot start as root; anyone else keeps it.
NO_SANDBOX = ["--no-sandbox"] if os.geteuid() == 0 else []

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
            [CHROMIUM, "--headless"] + NO_SANDBOX + ["--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile,
             "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
             "--virtual-time-budget=5000", "--dump-dom", url],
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


    def test_the_album_menu_shows_one_albums_articles_with_the_search(self):
        entries = [
            {"title": "合集一的山", "file_name": "1.html", "publish_time": NOV_3_2025, "album": "山间合集",
             "address": "https://mp.weixin.qq.com/s?__biz=MzA&mid=1&idx=1", "account_name": "山间小记"},
            {"title": "合集一的海", "file_name": "2.html", "publish_time": OCT_20_2025, "album": "山间合集",
             "address": "https://mp.weixin.qq.com/s?__biz=MzA&mid=2&idx=1", "account_name": "山间小记"},
            {"title": "合集二的山", "file_name": "3.html", "publish_time": OCT_2_2025, "album": "读书",
             "address": "https://mp.weixin.qq.com/s?__biz=MzA&mid=3&idx=1", "account_name": "山间小记"},
            {"title": "不在合集的山", "file_name": "4.html", "publish_time": MAR_5_2024,
             "address": "https://mp.weixin.qq.com/s?__biz=MzA&mid=4&idx=1", "account_name": "山间小记"},
        ]
        folder = os.path.join(self.root, "合集")
        os.makedirs(folder)
        for entry in entries:
            with open(os.path.join(folder, entry["file_name"]), "w", encoding="utf-8") as f:
                f.write("<html></html>")
        listed = os.path.join(self.root, "albums.json")
        with open(listed, "w", encoding="utf-8") as f:
            json.dump(entries, f, ensure_ascii=False)
        subprocess.run([INDEX_TOOL, folder, listed], check=True, timeout=60)
        with open(os.path.join(folder, INDEX_NAME), encoding="utf-8") as f:
            page = f.read()
        # The probe picks an album in the menu, as a reader would, after the search from the address.
        probe = r"""<script>window.addEventListener("load", function () {
          var menu = document.getElementById("album");
          for (var i = 0; i < menu.options.length; i++) if (menu.options[i].text.indexOf("ALBUM") === 0) menu.selectedIndex = i;
          menu.dispatchEvent(new Event("change"));
          var p = document.createElement("pre"); p.id = "album_done"; document.body.appendChild(p); });</script>"""
        for album, query, titles, months in [
                ("全部合集", "", {"合集一的山", "合集一的海", "合集二的山", "不在合集的山"},
                 {"2025年11月", "2025年10月", "2024年3月"}),
                ("山间合集", "", {"合集一的山", "合集一的海"}, {"2025年11月", "2025年10月"}),
                ("读书", "", {"合集二的山"}, {"2025年10月"}),
                ("山间合集", "的山", {"合集一的山"}, {"2025年11月"}),
                ("读书", "海", set(), set())]:
            with self.subTest(album=album, query=query):
                self.page = os.path.join(folder, ".probe.html")
                with open(self.page, "w", encoding="utf-8") as f:
                    f.write(page.replace("</body>", probe.replace("ALBUM", album) + "</body>"))
                dom = self.dump("#q=" + urllib.parse.quote(query) if query else "")
                self.assertIn('<pre id="album_done">', dom.text)
                self.assertEqual({r[0] for r in dom.rows if not r[2]}, titles)
                self.assertEqual({m[0] for m in dom.months if not m[1]}, months)
                self.assertEqual(dom.none_hidden, bool(titles))
                if album != "全部合集":
                    self.assertIn("找到 %d 篇" % len(titles), dom.count)

    def test_later_covers_come_as_their_month_nears_the_window(self):
        # 300 rows over ten months: the first rows name their covers at once, the others as
        # their month comes near the window (here: a window tall enough to hold every row).
        entries = [{"title": "第%d篇" % i, "file_name": "a%d.html" % i, "publish_time": NOV_3_2025 - i * 86400,
                    "address": "https://mp.weixin.qq.com/s?__biz=MzA&mid=%d&idx=1" % i, "account_name": "山间小记",
                    "cover_address": "封面/%d.svg" % i} for i in range(300)]
        folder = os.path.join(self.root, "三百篇")
        os.makedirs(os.path.join(folder, "封面"))
        for i, entry in enumerate(entries):
            with open(os.path.join(folder, entry["file_name"]), "w", encoding="utf-8") as f:
                f.write("<html></html>")
            with open(os.path.join(folder, "封面", "%d.svg" % i), "w", encoding="utf-8") as f:
                f.write('<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>')
        listed = os.path.join(self.root, "300.json")
        with open(listed, "w", encoding="utf-8") as f:
            json.dump(entries, f, ensure_ascii=False)
        subprocess.run([INDEX_TOOL, folder, listed], check=True, timeout=60)
        # The probe looks every 100 ms (the browser's clock runs ahead when it is idle): when
        # every cover is named, or after 3 s when some are to stay away.
        probe = r"""<script>window.addEventListener("load", function () { var tries = 0; (function look() {
          var imgs = document.querySelectorAll("img.cover"), out = {named: [], srcs: []};
          for (var i = 0; i < imgs.length; i++) {
            out.named.push(imgs[i].hasAttribute("src"));
            out.srcs.push(imgs[i].getAttribute("src") || imgs[i].getAttribute("data-src"));
          }
          if (!(WAIT_ALL && out.named.indexOf(false) < 0) && ++tries < 30) { setTimeout(look, 100); return; }
          var p = document.createElement("pre"); p.id = "look_result"; p.textContent = JSON.stringify(out);
          document.body.appendChild(p); })(); });</script>"""
        with open(os.path.join(folder, INDEX_NAME), encoding="utf-8") as f:
            page = f.read()
        for height, named in ((900, 100), (30000, 300)):
            with self.subTest(height=height):
                probed = os.path.join(folder, ".probe-%d.html" % height)
                with open(probed, "w", encoding="utf-8") as f:
                    f.write(page.replace("</body>", probe.replace("WAIT_ALL", "true" if named == 300 else "false")
                                         + "</body>"))
                m = framed_result(self, folder, probed, 1280, height)
                self.assertEqual(len(m["named"]), 300)
                self.assertEqual(m["named"], [True] * named + [False] * (300 - named))
                # Each row's own cover, named where the page said.
                self.assertEqual(m["srcs"], [urllib.parse.quote("封面/%d.svg" % i) for i in range(300)])


# Measures the index as laid out: per row its box and its list's, what runs past the window.
PROBE = r"""<script>window.addEventListener("load", function () { setTimeout(function () {
  function box(e) { var r = e.getBoundingClientRect(); return {l: r.left, r: r.right, w: r.width}; }
  var doc = document.documentElement, out = {window: doc.clientWidth,
    scroll: Math.max(doc.scrollWidth, document.body.scrollWidth), body: box(document.body), rows: [],
    sections: [], links: [], past: [], title: document.title};
  var style = getComputedStyle(document.body);
  out.body.inner = out.body.w - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  var rows = document.querySelectorAll("li.article");
  for (var i = 0; i < rows.length; i++) {
    var text = rows[i].lastElementChild, account = rows[i].querySelector(".account_of");
    var row = box(rows[i]);
    row.list = box(rows[i].parentNode);
    row.text = box(text);
    row.cover = box(rows[i].firstElementChild);
    row.title = rows[i].querySelector("a.title").textContent;
    row.account = account ? account.textContent : null;
    out.rows.push(row);
  }
  var titles = document.querySelectorAll("h2.account_title");
  for (var j = 0; j < titles.length; j++) {
    var t = box(titles[j]); t.text = titles[j].lastElementChild.textContent; out.sections.push(t);
  }
  var links = document.querySelectorAll("#accounts .account");
  for (var k = 0; k < links.length; k++) out.links.push(box(links[k]));
  var all = document.body.getElementsByTagName("*");
  for (var q = 0; q < all.length && out.past.length < 5; q++) {
    var rr = all[q].getBoundingClientRect();
    if (rr.right > out.window + 1 && rr.width > 0) out.past.push(all[q].tagName + "." + all[q].className + " " + rr.right);
  }
  var p = document.createElement("pre"); p.id = "look_result"; p.textContent = JSON.stringify(out);
  document.body.appendChild(p); }, 50); });</script>"""

# Chromium's window is at least 500 px wide: a narrower page is a frame of that width in a page
# of its own, which reads what the frame's probe wrote.
FRAME = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="margin:0">
<iframe id="frame" src="%s" style="border:0;display:block;width:%dpx;height:%dpx"></iframe>
<script>(function () { var tries = 0; (function look() {
  var inner = document.getElementById("frame").contentDocument, found = inner && inner.getElementById("look_result");
  if (found) { var p = document.createElement("pre"); p.id = "look_result"; p.textContent = found.textContent;
    document.body.appendChild(p); } else if (++tries < 40) setTimeout(look, 100); })(); })();</script></body></html>"""

def framed_result(case, folder, page, width, height):
    """What the probe in `page` wrote, the page shown in a frame `width` x `height` px."""
    frame = os.path.join(folder, ".look-frame.html")
    with open(frame, "w", encoding="utf-8") as f:
        f.write(FRAME % (urllib.parse.quote(os.path.basename(page)), width, height))
    profile = os.path.join(case.root, "profile")
    shutil.rmtree(profile, ignore_errors=True)
    out = subprocess.run(
        [CHROMIUM, "--headless"] + NO_SANDBOX + ["--disable-gpu", "--no-first-run", "--hide-scrollbars",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile, "--allow-file-access-from-files",
         "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
         "--force-device-scale-factor=1", "--window-size=%d,%d" % (max(width, 500), height),
         "--virtual-time-budget=5000", "--dump-dom", pathlib.Path(frame).as_uri()],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, check=True).stdout
    m = re.search(r'<pre id="look_result">(.*?)</pre>', out.decode("utf-8"), re.S)
    case.assertTrue(m, "the probe wrote no result for %s at %d px" % (page, width))
    return json.loads(html.unescape(m.group(1)))


LONG_NAME = "一个名字很长很长很长的公众号用来看窄屏上的换行"
LONG_TITLE = "窄屏上的长标题" * 8
LONG_WORD = "Supercalifragilisticexpialidocious" * 3
LONG_DIGEST = "摘要很长，" * 60


def accounts_fixture(count):
    """Entries of `count` accounts, three articles each over two months (long titles, an
    unbroken Latin word, a long digest); the first account's picture post names no account."""
    entries = []
    for n in range(count):
        biz = "MzA%02d" % n
        name = LONG_NAME if n == 1 else "第%d号" % (n + 1)
        titles = [("图说｜山间的四个早晨" if n == 0 else "第%d号的短文" % (n + 1)), LONG_TITLE + str(n), LONG_WORD + str(n)]
        for i, title in enumerate(titles):
            entries.append({
                "title": title, "file_name": "%d-%d.html" % (n, i),
                "publish_time": (NOV_3_2025 if i < 2 else OCT_2_2025) - n * 600 - i * 60,
                "address": "https://mp.weixin.qq.com/s?__biz=%s&mid=%d&idx=1" % (biz, i + 1),
                "account_name": "" if (n == 0 and i == 0) else name,
                "digest": LONG_DIGEST, "cover_address": "https://mmbiz.example/%d-%d.jpg" % (n, i)})
    return entries


class IndexLayoutCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tolvane-index-look-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def measured(self, count, width):
        folder = os.path.join(self.root, "%d个号" % count)
        if not os.path.isdir(folder):
            os.makedirs(folder)
            entries = accounts_fixture(count)
            for entry in entries:
                with open(os.path.join(folder, entry["file_name"]), "w", encoding="utf-8") as f:
                    f.write("<html></html>")
            listed = os.path.join(self.root, "%d.json" % count)
            with open(listed, "w", encoding="utf-8") as f:
                json.dump(entries, f, ensure_ascii=False)
            subprocess.run([INDEX_TOOL, folder, listed], check=True, timeout=60)
        with open(os.path.join(folder, INDEX_NAME), encoding="utf-8") as f:
            page = f.read()
        probe = os.path.join(folder, ".look-probe.html")
        with open(probe, "w", encoding="utf-8") as f:
            f.write(page.replace("</body>", PROBE + "</body>"))
        return framed_result(self, folder, probe, width, 900)

    def test_rows_take_their_lists_width_at_both_widths(self):
        for count in (1, 2, 10):
            for width in (1280, 390):
                what = "%d accounts at %d px" % (count, width)
                with self.subTest(what):
                    m = self.measured(count, width)
                    self.assertEqual(m["window"], width, what)
                    self.assertLessEqual(m["scroll"], m["window"], (what, m["past"]))
                    self.assertEqual(m["past"], [], what)
                    self.assertEqual(len(m["rows"]), 3 * count, what)
                    for row in m["rows"]:
                        # As wide as its list, and the list as wide as the page's column.
                        self.assertLessEqual(abs(row["w"] - row["list"]["w"]), 1, (what, row))
                        self.assertGreaterEqual(row["list"]["w"], m["body"]["inner"] - 1, (what, row))
                        self.assertGreaterEqual(row["l"], 0, (what, row))
                        self.assertLessEqual(row["r"], m["window"], (what, row))
                        # The text takes the row beside its cover: nothing squeezed.
                        self.assertGreaterEqual(row["text"]["w"], row["w"] - row["cover"]["w"] - 13, (what, row))
                        self.assertLessEqual(row["text"]["r"], row["r"] + 1, (what, row))
                    # The picture post that names no account stands in its account's section,
                    # named after it.
                    post = next(r for r in m["rows"] if r["title"] == "图说｜山间的四个早晨")
                    self.assertEqual(post["account"], "第1号", what)
                    if count == 1:
                        self.assertEqual(m["sections"], [], what)
                        self.assertEqual(m["title"], "第1号 · 文章目录", what)
                    else:
                        self.assertEqual(len(m["sections"]), count, what)
                        self.assertEqual(m["sections"][0]["text"], "第1号3 篇", what)
                        self.assertEqual(len(m["links"]), count, what)
                        for box in m["sections"] + m["links"]:
                            self.assertLessEqual(box["r"], m["window"], (what, box))
                    self.assertNotIn("未知公众号", json.dumps(m, ensure_ascii=False), what)


if __name__ == "__main__":
    unittest.main()
