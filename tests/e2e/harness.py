"""Running the real Tolvane binary for end-to-end tests."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "standin"))

from standin import StandIn  # noqa: E402
from standin_account import articles, load_account  # noqa: E402

BINARY = os.environ.get("TOLVANE_BIN", os.path.join(HERE, "..", "..", "build", "Tolvane"))

BANNER = ("欢迎使用Tolvane！\n页面地址：https://github.com/tolvane/Tolvane/releases\n"
          "当前程序运行在 linux 系统上\n")
CLOSING = ("\n如果这个软件帮到了您，不妨【按回车键】打开作者的捐助链接,扫码捐助，您的支持是我持续改进软件的动力！\n"
           "如果您不希望看到此消息，请在命令行用 -D 屏蔽或直接关闭窗口。")
DONATION = "https://tolvane.github.io/donate.png"


def summary(folder, number=-1, offset=0, original=True, url=""):
    """The settings' lines; `folder` the absolute folder named (Workspace.folder)."""
    return (f"配置读取完毕，当前需要下载{number}篇文章\n保存到{folder}处\n从第{offset}篇开始下载\n"
            f"原创校验开启状态为{'true' if original else 'false'}\n下载链接：{url}\n")


class Workspace:
    """A scratch folder to run in, with a stand-in for the system's address opener."""

    def __init__(self, command=None):
        self.command = command or [BINARY]  # the program, with whatever runs it
        self.root = tempfile.mkdtemp(prefix="tolvane-e2e-")
        self.bin_dir = os.path.join(self.root, "bin")
        self.opened_log = os.path.join(self.root, "opened.txt")
        os.makedirs(self.bin_dir)
        opener = os.path.join(self.bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_log}"\n')
        os.chmod(opener, 0o755)
        self.cwd = os.path.join(self.root, "cwd")
        os.makedirs(self.cwd)

    def folder(self, path=""):
        """The absolute folder the program names for -p `path` run in cwd, with its final "/"."""
        return os.path.normpath(os.path.join(os.path.realpath(self.cwd), path)) + "/"

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env["PATH"] = self.bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env.update(extra or {})
        return env

    def run(self, args, stdin=b"", env=None, timeout=300):
        done = subprocess.run(self.command + list(args), input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.cwd, env=self.env(env), timeout=timeout)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def opened(self, wait=10.0):
        """Addresses the program asked the system to open (the opener runs detached)."""
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline:
            if os.path.exists(self.opened_log):
                with open(self.opened_log) as f:
                    lines = f.read().splitlines()
                if lines:
                    return lines
            time.sleep(0.05)
        return []

    def files(self, folder=None):
        """What the folder holds but the program's own state and archive files (folder_files)."""
        return folder_files(folder or self.cwd)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)



def wait_for(predicate, what, timeout=60.0):
    """Polls until predicate() holds; fails the test after `timeout` seconds instead of hanging."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting (%.0f s) for %s" % (timeout, what))
        time.sleep(0.05)


STATE_FILES = (".tolvane-lock", ".tolvane-record.sqlite")
# What the program writes about the archive beside the articles; their own tests look at them.
ARCHIVE_FILES = ("失败的文章.txt", "目录.htm", "articles.csv")


def folder_files(folder):
    """The articles and anything half-written: not the program's state nor its archive files."""
    return sorted(f for f in os.listdir(folder) if not f.startswith(STATE_FILES) and f not in ARCHIVE_FILES)


def saved_pages(folder):
    """The article files in a folder: names ending in .html that are not temporary or hidden."""
    if not os.path.isdir(folder):
        return []
    return sorted(f for f in os.listdir(folder) if f.endswith(".html") and not f.startswith("."))


def temporary_files(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".part"))


class PlatformCase(unittest.TestCase):
    """Tests that run the binary against one stand-in platform per test class."""

    account = None  # None: the bundled sample account

    @classmethod
    def setUpClass(cls):
        cls.standin = StandIn(account=cls.account if cls.account is not None else load_account()).start()
        cls.links = cls.standin.links()
        cls.acct = cls.standin.account

    @classmethod
    def tearDownClass(cls):
        cls.standin.stop()

    def setUp(self):
        self.standin.clear_faults()
        self.standin.clear_requests()
        self.ws = Workspace()

    def start_over(self):
        """A fresh workspace and a stand-in without faults or logged requests, for a subtest."""
        self.ws.cleanup()
        self.setUp()

    def tearDown(self):
        self.ws.cleanup()

    def run_tolvane(self, args, stdin=b"", env=None, timeout=300):
        return self.ws.run(args, stdin=stdin, env={**self.standin.env(), **(env or {})}, timeout=timeout)

    def secrets(self):
        """Values that must never appear whole in the program's output."""
        a = self.acct
        values = [a["key"], a["pass_ticket"], a["token"]] + [c["value"] for c in a["cookies"]]
        return [v for v in values if len(v) >= 8]

    def assertNoSecrets(self, output):
        for value in self.secrets():
            self.assertNotIn(value, output)

    def article_records(self):
        """(message, article) pairs of the account, in list order."""
        return list(articles(self.acct))

    def header_names(self, request):
        return [name for name, _ in request["headers"]]

    def header(self, request, name):
        for n, v in request["headers"]:
            if n.lower() == name.lower():
                return v
        return None


PLATFORM_HEADERS = [
    ("Authority", "mp.weixin.qq.com"),
    ("Scheme", "https"),
    ("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,"
               "application/signed-exchange;v=b3;q=0.9"),
    ("User-Agent", "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/38.0.2171.95 Safari/537.36 MicroMessenger/6.5.2.501 NetType/WIFI WindowsWechat "
                   "QBCore/3.43.884.400 QQBrowser/9.0.2524.400"),
]


_REFERENCE = re.compile(r"&(#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,8}|quot|amp|lt|gt|apos|nbsp);")
_NAMED = {"quot": '"', "amp": "&", "lt": "<", "gt": ">", "apos": "'", "nbsp": "\u00a0"}


def decode_entities(text):
    """The HTML references the program decodes in titles, in one pass."""
    def one(m):
        ref = m.group(1)
        if ref[0] != "#":
            return _NAMED[ref]
        code = int(ref[2:], 16) if ref[1] in "xX" else int(ref[1:])
        if code == 0:
            return m.group(0)
        return chr(code) if code <= 0x10FFFF and not 0xD800 <= code <= 0xDFFF else "\ufffd"
    return _REFERENCE.sub(one, text)


MAX_STEM_BYTES = 195  # what the program keeps of a long title's name


def clean_title(title):
    """The file name stem of a title: its literal "\\n" read as spaces, its references decoded,
    cleaned, control characters made "_", cut to fit every file system (ordinary titles only: the
    reserved device names have their own unit tests)."""
    stem = legacy_clean_title(decode_entities(title.replace("\\n", " ").replace("\n", " ")))
    stem = "".join("_" if ord(c) < 0x20 or c == "\x7f" else c for c in stem)
    while len(stem.encode("utf-8")) > MAX_STEM_BYTES:
        stem = stem[:-1]
    if stem.endswith((".", " ")):
        stem += "_"
    return stem


def legacy_clean_title(title):
    """The file name earlier versions gave a title: cleaned, references left as they are."""
    for c in '/\\:*?|':
        title = title.replace(c, "_")
    for c in '"<>':
        title = title.replace(c, "")
    return title
