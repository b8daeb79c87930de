#!/usr/bin/env python3
"""Fails when a unit includes a stage above its own.

The stages of a run, lowest first; a unit may include its own stage and
the ones below it (README, Layout). src/main.cpp and src/settings.h stand
outside the stages.
"""
import os
import re
import sys

ORDER = ["base", "model", "os", "net", "wechat", "article", "folder", "listing", "run", "ui"]
RANK = {name: i for i, name in enumerate(ORDER)}
INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z_]+)/')


def main() -> int:
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    wrong = []
    for folder, _dirs, files in os.walk(top):
        stage = os.path.relpath(folder, top).split(os.sep)[0]
        if stage not in RANK:
            continue
        for name in sorted(files):
            if not name.endswith((".h", ".cc", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    found = INCLUDE.match(line)
                    if found and found.group(1) in RANK and RANK[found.group(1)] > RANK[stage]:
                        wrong.append("%s:%d includes %s/" % (os.path.relpath(path, top), number, found.group(1)))
    for line in wrong:
        print("src/" + line)
    if wrong:
        print("包含方向错误：%d 处引用了更高层的目录" % len(wrong))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
