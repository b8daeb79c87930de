"""How saved pages and the index look offline: headless Chromium, with no network, lays out a
saved page (today's form, the older form, the two share posts) and the folder's index at a
desktop and a phone width, and a script in a copy of the page measures the result: the
article column is at most 700 px wide and centred, no picture is wider than it, the comments
and their replies show, and nothing runs past the window's right edge. One screenshot of each
is kept in the build folder (look-screenshots/) for people to look at; none is compared."""

import html
import json
import os
import pathlib
import re
import shutil
import sqlite3
import subprocess
import tempfile
import unittest
import urllib.parse

import harness
from harness import PlatformCase, clean_title
from standin_account import load_account

CHROMIUM = "/usr/bin/chromium"
WIDTHS = (1280, 390)
MOST_COLUMN = 700
SHOTS = os.path.join(os.path.dirname(os.path.abspath(harness.BINARY)), "look-screenshots")
OLDER_TITLE = "旧版留言：山中来信"


def look_account():
    """The sample account, one article of it in the older page form."""
    account = load_account()
    for message in account["messages"]:
        for article in message.get("articles", []):
            if article.get("title") == OLDER_TITLE:
                article["page_form"] = "2019"
    return account


# What authors put in that is wider than any column: a large picture with no width of its
# own, a long line of code and a table of eight columns of long text. The probe adds them to the body (or,
# on an image share, to the page's article) before it measures, so the check can see the
# stylesheet keep them in.
PROBE = r"""<script>
(function () {
  var SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="1600" height="400"><rect width="1600" height="400" fill="#8ab"/></svg>';
  function box(e) { var r = e.getBoundingClientRect(); return {l: r.left, r: r.right, w: r.width, h: r.height, t: r.top}; }
  function shown(e) {
    var s = getComputedStyle(e), r = e.getBoundingClientRect();
    return s.display !== "none" && s.visibility === "visible" && Number(s.opacity) > 0 && r.width > 0 && r.height > 0;
  }
  function addWide() {
    var host = document.getElementById("js_content") || document.getElementById("js_article");
    var img = document.createElement("img");
    img.id = "probe_img";
    img.src = "data:image/svg+xml," + encodeURIComponent(SVG);
    var pre = document.createElement("pre");
    pre.id = "probe_pre";
    pre.textContent = new Array(40).join("const wide_line_of_code = 1; ");
    var table = document.createElement("table");
    table.id = "probe_table";
    var row = table.insertRow();
    for (var i = 0; i < 8; i++) row.insertCell().textContent = "第" + i + "列内容较长的单元格";
    host.appendChild(img); host.appendChild(pre); host.appendChild(table);
  }
  function measure() {
    var doc = document.documentElement;
    var article = document.getElementById("js_article");
    var body = document.getElementById("js_content");
    var column = box(article), pad = getComputedStyle(article);
    column.l += parseFloat(pad.paddingLeft); column.r -= parseFloat(pad.paddingRight); column.w = column.r - column.l;
    var out = {
      window: doc.clientWidth, scroll: Math.max(doc.scrollWidth, document.body.scrollWidth),
      article: column, body: body && box(body), past: [],
      body_shown: body ? shown(body) : null,
      images: [], comments: [], replies: [], avatars: [],
      block: null, pre: null, table: null
    };
    var imgs = document.images;
    for (var i = 0; i < imgs.length; i++) {
      if (!shown(imgs[i])) continue;
      var b = box(imgs[i]);
      b.src = (imgs[i].getAttribute("src") || "").slice(0, 60);
      b.loaded = imgs[i].complete && imgs[i].naturalWidth > 0;
      b.id = imgs[i].id;
      out.images.push(b);
    }
    var block = document.getElementById("js_cmt_main");
    if (block) { out.block = box(block); out.block.shown = shown(block); }
    var items = document.querySelectorAll("#js_cmt_main .discuss_item");
    for (var j = 0; j < items.length; j++) {
      var text = items[j].querySelector(".js_comment_content");
      var c = box(text); c.shown = shown(text); c.text = text.textContent;
      out.comments.push(c);
      var rs = items[j].querySelectorAll(".reply_result .js_reply_content");
      for (var k = 0; k < rs.length; k++) {
        var r = box(rs[k]); r.shown = shown(rs[k]); r.text = rs[k].textContent; r.of = j;
        out.replies.push(r);
      }
      var av = items[j].querySelector("img.avatar");
      var a = box(av); var s = getComputedStyle(av);
      a.radius = s.borderTopLeftRadius; a.ground = s.backgroundColor; a.loaded = av.naturalWidth > 0;
      out.avatars.push(a);
    }
    // What runs past the window's right edge, for the failure's message.
    var all = document.body.getElementsByTagName("*");
    for (var q = 0; q < all.length && out.past.length < 5; q++) {
      var e = all[q], rr = e.getBoundingClientRect();
      if (rr.right > out.window + 1 && rr.width > 0) out.past.push(e.tagName + "#" + e.id + "." + e.className + " " + rr.right);
    }
    var pre = document.getElementById("probe_pre");
    if (pre) { out.pre = box(pre); out.pre.scrolls = pre.scrollWidth > pre.clientWidth; }
    var table = document.getElementById("probe_table");
    if (table) out.table = box(table);
    var result = document.createElement("pre");
    result.id = "look_result";
    result.textContent = JSON.stringify(out);
    document.body.appendChild(result);
  }
  addWide();
  window.addEventListener("load", function () { setTimeout(measure, 50); });
})();
</script>
"""


