"""The x86-64 Windows build under wine64 against the stand-in platform: one article and a
short account saved with the right names, contents and times, Chinese output intact."""

import getpass
import os
import re
import struct
import subprocess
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
TEMPORARY_WARNING = "注意：保存目录位于系统的临时文件夹中"
# wine's own programs (cmd, reg) run in the exe's prefix (as wine-run.sh finds it for the exe).
PREFIX = {"WINEPREFIX": os.environ.get("WINEPREFIX") or os.path.join(os.path.dirname(os.path.abspath(EXE)), "wine-prefix")}


def windows_path(path):
    """A Linux path as wine shows it: on drive Z:, with backslashes."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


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
        # The folder named in full.
        self.assertIn("保存到%s\\dl\\账号\\处\n" % windows_path(self.ws.cwd), out)
        self.assertNotIn(TEMPORARY_WARNING, out)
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

    def test_link_pasted_in_quotes_at_the_prompt(self):
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "一张老照片背后的故事")
        link = self.standin.article_link(art)
        for typed in ['"%s"' % link, "\u201c%s\u201d" % link]:
            self.start_over()
            code, out, _ = self.run_tolvane([], stdin=(typed + "\r\n\r\n").encode())
            self.assertEqual(code, 0, out)
            self.assertNotIn("链接格式不正确", out)
            self.assertSaved(self.ws.cwd, [(msg, art)])

    def test_folder_past_max_path(self):
        # Over 400 characters (1200 bytes as UTF-8) of folders: far past MAX_PATH, each name
        # within Linux's 255 bytes.
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "一张老照片背后的故事")
        parts = ["文件夹%02d_%s" % (i, "长路径" * 25) for i in range(5)]
        folder = os.path.join(self.ws.cwd, *parts)
        self.assertGreater(len(windows_path(folder)), 400)
        # wine's trace of the file calls: every one the exe makes in the folder takes the \\?\ form.
        code, out, trace = self.run_tolvane(["-D", "-p", "\\".join(parts), self.standin.article_link(art)],
                                            env={"WINEDEBUG": "trace+file"})
        self.assertEqual(code, 0, out)
        calls = re.findall(r'trace:file:(CreateFileW|CreateDirectoryW|MoveFileWithProgressW|DeleteFileW|'
                           r'FindFirstFileExW|GetFileAttributesW|GetFileAttributesExW) \(?L"([^"]*)"', trace)
        ours = [(api, path) for api, path in calls if os.path.basename(self.ws.root) in path]
        self.assertTrue({api for api, _ in ours} >= {"CreateFileW", "CreateDirectoryW", "MoveFileWithProgressW"}, ours)
        for api, path in ours:
            self.assertTrue(path.startswith("\\\\\\\\?\\\\"), (api, path))
        self.assertIn("保存到%s\\处\n" % windows_path(folder), out)
        self.assertSaved(folder, [(msg, art)])
        self.assertTrue(os.path.exists(os.path.join(folder, "目录.htm")), os.listdir(folder))
        # The record too (SQLite's own Windows file layer).
        self.assertTrue(os.path.exists(os.path.join(folder, ".tolvane-record.sqlite")), os.listdir(folder))
        self.assertNotIn("下载记录", out)

    def test_folder_in_the_temporary_folder_is_warned_of(self):
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "一张老照片背后的故事")
        temp = subprocess.run([WINE_RUN, "cmd", "/c", "echo %TEMP%"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              env=self.ws.env(PREFIX), text=True, timeout=120).stdout.strip()
        self.assertRegex(temp, r"^[A-Z]:\\")
        code, out, _ = self.run_tolvane(["-D", "-p", temp + "\\tolvane-" + os.path.basename(self.ws.root),
                                         self.standin.article_link(art)])
        self.assertEqual(code, 0, out)
        self.assertEqual(out.count(TEMPORARY_WARNING), 1, out)

    def test_retry_command_runs_in_cmd(self):
        _, failing = next((m, a) for m, a in self.article_records() if a["title"] == "周末读书会｜《瓦尔登湖》")
        self.standin.add_fault("mid=%s&idx=%s" % (failing["mid"], failing["idx"]), "status500")
        code, out, _ = self.run_tolvane(["-D", "-p", "my dl", self.standin.article_link(failing)])
        self.assertEqual(code, 1, out)
        retry = re.search("再次下载失败的文章：(.*)\n", out).group(1)
        # The program's own path, and values quoted for cmd.
        self.assertEqual(retry, '%s -f "my dl/失败的文章.txt" -p "my dl/"' % windows_path(EXE))
        # Run by cmd as printed, it runs this program on the list: a batch
        # file as a Chinese Windows reads it (code page 936, which wine takes
        # from a zh_CN locale).
        self.standin.clear_faults()
        with open(os.path.join(self.ws.cwd, "retry.cmd"), "w", encoding="gbk", newline="\r\n") as f:
            f.write("@%s -D\n" % retry)
        locales = os.path.join(self.ws.root, "locales")
        os.makedirs(locales)
        subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", os.path.join(locales, "zh_CN.UTF-8")], check=True,
                       timeout=120)
        chinese = {**self.standin.env(), **PREFIX, "LOCPATH": locales, "LC_ALL": "zh_CN.UTF-8"}
        done = subprocess.run([WINE_RUN, "cmd", "/c", "retry.cmd"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              cwd=self.ws.cwd, env=self.ws.env(chinese), timeout=300)
        out = done.stdout.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, out)
        self.assertIn("本次：新保存 1 篇", out)
        self.assertFalse(os.path.exists(os.path.join(self.ws.cwd, "my dl", "失败的文章.txt")))

    def set_system_proxy(self, proxy):
        """Windows' proxy setting (设置 → 代理 → 手动) as the system keeps it: a fixed proxy, or none."""
        def counted(text):
            data = text.encode("ascii")
            return struct.pack("<I", len(data)) + data
        flags = 0x03 if proxy else 0x01  # direct, and a proxy server when one is given
        blob = struct.pack("<III", 0x46, 1, flags) + counted(proxy) + counted("") + counted("") + b"\0" * 32
        key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"
        subprocess.run([WINE_RUN, "reg", "add", key, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY",
                        "/d", blob.hex(), "/f"], check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                       env=self.ws.env(PREFIX), timeout=120)

    def test_system_proxy_is_used_without_a_variable(self):
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "一张老照片背后的故事")
        self.set_system_proxy("127.0.0.1:%d" % self.standin.port)
        self.addCleanup(self.set_system_proxy, "")
        trust = {"SSL_CERT_FILE": self.standin.ca_file}
        code, out, _ = self.ws.run(["-D", self.standin.article_link(art)], env=trust)
        self.assertEqual(code, 0, out)
        self.assertSaved(self.ws.cwd, [(msg, art)])
        # A proxy that is not there: the failure names it.
        self.set_system_proxy("127.0.0.1:9")
        self.start_over()
        code, out, _ = self.ws.run(["-D", self.standin.article_link(art)], env=trust)
        self.assertIn("无法连接到服务器", out)
        self.assertIn("（经由 Windows 代理设置中的代理 127.0.0.1:9）", out)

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
