#!/bin/sh
# Makes the release zips from the Windows builds (scripts/windows/build.sh):
#   build-win-release/Tolvane-x64.zip  build-win-x86_64/Tolvane.exe + 使用说明.txt
#   build-win-release/Tolvane-x86.zip  build-win-i686/Tolvane.exe   + 使用说明.txt
# 使用说明.txt is docs/使用说明.txt with a byte-order mark and CRLF line ends,
# so that every Notepad (Windows 7's too) shows it right. Names in the zip are
# stored as UTF-8 (with the zip's UTF-8 flag). Usage: release.sh [OUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${1:-$repo/build-win-release}
mkdir -p "$out"

python3 - "$repo" "$out" <<'PY'
import os, sys, zipfile
repo, out = sys.argv[1], sys.argv[2]
with open(os.path.join(repo, "docs", "使用说明.txt"), encoding="utf-8-sig") as f:
    guide = f.read()
guide = "\ufeff" + guide.replace("\r\n", "\n").replace("\n", "\r\n")
for arch, name in (("x86_64", "Tolvane-x64.zip"), ("i686", "Tolvane-x86.zip")):
    exe = os.path.join(repo, "build-win-" + arch, "Tolvane.exe")
    if not os.path.isfile(exe):
        sys.exit("release: %s is missing: run scripts/windows/build.sh %s" % (exe, arch))
    target = os.path.join(out, name)
    with zipfile.ZipFile(target + ".new", "w", zipfile.ZIP_DEFLATED) as z:
        z.write(exe, "Tolvane.exe")
        z.writestr("使用说明.txt", guide.encode("utf-8"))
    os.replace(target + ".new", target)
    print("release: %s (%d KB)" % (target, os.path.getsize(target) // 1024))
PY