# Chromium's window is at least 500 px wide: a narrower one is a frame of that width in a page
# of its own, and that page reads what the frame's probe wrote (file pages may read each
# other with --allow-file-access-from-files).
FRAME = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="margin:0;background:#888">
<iframe id="frame" src="%s" style="border:0;display:block;width:%dpx;height:%dpx;background:#fff"></iframe>
<script>(function () { var tries = 0; (function look() {
  var inner = document.getElementById("frame").contentDocument, found = inner && inner.getElementById("look_result");
  if (found) { var p = document.createElement("pre"); p.id = "look_result"; p.textContent = found.textContent;
    document.body.appendChild(p); } else if (++tries < 40) setTimeout(look, 100); })(); })();</script></body></html>"""


def framed(page_path, width, height):
    """A page beside `page_path` that shows it in a frame `width` px wide."""
    frame = os.path.join(os.path.dirname(page_path), ".look-frame.html")
    with open(frame, "w", encoding="utf-8") as f:
        f.write(FRAME % (urllib.parse.quote(os.path.basename(page_path)), width, height))
    return frame


def chromium(args, work, timeout=120):
    """Headless Chromium with no network: every host unknown, the proxy refusing."""
    profile = os.path.join(work, "profile")
    shutil.rmtree(profile, ignore_errors=True)
    return subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile, "--allow-file-access-from-files", "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
         "--force-device-scale-factor=1", "--virtual-time-budget=5000"] + args,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout, check=True).stdout


def measured(page_path, width, work):
    """The probe's measures of a copy of the page (beside it, so its pictures folder is found)."""
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    at = page.rfind("</body>")
    probe = os.path.join(os.path.dirname(page_path), ".look-probe.html")
    with open(probe, "w", encoding="utf-8") as f:
        f.write(page[:at] + PROBE + page[at:] if at >= 0 else page + PROBE)
    frame = framed(probe, width, 900)
    try:
        dom = chromium(["--window-size=%d,900" % max(width, 500), "--dump-dom", pathlib.Path(frame).as_uri()], work)
    finally:
        os.remove(probe)
        os.remove(frame)
    m = re.search(r'<pre id="look_result">(.*?)</pre>', dom.decode("utf-8"), re.S)
    if not m:
        raise AssertionError("the probe wrote no result for %s at %d px" % (page_path, width))
    return json.loads(html.unescape(m.group(1)))


def screenshot(page_path, width, name, work):
    os.makedirs(SHOTS, exist_ok=True)
    shot = os.path.join(SHOTS, "%s-%d.png" % (name, width))
    frame = framed(page_path, width, 2000)
    try:
        chromium(["--window-size=%d,2000" % max(width, 500), "--screenshot=" + shot, pathlib.Path(frame).as_uri()],
                 work)
    finally:
        os.remove(frame)
    return shot


