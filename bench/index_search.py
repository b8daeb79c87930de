#!/usr/bin/env python3
"""The folder's index page (目录.htm) at 1,000 and 10,000 articles in headless Chromium: how long
it takes to load and how long one pass of its search takes per key.

    index_search.py --index-page build-bench/bench/index_page --articles 1000 --articles 10000
                    [--accounts 3] [--reps 3]

For each size, bench/index_page writes the index of a made-up folder; a copy of the page with a
probe at its end is opened from disk (no network). On the load event the probe forces a layout and
reads performance.now() (the time since the navigation began: parsing, the page's own script
reading every row once, styles and layout), then types a sequence of searches into the box, each
one an input event followed by a forced layout, and times each: what one key press costs before
the browser can paint the next frame.

Then the index as a run's end makes it: bench/index_page puts the same entries into a folder's
record, and RefreshIndex runs on the folder twice (each in a process of its own, under
/usr/bin/time): its wall time and the process's peak resident memory, and whether the second run,
with nothing changed, left 目录.htm and articles.csv untouched (same bytes and modification time).
Prints one JSON line per size: medians over the runs.
"""

import argparse
import html
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import tempfile

CHROMIUM = "/usr/bin/chromium"
NO_SANDBOX = ["--no-sandbox"] if os.geteuid() == 0 else []

# As one types: a common character, longer and longer prefixes, a rare text, none, the box emptied.
KEYS = ["山", "山间", "山间小", "第 12", "第 123", "没有这些字", "", "摘要", "号1", ""]

PROBE = r"""<script>window.addEventListener("load", function () {
  var out = {keys: [], passes: []};
  document.body.offsetHeight;
  out.load_ms = performance.now();
  var box = document.getElementById("q");
  var keys = %s;
  for (var i = 0; i < keys.length; i++) {
    var start = performance.now();
    box.value = keys[i];
    box.dispatchEvent(new Event("input"));
    document.body.offsetHeight;
    out.passes.push(performance.now() - start);
    out.keys.push(keys[i] + " " + document.getElementById("shown").textContent);
  }
  var p = document.createElement("pre"); p.id = "bench_result"; p.textContent = JSON.stringify(out);
  document.body.appendChild(p);
});</script>"""


def one_run(page, work):
    profile = os.path.join(work, "profile")
    shutil.rmtree(profile, ignore_errors=True)
    out = subprocess.run(
        [CHROMIUM, "--headless"] + NO_SANDBOX + ["--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile, "--proxy-server=http://127.0.0.1:9",
         "--host-resolver-rules=MAP * ~NOTFOUND", "--window-size=1280,900", "--dump-dom",
         pathlib.Path(page).as_uri()],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=300, check=True).stdout
    m = re.search(r'<pre id="bench_result">(.*?)</pre>', out.decode("utf-8"), re.S)
    if not m:
        raise SystemExit("the probe wrote no result for " + page)
    return json.loads(html.unescape(m.group(1)))


def refreshed(index_page, folder):
    """RefreshIndex on `folder` in a process of its own: its JSON and peak resident memory (MB)."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M", index_page, "--refresh", folder],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True, timeout=600)
    result = json.loads(done.stdout)
    result["maxrss_mb"] = int(done.stderr.decode().strip().splitlines()[-1]) / 1024
    return result


def refresh_case(index_page, articles, accounts, reps):
    first, again, untouched = [], [], True
    for _ in range(reps):
        work = tempfile.mkdtemp(prefix="tolvane-index-bench-")
        try:
            folder = os.path.join(work, "folder")
            subprocess.run([index_page, "--record", folder, str(articles), str(accounts)],
                           stdout=subprocess.DEVNULL, check=True, timeout=600)
            first.append(refreshed(index_page, folder))
            files = [os.path.join(folder, name) for name in ("目录.htm", "articles.csv")]
            for path in files:  # back-dated: a rewrite would stamp the file with now
                os.utime(path, (1700000000, 1700000000))
            before = [(open(path, "rb").read(), os.stat(path).st_mtime_ns) for path in files]
            again.append(refreshed(index_page, folder))
            untouched = untouched and before == [(open(path, "rb").read(), os.stat(path).st_mtime_ns)
                                                 for path in files]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return {
        "refresh_ms": statistics.median(r["refresh_ms"] for r in first),
        "refresh_maxrss_mb": statistics.median(r["maxrss_mb"] for r in first),
        "again_ms": statistics.median(r["refresh_ms"] for r in again),
        "again_maxrss_mb": statistics.median(r["maxrss_mb"] for r in again),
        "again_untouched": untouched,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--index-page", required=True)
    parser.add_argument("--articles", type=int, action="append", required=True)
    parser.add_argument("--accounts", type=int, default=3)
    parser.add_argument("--reps", type=int, default=3)
    args = parser.parse_args()
    for articles in args.articles:
        work = tempfile.mkdtemp(prefix="tolvane-index-bench-")
        try:
            folder = os.path.join(work, "folder")
            made = json.loads(subprocess.run([args.index_page, folder, str(articles), str(args.accounts)],
                                             stdout=subprocess.PIPE, check=True, timeout=600).stdout)
            with open(os.path.join(folder, "目录.htm"), encoding="utf-8") as f:
                page = f.read()
            probe = os.path.join(folder, ".bench-probe.html")
            with open(probe, "w", encoding="utf-8") as f:
                f.write(page.replace("</body>", PROBE % json.dumps(KEYS, ensure_ascii=False) + "</body>"))
            runs = [one_run(probe, work) for _ in range(args.reps)]
            passes = [max(r["passes"]) for r in runs]
            print(json.dumps({
                "articles": articles, "accounts": args.accounts, "reps": args.reps,
                "page_bytes": made["page_bytes"], "write_ms": made["write_ms"],
                "load_ms": statistics.median(r["load_ms"] for r in runs),
                "pass_ms_median": statistics.median(p for r in runs for p in r["passes"]),
                "pass_ms_max": statistics.median(passes),
                "keys": runs[0]["keys"],
                **refresh_case(args.index_page, articles, args.accounts, args.reps),
            }, ensure_ascii=False), flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
