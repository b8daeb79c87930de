"""The x86-64 Windows build under wine64 against the stand-in platform: one article and a
short account saved with the right names, contents and times, Chinese output intact."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from harness import PlatformCase, Workspace, clean_title, saved_pages  # noqa: E402
from pictures_e2e_test import pictures_shown_offline  # noqa: E402
from standin_tls import CertStore  # noqa: E402

REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
EXE = os.environ.get("TOLVANE_EXE", os.path.join(REPO, "build-win-x86_64", "Tolvane.exe"))
WINE_RUN = os.path.join(REPO, "scripts", "windows", "wine-run.sh")


class WineCase(PlatformCase):
    """Runs the Windows exe under wine instead of the native binary."""

    def setUp(self):
        super().setUp()
        self.ws.cleanup()
        self.ws = Workspace(command=[WINE_RUN, EXE])


class WineSmokeTest(WineCase):
    def assertSaved(self, folder, records):
        self.assertEqual(saved_pages(folder), sorted(clean_title(a["title"]) + ".html" for _, a in records))
        for msg, art in records:
            path = os.path.join(folder, clean_title(art["title"]) + ".html")
            self.assertEqual(int(os.stat(path).st_mtime), msg["datetime"], path)
            with open(path, encoding="utf-8") as f:
                page = f.read()
            self.assertTrue(page.rstrip().endswith("</html>"), path)
            for comment in art["comments"]:
                self.assertIn(comment["content"], page)

    def test_single_article(self):
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "一张老照片背后的故事")
        code, out, _ = self.run_tolvane(["-D", "-p", "单篇", self.standin.article_link(art)])
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith("欢迎使用Tolvane！\n"), out)
        self.assertIn("当前程序运行在 windows 系统上\n", out)
        self.assertIn("文章标题：一张老照片背后的故事, 发布时间：%d, 留言解析密钥：1093***Ew~~\n" % msg["datetime"], out)
        self.assertNoSecrets(out)
        self.assertSaved(os.path.join(self.ws.cwd, "单篇"), [(msg, art)])
        # A second run recognises the file by its time.
        code, out, _ = self.run_tolvane(["-D", "-p", "单篇", self.standin.article_link(art)])
        self.assertIn("文章【一张老照片背后的故事】已存在，且修改日期相同，判定为已下载，跳过\n", out)

    def test_short_account(self):
        code, out, _ = self.run_tolvane(["-D", "-n", "4", "-t", "2", "-p", "dl\\账号", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertIn("保存到dl/账号/处\n", out)
        self.assertIn("\n文章下载完成\n", out)
        originals = [(m, a) for m, a in self.article_records() if a["copyright_stat"] == 11]
        self.assertSaved(os.path.join(self.ws.cwd, "dl", "账号"), originals[:4])

    def test_pictures_kept_beside_the_page(self):
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "一张老照片背后的故事")
        code, out, _ = self.run_tolvane(["-D", "-i", self.standin.article_link(art)])
        self.assertEqual(code, 0)
        page = os.path.join(self.ws.cwd, clean_title(art["title"]) + ".html")
        self.assertTrue(os.listdir(os.path.splitext(page)[0] + "_files"))
        shown, total = pictures_shown_offline(page)
        self.assertGreater(total, 0)
        self.assertEqual(shown, total, out)

    def test_certificate_from_another_authority_is_refused(self):
        other = CertStore(tempfile.mkdtemp(prefix="other-ca-"))
        code, out, _ = self.run_tolvane(["-D", self.links["article"]], env={"SSL_CERT_FILE": other.ca_file})
        self.assertIn("无法获取文章页面：安全连接失败，无法验证服务器证书", out)
        self.assertEqual(self.ws.files(), [])


class WindowsNamesTest(WineCase):
    """Titles Windows would make one file of, or refuse, each saved as its own file."""
    account = {"messages": [
        {"datetime": 1767139200, "articles": [
            {"title": "Hello", "copyright_stat": 11}, {"title": "HELLO", "copyright_stat": 11},
            {"title": "CON", "copyright_stat": 11}, {"title": "nul.txt", "copyright_stat": 11},
            {"title": "aux", "copyright_stat": 11}, {"title": "制表\t符", "copyright_stat": 11}]}]}

    def test_case_only_titles_and_reserved_names_are_all_saved(self):
        code, out, _ = self.run_tolvane(["-D", "-t", "6", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertEqual(saved_pages(self.ws.cwd), sorted([
            "Hello.html", "HELLO_1767139200000.html", "CON_.html", "nul_.txt.html", "aux_.html", "制表_符.html"]), out)
        self.assertIn("本次：新保存 6 篇", out)
        # A rerun recognises every one of them.
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(out.count("已存在，且修改日期相同"), 6, out)


if __name__ == "__main__":
    unittest.main()
