"""-i: every picture of a saved article kept in a folder beside it, shown with no network."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from html.parser import HTMLParser
from urllib.parse import parse_qsl, unquote, urlsplit

from harness import PlatformCase, clean_title, saved_pages
from standin_images import IMAGE_HOSTS, picture, picture_format

CHROMIUM = "/usr/bin/chromium"
SIGNATURES = {"png": b"\x89PNG\r\n\x1a\n", "jpg": b"\xff\xd8\xff", "gif": b"GIF8", "webp": b"RIFF",
              "bmp": b"BM", "svg": b"<?xml"}


def comment(nick, logo):
    return {"nick_name": nick, "content": "留言：" + nick, "logo_url": logo, "reply_new": {"reply_list": []}}


# A cover whose address says JPEG while its server sends another type.
LYING_COVER = next("http://mmbiz.qpic.cn/mmbiz_jpg/CoverNotJpeg%d/0?wx_fmt=jpeg" % n for n in range(100)
                   if picture_format("mmbiz.qpic.cn", "/mmbiz_jpg/CoverNotJpeg%d/0" % n) != "jpg")

# Pictures of every form: article pictures (one as a background, one with #imgIndex), the cover,
# comment avatars over http, an image share's pictures; two that always fail (a page in place of
# the cover, a 500 for an avatar) and one article in the older form. The image share has more
# pictures than are flushed to the disk together, so that its folder is settled in parts.
ACCOUNT = {"messages": [
    {"datetime": 1767139200, "articles": [
        {"title": "图文并茂的一篇", "cover": LYING_COVER, "comments": [comment("甲", "http://wx.qlogo.cn/mmopen/vi_32/AvatarOne/132"),
                                           comment("乙", "http://wx.qlogo.cn/mmopen/vi_32/AvatarTwo/132")]},
        {"title": "九宫格", "kind": "image_share", "pictures": 20},
        {"title": "坏图两张", "cover": "http://mmbiz.qpic.cn/mmbiz_jpg/fault_html/CoverBroken/0?wx_fmt=jpeg",
         "comments": [comment("丙", "http://wx.qlogo.cn/mmopen/fault_500/AvatarBroken/132")]},
    ]},
    {"datetime": 1766534400, "articles": [{"title": "旧版页面", "page_form": "2019"}]},
]}
BROKEN = {"图文并茂的一篇": 0, "九宫格": 0, "坏图两张": 2, "旧版页面": 0}


class _Pictures(HTMLParser):
    """What a saved page shows as pictures, as a browser reads it (nothing of scripts):
    (element attributes, the attribute, the address as written)."""

    def __init__(self):
        super().__init__()
        self.found = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for name, value in attrs:
            if value is None:
                continue
            if name == "style":
                for m in re.finditer(r"url\(\s*(['\"]?)(.*?)\1\s*\)", value):
                    self.found.append((a, "style", m.group(2)))
            elif tag == "img" and name == "src" or tag == "image" and name in ("href", "xlink:href"):
                self.found.append((a, name, value.strip()))
            elif tag in ("img", "source") and name == "srcset":
                for candidate in value.split(","):
                    if candidate.strip():
                        self.found.append((a, name, candidate.split()[0]))
        if tag == "meta" and a.get("property") == "og:image":
            self.found.append((a, "og:image", a.get("content", "")))
        if tag == "link" and a.get("rel") == "tolvane-cover":
            self.found.append((a, "cover", a.get("href", "")))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)


def pictures_of(page):
    """Those of them that name a picture: no empty address, no data: one."""
    parser = _Pictures()
    parser.feed(page)
    return [f for f in parser.found if f[2] and not f[2].startswith("data:")]


def is_remote(address):
    return address.lower().startswith(("http://", "https://"))


def without_pictures(page):
    """A page with its picture addresses (remote or local) as "X" and our attributes and cover
    link taken out: what must not change when pictures are kept."""
    page = re.sub(r' data-tolvane-src(?:set)?="[^"]*"', "", page)
    page = re.sub(r'<link rel="tolvane-cover"[^>]*>', "", page)
    page = re.sub(r"https?://[^\"'\s)]*?(?=&quot;|[\"'\s)])", "X", page)
    return re.sub(r"[A-Za-z0-9%.~-]*_files/\d+\.\w+", "X", page)


def served(address):
    u = urlsplit(address)
    return picture(u.hostname, u.path)[1]


# Appended to a copy of a saved page: once everything has loaded, the title tells how many of
# the pictures the page keeps (data-tolvane-*) a browser could show.
CHECK_SCRIPT = """<script>
window.addEventListener('load', function () {
  var elements = document.querySelectorAll('[data-tolvane-src],[data-tolvane-srcset]');
  var total = elements.length, shown = 0, settled = 0;
  function report() { if (settled === total) document.title = 'PICTURES ' + shown + '/' + total; }
  elements.forEach(function (el) {
    var url;
    if (el.tagName === 'IMG') { settled++; if (el.complete && el.naturalWidth > 0) shown++; return; }
    if (el.tagName === 'LINK') url = el.href;
    else { var m = /url\\("?(.*?)"?\\)/.exec(getComputedStyle(el).backgroundImage); url = m ? m[1] : ''; }
    var probe = new Image();
    probe.onload = function () { settled++; if (probe.naturalWidth > 0) shown++; report(); };
    probe.onerror = function () { settled++; report(); };
    probe.src = url;
  });
  report();
});
</script>
"""


def pictures_shown_offline(page_path):
    """(shown, total) of a saved page's pictures in headless Chromium with no network, from a
    copy of the page and its folder elsewhere (as after a move)."""
    work = tempfile.mkdtemp(prefix="tolvane-pictures-")
    try:
        folder = os.path.splitext(page_path)[0] + "_files"
        copy = os.path.join(work, "moved", os.path.basename(page_path))
        os.makedirs(os.path.dirname(copy))
        if os.path.isdir(folder):
            shutil.copytree(folder, os.path.join(os.path.dirname(copy), os.path.basename(folder)))
        with open(page_path, "rb") as f:
            page = f.read()
        with open(copy, "wb") as f:
            f.write(page + CHECK_SCRIPT.encode())
        dom = subprocess.run(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + os.path.join(work, "profile"),
             "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
             "--virtual-time-budget=5000", "--dump-dom", "file://" + copy],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, check=True).stdout.decode("utf-8")
        m = re.search(r"<title>PICTURES (\d+)/(\d+)</title>", dom)
        if not m:
            raise AssertionError("the check did not report: " + dom[:300])
        return int(m.group(1)), int(m.group(2))
    finally:
        shutil.rmtree(work, ignore_errors=True)


class PicturesTest(PlatformCase):
    account = ACCOUNT

    def run_account(self, *options):
        code, out, err = self.run_tolvane(["-D", *options, self.links["history"]])
        self.assertEqual((code, err), (0, ""), out[-500:])
        self.assertNoSecrets(out)
        return out

    def page_path(self, title):
        return os.path.join(self.ws.cwd, clean_title(title) + ".html")

    def read(self, title):
        with open(self.page_path(title), encoding="utf-8") as f:
            return f.read()

    def records(self):
        return {art["title"]: (msg, art) for msg, art in self.article_records()}

    def assertPicturesLocal(self, title, broken):
        """Every picture of the saved page is a file of its folder holding what the image host
        served for its original address, except `broken` distinct ones left remote."""
        page_dir = self.ws.cwd
        found = pictures_of(self.read(title))
        self.assertTrue(found, title)
        remote = set()
        for attrs, name, address in found:
            if name == "og:image":
                self.assertTrue(is_remote(address), "the meta keeps its address")
                continue
            original = attrs.get("data-tolvane-srcset" if name == "srcset" else "data-tolvane-src")
            self.assertIsNotNone(original, (title, name, address))
            if is_remote(address):
                remote.add(address)
                continue
            path = os.path.join(page_dir, unquote(address))
            self.assertEqual(os.path.dirname(path), os.path.join(page_dir, clean_title(title) + "_files"))
            with open(path, "rb") as f:
                data = f.read()
            if name != "srcset":
                self.assertEqual(data, served(original), (title, original))
            ext = os.path.splitext(path)[1][1:]
            self.assertTrue(data.startswith(SIGNATURES[ext]), path)
        self.assertEqual(len(remote), broken, (title, remote))
        return remote

    def assertNoSessionSent(self, requests):
        a = self.acct
        for r in requests:
            self.assertIn(r["host"], IMAGE_HOSTS)
            self.assertIsNone(self.header(r, "Cookie"), r["target"])
            self.assertNotIn(a["key"], r["target"])
            referer = self.header(r, "Referer")
            self.assertEqual(urlsplit(referer).hostname, "mp.weixin.qq.com")
            names = [k for k, _ in parse_qsl(urlsplit(referer).query)]
            self.assertNotIn("key", names)
            self.assertNotIn("pass_ticket", names)
            self.assertNotIn(a["key"], referer)

    def test_account_with_pictures_every_one_local_and_shown_offline(self):
        out = self.run_account("-i")
        records = self.records()
        self.assertEqual(saved_pages(self.ws.cwd), sorted(clean_title(t) + ".html" for t in records))
        for title, broken in BROKEN.items():
            self.assertPicturesLocal(title, broken)
            msg, _ = records[title]
            self.assertEqual(int(os.stat(self.page_path(title)).st_mtime), msg["datetime"])
        self.assertIn("文章【坏图两张】有 2 张图片未能保存，已保留原地址", out)
        self.assertNotIn("【图文并茂的一篇】有", out)
        # No folder beside it holds anything but the pictures: no temporary file is left.
        for name in os.listdir(self.ws.cwd):
            if name.endswith("_files"):
                for f in os.listdir(os.path.join(self.ws.cwd, name)):
                    self.assertRegex(f, r"^\d+\.(png|jpg|gif|webp|svg|bmp)$")
        # The type is the bytes', not what the address claims.
        covers = [(attrs["data-tolvane-src"], address) for attrs, name, address in
                  pictures_of(self.read("图文并茂的一篇")) if name == "cover"]
        self.assertEqual(len(covers), 1)
        self.assertEqual(covers[0][0], LYING_COVER)
        self.assertEqual(os.path.splitext(covers[0][1])[1], "." + picture_format("mmbiz.qpic.cn", urlsplit(LYING_COVER).path))
        # One request per distinct picture (tries aside), none with the session.
        images = self.standin.requests("image")
        self.assertNoSessionSent(images)
        addresses = [(r["host"], r["path"]) for r in images if "fault_" not in r["path"]]
        self.assertEqual(len(addresses), len(set(addresses)))
        self.assertEqual(len([r for r in images if "AvatarBroken" in r["path"]]), 3)
        # With no network, from a copy elsewhere, a browser shows every picture kept local.
        for title, broken in BROKEN.items():
            shown, total = pictures_shown_offline(self.page_path(title))
            self.assertEqual(shown + broken, total, title)
            self.assertGreater(shown, 0, title)

    def test_one_article_s_pictures_come_several_at_once(self):
        # One article at a time, each picture slow: its pictures overlap, at most six at once.
        self.standin.reset_counters()
        self.standin.add_fault("image", "delay", seconds=1)
        self.run_account("-i", "-t", "1")
        self.assertEqual(self.standin.max_in_flight("article"), 1)
        self.assertGreaterEqual(self.standin.max_in_flight("image"), 2)
        self.assertLessEqual(self.standin.max_in_flight("image"), 6)
        self.assertPicturesLocal("图文并茂的一篇", 0)

    def test_a_rerun_fetches_only_the_missing_pictures_without_the_page(self):
        self.standin.add_fault("AvatarOne", "status500")
        out = self.run_account("-i")
        self.assertIn("文章【图文并茂的一篇】有 1 张图片未能保存，已保留原地址", out)
        self.assertEqual(self.assertPicturesLocal("图文并茂的一篇", 1), {"http://wx.qlogo.cn/mmopen/vi_32/AvatarOne/132"})
        before = {t: self.read(t) for t in BROKEN}
        folder = os.path.join(self.ws.cwd, clean_title("图文并茂的一篇") + "_files")
        files_before = set(os.listdir(folder))
        self.standin.clear_faults()
        self.standin.clear_requests()
        self.run_account("-i")
        self.assertEqual(self.standin.requests("article"), [])
        asked = {r["path"] for r in self.standin.requests("image")}
        self.assertEqual(asked, {"/mmopen/vi_32/AvatarOne/132", "/mmbiz_jpg/fault_html/CoverBroken/0",
                                 "/mmopen/fault_500/AvatarBroken/132"})
        self.assertPicturesLocal("图文并茂的一篇", 0)
        self.assertPicturesLocal("坏图两张", 2)
        msg, _ = self.records()["图文并茂的一篇"]
        self.assertEqual(int(os.stat(self.page_path("图文并茂的一篇")).st_mtime), msg["datetime"])
        for title in ("九宫格", "旧版页面", "坏图两张"):
            self.assertEqual(self.read(title), before[title], "a page with nothing new is not touched")
        # The picture that came late is numbered after those already there, which stay as they were.
        added = set(os.listdir(folder)) - files_before
        self.assertEqual(len(added), 1)
        self.assertTrue(files_before <= set(os.listdir(folder)))
        self.assertGreater(int(added.pop().split(".")[0]), max(int(f.split(".")[0]) for f in files_before))

    def test_without_the_option_pages_are_as_before_and_a_later_run_adds_the_pictures(self):
        self.run_account()
        self.assertEqual(self.standin.requests("image"), [])
        self.assertEqual([n for n in os.listdir(self.ws.cwd) if n.endswith("_files")], [])
        before = {}
        for title in BROKEN:
            page = self.read(title)
            before[title] = page
            self.assertNotIn("data-tolvane", page)
            self.assertNotIn("tolvane-cover", page)
            self.assertTrue(all(is_remote(a) for _, _, a in pictures_of(page)), title)
        # The same pages a run without -i always wrote: the platform's addresses as rewritten.
        self.assertIn('src="https://mmbiz.qpic.cn/mmbiz_jpg/', before["图文并茂的一篇"])
        self.assertIn('<img class="avatar" src="http://wx.qlogo.cn/mmopen/vi_32/AvatarOne/132"', before["图文并茂的一篇"])

        self.standin.clear_requests()
        self.run_account("-i")
        self.assertEqual(self.standin.requests("article"), [])
        self.assertNoSessionSent(self.standin.requests("image"))
        records = self.records()
        for title, broken in BROKEN.items():
            self.assertPicturesLocal(title, broken)
            self.assertEqual(int(os.stat(self.page_path(title)).st_mtime), records[title][0]["datetime"])
            # Only the addresses changed and the originals were added: the rest is as it was.
            self.assertEqual(without_pictures(self.read(title)), without_pictures(before[title]), title)
        shown, total = pictures_shown_offline(self.page_path("九宫格"))
        self.assertGreater(total, 0)
        self.assertEqual(shown, total)


# Many pictures over one host in several articles: eight picture posts of sixteen each.
MANY = {"messages": [{"datetime": 1767139200 - m * 86400, "articles": [
    {"title": "组图%d-%d" % (m, a), "kind": "image_share", "pictures": 16} for a in range(4)]} for m in range(2)]}


class SharedConnectionsTest(PlatformCase):
    account = MANY

    def test_pictures_of_all_articles_share_a_few_connections(self):
        # Each picture slow, so that every worker's pictures overlap: four workers' pictures
        # together are at most max(6, 2 x 4) = 8 at once, over connections they all share.
        self.standin.add_fault("image", "delay", seconds=0.3)
        self.standin.reset_counters()
        code, out, err = self.run_tolvane(["-D", "-i", "-t", "4", self.links["history"]])
        self.assertEqual((code, err), (0, ""), out[-500:])
        images = self.standin.requests("image")
        pictures = {(r["host"], r["path"]) for r in images}
        self.assertEqual(len(pictures), 8 * 16 + 8)  # the posts' pictures and their covers
        self.assertEqual(len(images), len(pictures), "each picture fetched once")
        self.assertGreaterEqual(self.standin.max_in_flight("image"), 2)
        self.assertLessEqual(self.standin.max_in_flight("image"), 8)
        # A connection is opened only for a transfer that found none free: no more than the
        # most at once, for 136 pictures of eight articles (per worker, 4 x 6 would be 24).
        image_connections = {r["conn_id"] for r in images if r["tls"]}
        self.assertLessEqual(len(image_connections), 8)
        # Every handshake: the pictures', and the pages' (a handle per worker, and the list's,
        # with room for a few more: 4 x 6 connections of pictures alone would pass it).
        self.assertLessEqual(self.standin.tls_handshakes, 8 + 8)
        for _, art in self.article_records():
            with open(os.path.join(self.ws.cwd, clean_title(art["title"]) + ".html"), encoding="utf-8") as f:
                found = pictures_of(f.read())
            self.assertEqual([a for _, name, a in found if is_remote(a) and name != "og:image"], [], art["title"])


if __name__ == "__main__":
    unittest.main()
