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
the browser can paint the next frame. Prints one JSON line per size: medians over the runs.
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
            }, ensure_ascii=False), flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