class LookTest(PlatformCase):
    account = look_account()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="tolvane-look-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()

    def record(self, **where):
        return next(a for _, a in self.article_records() if all(a.get(k) == v for k, v in where.items()))

    def save(self, art):
        code, out, err = self.run_tolvane(["-D", "-i", self.standin.article_link(art)])
        self.assertEqual((code, err), (0, ""), out)
        path = os.path.join(self.ws.cwd, clean_title(art["title"]) + ".html")
        self.assertTrue(os.path.isfile(path), out)
        return path

    def assertInColumn(self, m, what):
        column = m["article"]
        self.assertLessEqual(m["scroll"], m["window"], "%s runs past the window: %s" % (what, m["past"]))
        for b in [column] + ([m["body"]] if m["body"] else []):
            self.assertLessEqual(b["w"], MOST_COLUMN, what)
            self.assertGreater(b["w"], min(300, m["window"] - 40), what)
        # Centred: as much room on either side.
        self.assertLessEqual(abs(column["l"] - (m["window"] - column["r"])), 2, what)
        for img in m["images"]:
            self.assertGreaterEqual(img["l"], column["l"] - 1, (what, img))
            self.assertLessEqual(img["r"], column["r"] + 1, (what, img))
        wide = [img for img in m["images"] if img["id"] == "probe_img"]
        self.assertEqual(len(wide), 1, what)
        inner = m["body"] or column
        self.assertGreater(wide[0]["w"], inner["w"] - 40, (what, "the wide picture is scaled, not dropped"))
        for probe in ("pre", "table"):
            self.assertLessEqual(m[probe]["r"], column["r"] + 1, (what, probe))
        self.assertTrue(m["pre"]["scrolls"], (what, "a long code line scrolls inside its block"))

    def assertComments(self, m, art, what):
        self.assertTrue(m["block"] and m["block"]["shown"], what)
        self.assertEqual([c["text"] for c in m["comments"]], [c["content"] for c in art["comments"]], what)
        expected_replies = [r["content"] for c in art["comments"] for r in c["reply_new"]["reply_list"]]
        self.assertTrue(expected_replies, "the fixture has replies")
        self.assertEqual([r["text"] for r in m["replies"]], expected_replies, what)
        for c in m["comments"] + m["replies"]:
            self.assertTrue(c["shown"], (what, c))
            self.assertLessEqual(c["r"], m["article"]["r"] + 1, (what, c))
        for r in m["replies"]:
            comment = m["comments"][r["of"]]
            self.assertGreater(r["l"], comment["l"], (what, "a reply is set off", r))
            self.assertGreater(r["t"], comment["t"], (what, "a reply stands beneath its comment", r))
        for avatar in m["avatars"]:
            self.assertEqual((round(avatar["w"]), round(avatar["h"])), (32, 32), what)
            self.assertEqual(avatar["radius"], "50%", what)
            self.assertTrue(avatar["loaded"], (what, "-i keeps the avatars beside the page"))

    def check_page(self, art, name, with_comments):
        path = self.save(art)
        for width in WIDTHS:
            what = "%s at %d px" % (name, width)
            with self.subTest(what):
                m = measured(path, width, self.work)
                if m["body"] is not None:
                    self.assertTrue(m["body_shown"], what)
                self.assertInColumn(m, what)
                if with_comments:
                    self.assertComments(m, art, what)
                self.assertTrue(all(img["loaded"] for img in m["images"]), (what, m["images"]))
                self.assertTrue(os.path.getsize(screenshot(path, width, name, self.work)) > 0)
        return path

    def test_todays_page(self):
        self.check_page(self.record(title="一张老照片背后的故事"), "today", with_comments=True)

    def test_older_page(self):
        art = self.record(title=OLDER_TITLE)
        self.assertTrue(art["comments"])
        self.check_page(art, "older", with_comments=True)

    def test_share_posts(self):
        for kind in ("text_share", "image_share"):
            art = self.record(kind=kind)
            with self.subTest(kind):
                self.check_page(art, kind.replace("_", "-"), with_comments=False)
                self.start_over()

    def test_index(self):
        for title in ("一张老照片背后的故事", "周末读书会｜《瓦尔登湖》"):
            self.save(self.record(title=title))
        index = os.path.join(self.ws.cwd, "目录.htm")
        with sqlite3.connect(os.path.join(self.ws.cwd, ".tolvane-record.sqlite")) as record:
            names = sorted({row[0] for row in record.execute("SELECT account_name FROM articles") if row[0]})
        self.assertIn(names, ([], [self.acct["name"]]))
        probe = r"""<script>window.addEventListener("load", function () { setTimeout(function () {
          var doc = document.documentElement, out = {window: doc.clientWidth,
            scroll: Math.max(doc.scrollWidth, document.body.scrollWidth), rows: [], header: null};
          var h = document.querySelector("#accounts .account_name");
          if (h) out.header = h.textContent;
          var plain = document.querySelector("body > h1");
          out.heading = plain ? plain.textContent : null;
          var rows = document.querySelectorAll("li.article");
          for (var i = 0; i < rows.length; i++) {
            var r = rows[i].getBoundingClientRect(), img = rows[i].querySelector("img.cover");
            out.rows.push({l: r.left, r: r.right, title: rows[i].querySelector("a.title").textContent,
              cover: img ? img.getAttribute("src") : null, loaded: img ? img.naturalWidth > 0 : false});
          }
          var p = document.createElement("pre"); p.id = "look_result"; p.textContent = JSON.stringify(out);
          document.body.appendChild(p); }, 50); });</script>"""
        with open(index, encoding="utf-8") as f:
            page = f.read()
        copy = os.path.join(self.ws.cwd, ".look-index.html")
        with open(copy, "w", encoding="utf-8") as f:
            f.write(page.replace("</body>", probe + "</body>"))
        for width in WIDTHS:
            with self.subTest(width=width):
                frame = framed(copy, width, 900)
                dom = chromium(["--window-size=%d,900" % max(width, 500), "--dump-dom", pathlib.Path(frame).as_uri()],
                               self.work)
                m = json.loads(html.unescape(re.search(r'<pre id="look_result">(.*?)</pre>', dom.decode("utf-8"),
                                                       re.S).group(1)))
                self.assertLessEqual(m["scroll"], m["window"])
                # The account the record names heads the index; a record without one gives the
                # plain heading.
                self.assertEqual(m["header"], names[0] if names else None)
                self.assertEqual(m["heading"], None if names else "文章目录")
                self.assertEqual(len(m["rows"]), 2)
                for row in m["rows"]:
                    self.assertGreaterEqual(row["l"], 0)
                    self.assertLessEqual(row["r"], m["window"])
                    # -i kept each cover beside its page; the index shows that one.
                    self.assertTrue(row["cover"] and not row["cover"].startswith("http"), row)
                    self.assertTrue(row["loaded"], row)
                self.assertTrue(os.path.getsize(screenshot(index, width, "index", self.work)) > 0)


if __name__ == "__main__":
    unittest.main()
