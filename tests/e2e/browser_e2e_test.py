"""A saved page opened from disk in a real browser with no network shows its text and comments."""

import os
import subprocess
import tempfile
import unittest

from harness import PlatformCase

CHROMIUM = "/usr/bin/chromium"


def visible_text(html_path):
    """The text a headless Chromium prints of the page: only what is actually visible."""
    work = tempfile.mkdtemp(prefix="tolvane-browser-")
    pdf = os.path.join(work, "page.pdf")
    subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + os.path.join(work, "profile"),
         # No network: every host is unknown and the proxy refuses.
         "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
         "--virtual-time-budget=3000", "--no-pdf-header-footer", "--print-to-pdf=" + pdf,
         "file://" + html_path],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
    return subprocess.run(["pdftotext", pdf, "-"], stdout=subprocess.PIPE, check=True,
                          timeout=60).stdout.decode("utf-8")


class BrowserTest(PlatformCase):
    def test_saved_page_shows_text_and_comments_offline(self):
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "一张老照片背后的故事")
        link = self.standin.article_link(art)
        code, _, _ = self.run_tolvane(["-D", link])
        self.assertEqual(code, 0)
        text = visible_text(os.path.join(self.ws.cwd, art["title"] + ".html"))
        for paragraph in art["body_text"]:
            self.assertIn(paragraph.replace("&amp;", "&"), text)
        self.assertIn("精选留言", text)
        for comment in art["comments"]:
            self.assertIn(comment["nick_name"], text)
            self.assertIn(comment["content"], text)
            for reply in comment["reply_new"]["reply_list"]:
                self.assertIn(reply["content"], text)

    def test_page_as_served_hides_its_body_without_scripts(self):
        # The control: the platform's own page, unmodified, shows no body text offline.
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "一张老照片背后的故事")
        served = subprocess.run(
            ["curl", "-sS", "--proxy", self.standin.env()["https_proxy"], "--cacert", self.standin.ca_file,
             self.standin.article_link(art)], stdout=subprocess.PIPE, check=True, timeout=60).stdout
        raw = os.path.join(self.ws.cwd, "raw.html")
        with open(raw, "wb") as f:
            f.write(served)
        text = visible_text(raw)
        self.assertIn(art["title"], text)
        self.assertNotIn(art["body_text"][0], text)


if __name__ == "__main__":
    unittest.main()
