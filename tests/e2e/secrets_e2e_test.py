"""The session stays with the platform: no other host gets it, no file of the folder holds it,
and an address from outside cannot put script into a saved page."""

import os
import sqlite3
import subprocess
import tempfile
import unittest
from urllib.parse import unquote

from harness import PlatformCase, saved_pages
from single_article_e2e_test import older_form_account

CHROMIUM = "/usr/bin/chromium"
PLATFORM = "mp.weixin.qq.com"
FAILURE_LIST = "失败的文章.txt"
# The session parameters a link copied from the client carries (standin.article_link).
SESSION_NAMES = ("key", "pass_ticket", "uin", "exportkey", "appmsg_token", "wxtoken")


def dumped_dom(html_path):
    """The document as a headless Chromium holds it once the page's scripts had their time."""
    work = tempfile.mkdtemp(prefix="tolvane-browser-")
    done = subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + os.path.join(work, "profile"),
         "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
         "--virtual-time-budget=3000", "--dump-dom", "file://" + html_path],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, check=True)
    return done.stdout.decode("utf-8", "replace")


class SecretsTest(PlatformCase):
    account = older_form_account()

    def record(self, title):
        return next((m, a) for m, a in self.article_records() if a["title"] == title)

    def session_values(self):
        """Every value of the session, as the link writes it and percent-decoded."""
        link = self.standin.article_link(self.record("一张老照片背后的故事")[1])
        query = link.split("?", 1)[1]
        values = [v for k, _, v in (p.partition("=") for p in query.split("&")) if k in SESSION_NAMES]
        values += [self.acct["token"]] + [c["value"] for c in self.acct["cookies"]]
        values += [unquote(v) for v in values]
        return sorted({v for v in values if len(v) >= 8})

    def assertHoldsNoSession(self, text, where):
        for value in self.session_values():
            self.assertNotIn(value, text, "%s holds a session value" % where)

    def folder_texts(self):
        """(name, text) of every file below the folder, binary ones read as latin-1."""
        for top, _, names in os.walk(self.ws.cwd):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    data = f.read()
                yield os.path.relpath(path, self.ws.cwd), data.decode("latin-1") + data.decode("utf-8", "replace")

    # Issue 21, item 6: a link whose host libcurl reads as 127.0.0.1 though a hand-made scan
    # reads the platform's.
    def test_a_link_to_another_host_gets_no_session(self):
        _, art = self.record("一张老照片背后的故事")
        self.standin.add_host("127.0.0.1")
        session_link = self.standin.article_link(art)
        for disguise in ("\\@", "%5C@"):
            with self.subTest(disguise=disguise):
                self.start_over()
                link = session_link.replace(PLATFORM, "%s%s127.0.0.1:%d" % (PLATFORM, disguise, self.standin.port), 1)
                code, out, err = self.run_tolvane(["-D", link])
                self.assertEqual(code, 0, out + err)
                elsewhere = [r for r in self.standin.requests() if r["host"] != PLATFORM]
                # The page was asked for where libcurl connects: the check below is not empty.
                self.assertTrue(any(r["host"] == "127.0.0.1" and r["kind"] == "article" for r in elsewhere),
                                [(r["host"], r["target"]) for r in self.standin.requests()])
                for r in elsewhere:
                    self.assertEqual([k for k, _ in r["query"] if k in SESSION_NAMES], [], r["target"])
                    self.assertIsNone(self.header(r, "Cookie"), r["target"])
                    self.assertHoldsNoSession(r["target"] + repr(r["headers"]), "a request to " + r["host"])
                self.assertHoldsNoSession(out, "the output")

    # Item 7: account mode, single mode, -f, a paid article and pictures; then every file of
    # the folder.
    def test_no_file_of_the_folder_holds_the_session(self):
        _, single = self.record("一张老照片背后的故事")
        _, other = self.record("编辑部的第一封信")
        _, failing = self.record("周末读书会｜《瓦尔登湖》")
        paid = self.links["paid_article"]
        code, out, err = self.run_tolvane(["-D", "-n", "1", self.links["history"]])
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(len(saved_pages(self.ws.cwd)), 1, out)
        code, out1, err = self.run_tolvane(["-D", self.standin.article_link(single)])
        self.assertEqual((code, err), (0, ""))
        out += out1
        links_file = os.path.join(self.ws.root, "links.txt")
        with open(links_file, "w", encoding="utf-8") as f:
            f.write("%s\n%s\n%s\n" % (paid, self.standin.article_link(other), self.standin.article_link(failing)))
        self.standin.add_fault("mid=%s&idx=%s" % (failing["mid"], failing["idx"]), "status500")
        code, out2, err = self.run_tolvane(["-D", "-i", "-f", links_file])
        self.assertEqual((code, err), (1, ""), "one article failed")
        out += out2

        # The run did what the check needs: pages with comments, a paid re-fetch with cookies,
        # pictures, and a failure.
        self.assertEqual(len(saved_pages(self.ws.cwd)), 4, out)
        self.assertTrue(self.standin.requests("comment"))
        self.assertTrue(any(self.header(r, "Cookie") for r in self.standin.requests("article")))
        pictures = self.standin.requests("image")
        self.assertTrue(pictures)
        names = {name for name, _ in self.folder_texts()}
        for expected in (FAILURE_LIST, "目录.htm", "articles.csv", ".tolvane-record.sqlite"):
            self.assertIn(expected, names)

        for name, text in self.folder_texts():
            self.assertHoldsNoSession(text, name)
        # The session values whole on a page before it was saved: blanked, not left out.
        with open(os.path.join(self.ws.cwd, single["title"] + ".html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn('var appmsg_token   = "*', page)
        db = sqlite3.connect(os.path.join(self.ws.cwd, ".tolvane-record.sqlite"))
        try:
            for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'").fetchall():
                for row in db.execute("SELECT * FROM \"%s\"" % table):
                    self.assertHoldsNoSession(repr(row), "the record's " + table)
        finally:
            db.close()

        # Picture hosts see the article as Referer, never the session.
        for r in pictures:
            self.assertIsNotNone(self.header(r, "Referer"))
            self.assertHoldsNoSession(r["target"] + repr(r["headers"]), "a picture request")
            for name in SESSION_NAMES:
                self.assertNotIn(name + "=", self.header(r, "Referer"))
        self.assertHoldsNoSession(out, "the output")

    # Item 8: an article address from outside carrying markup into the account-name link.
    def test_an_address_cannot_put_script_into_the_page(self):
        _, art = self.record("一张老照片背后的故事")
        payload = "\"><svg/onload=document.body.setAttribute('data-injected','yes')>"
        link = self.standin.article_link(art).replace("&chksm=", "&chksm=" + payload, 1)
        # The link as given on the command line (a link file's reader ends a link at its quote).
        code, out, err = self.run_tolvane(["-D", link])
        self.assertEqual((code, err), (0, ""))
        path = os.path.join(self.ws.cwd, art["title"] + ".html")
        with open(path, encoding="utf-8") as f:
            page = f.read()
        self.assertIn("&quot;&gt;&lt;svg/onload=", page)  # the address is in the link, escaped
        self.assertNotIn('data-injected="yes"', dumped_dom(path))

        # The control: the same page with the address written in unescaped runs it.
        raw = os.path.join(self.ws.root, "raw.html")
        with open(raw, "w", encoding="utf-8") as f:
            f.write(page.replace("&quot;&gt;&lt;svg/onload=", '"><svg/onload=', 1).replace("'yes')&gt;", "'yes')>", 1))
        self.assertIn('data-injected="yes"', dumped_dom(raw))


if __name__ == "__main__":
    unittest.main()
