"""Running the real Tolvane binary for end-to-end tests."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "standin"))

BINARY = os.environ.get("TOLVANE_BIN", os.path.join(HERE, "..", "..", "build", "Tolvane"))

BANNER = ("欢迎使用Tolvane！\n页面地址：https://github.com/tolvane/Tolvane/releases\n"
          "当前程序运行在 linux 系统上\n")
CLOSING = ("\n如果这个软件帮到了您，不妨【按回车键】打开作者的捐助链接,扫码捐助，您的支持是我持续改进软件的动力！\n"
           "如果您不希望看到此消息，请在命令行用 -D 屏蔽或直接关闭窗口。")
DONATION = "https://tolvane.github.io/donate.png"


def summary(number=-1, path="", offset=0, original=True, url=""):
    return (f"配置读取完毕，当前需要下载{number}篇文章\n保存到{path}处\n从第{offset}篇开始下载\n"
            f"原创校验开启状态为{'true' if original else 'false'}\n下载链接：{url}\n")


class Workspace:
    """A scratch folder to run in, with a stand-in for the system's address opener."""

    def __init__(self):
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

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env["PATH"] = self.bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env.update(extra or {})
        return env

    def run(self, args, stdin=b"", env=None, timeout=300):
        done = subprocess.run([BINARY] + list(args), input=stdin, stdout=subprocess.PIPE,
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
        folder = folder or self.cwd
        return sorted(os.listdir(folder))

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)
