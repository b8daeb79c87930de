#!/usr/bin/env python3
"""Update mode: rerunning the program on an account that is already saved.

The stand-in serves a generated account of N articles, one per message, so the list has
N/10 pages (the platform's ten messages a page). Tolvane saves it all once (`-D -O -t 10`,
timed only for the record: it pages at 2 s a page on purpose). Then, on the same folder,
it runs again with `-u`, and again without: for each rerun the wall time (GNU time, with
its CPU and peak memory) and, from the stand-in's request log, the list requests (getmsg)
and article and comment requests it made. Prints one JSON object.
"""

import argparse
import json
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from whole_program import GNU_TIME, StandIn, log, run_measured  # noqa: E402

MESSAGES_PER_PAGE = 10  # what the platform lists on one page


def saved_articles(folder):
    return sum(1 for _, _, files in os.walk(folder) for n in files if n.endswith(".html"))


def run(tolvane, standin, work, out_dir, threads, extra, name):
    argv = [tolvane, "-D", "-O", "-t", str(threads), "-p", out_dir] + extra + [standin.info["links"]["history"]]
    output = os.path.join(work, "tolvane-%s.txt" % name)
    wall, cpu, rss, code = run_measured(argv, {**os.environ, **standin.info["env"]}, output)
    requests = standin.new_requests()
    count = lambda kind: sum(1 for r in requests if r["kind"] == kind)  # noqa: E731
    result = {"wall_s": wall, "cpu_s": cpu, "maxrss_mb": rss, "exit": code, "saved": saved_articles(out_dir),
              "list_requests": count("getmsg"), "article_requests": count("article"),
              "comment_requests": count("comment"), "history_requests": count("history")}
    if code != 0:
        raise RuntimeError("Tolvane exited %d (%s run): see %s" % (code, name, output))
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tolvane", required=True, help="the Tolvane binary to measure")
    ap.add_argument("--articles", type=int, default=1000)
    ap.add_argument("--threads", type=int, default=10)
    ap.add_argument("--work-dir", default=None, help="where outputs go while a run lasts (default: system temp)")
    args = ap.parse_args()
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("GNU time (/usr/bin/time) is needed")
    tolvane = os.path.abspath(args.tolvane)
    work = tempfile.mkdtemp(prefix="tolvane-bench-update-", dir=args.work_dir)
    # Small pages: what is measured is the paging and the plan, not the bytes.
    standin = StandIn(args.articles, 0, work, subs=0)
    out_dir = os.path.join(work, "saved")
    pages = -(-args.articles // MESSAGES_PER_PAGE)
    try:
        log("  update mode, %d articles: first run (about %d s of paging)" % (args.articles, 2 * pages))
        first = run(tolvane, standin, work, out_dir, args.threads, [], "first")
        if first["saved"] != args.articles:
            raise RuntimeError("the first run saved %d of %d articles" % (first["saved"], args.articles))
        log("  update mode, %d articles: rerun with -u" % args.articles)
        update = run(tolvane, standin, work, out_dir, args.threads, ["-u"], "update")
        log("  update mode, %d articles: rerun without -u" % args.articles)
        again = run(tolvane, standin, work, out_dir, args.threads, [], "again")
    finally:
        standin.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps({"articles": args.articles, "list_pages": pages, "threads": args.threads,
                      "first": first, "update": update, "again": again}), flush=True)


if __name__ == "__main__":
    main()
