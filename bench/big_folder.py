#!/usr/bin/env python3
"""One folder of many articles: Tolvane saving N articles of about 20 KB into one folder from a
JSON export (`-f`), then an empty rerun of the same export on the same folder.

The stand-in runs in this process, serving a generated account of N articles (eight a message);
the export lists every article's link (without a session, as a list copied from elsewhere would)
with its title and publish time. For each case, `--reps` times: a first run into an empty folder
(`-D -O -t THREADS -f export.json -p FOLDER`), then a rerun of the same command, which finds every
article saved and downloads nothing; the folder is then moved aside and emptied (whole_program.py
says why). GNU time gives each run's wall time, CPU time (user + system) and peak resident memory;
CPU per article is the first run's CPU over N. Prints one JSON object per case on stdout (medians
over the repetitions, and every repetition's values).

What it shows: whether the cost of one article grows with the folder it goes into (files made
and renamed in one folder of thousands), and whether memory grows with the folder's record.
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, ROOT)
sys.path.insert(0, HERE)

from tests.standin.standin import StandIn  # noqa: E402
from tests.standin.standin_account import articles, generate_account  # noqa: E402
from whole_program import GNU_TIME, add_spent_argument, log, moved_aside, run_measured, spent_folder  # noqa: E402

PAGE_BYTES = 20000
SUBS = 7  # eight articles a message


def write_export(srv, acct, path):
    rows = [{"title": art["title"], "link": srv.article_link(art, session=False), "create_time": msg["datetime"]}
            for msg, art in articles(acct)]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(rows, f, ensure_ascii=False)


def saved_pages(folder):
    return sum(1 for n in os.listdir(folder) if n.endswith(".html") and not n.startswith("."))


def run_once(tolvane, srv, export, out_dir, threads, work, name):
    argv = [tolvane, "-D", "-O", "-t", str(threads), "-f", export, "-p", out_dir]
    output = os.path.join(work, "tolvane-%s.txt" % name)
    wall, cpu, rss, code = run_measured(argv, {**os.environ, **srv.env()}, output)
    if code != 0:
        raise RuntimeError("Tolvane exited %d (%s run): see %s" % (code, name, output))
    return {"wall_s": wall, "cpu_s": cpu, "maxrss_mb": rss}


def run_case(tolvane, n, threads, reps, keep_dir, spent):
    work = tempfile.mkdtemp(prefix="tolvane-bench-folder-", dir=keep_dir)
    acct = generate_account(n, page_size=PAGE_BYTES, subs_per_message=SUBS, comments_per_article=2)
    srv = StandIn(account=acct, state_dir=os.path.join(work, "standin"))
    export = os.path.join(work, "export.json")
    out_dir = os.path.join(work, "saved")
    firsts, reruns = [], []
    try:
        srv.start()
        write_export(srv, acct, export)
        for rep in range(reps):
            os.makedirs(out_dir, exist_ok=True)
            log("  one folder, %d articles, run %d/%d: first run" % (n, rep + 1, reps))
            first = run_once(tolvane, srv, export, out_dir, threads, work, "first")
            saved = saved_pages(out_dir)
            if saved != n:
                raise RuntimeError("the first run saved %d of %d articles" % (saved, n))
            first["cpu_per_article_ms"] = first["cpu_s"] * 1000.0 / n
            log("  one folder, %d articles, run %d/%d: empty rerun" % (n, rep + 1, reps))
            srv.clear_requests()
            rerun = run_once(tolvane, srv, export, out_dir, threads, work, "rerun")
            fetched = len(srv.requests(kind="article"))
            if fetched != 0:
                raise RuntimeError("the rerun fetched %d articles again" % fetched)
            firsts.append(first)
            reruns.append(rerun)
            moved_aside(out_dir, spent)
            srv.clear_requests()
    finally:
        srv.stop()
        shutil.rmtree(work, ignore_errors=True)
    result = {"articles": n, "page_bytes": PAGE_BYTES, "threads": threads, "reps": reps}
    for name, runs in (("first", firsts), ("rerun", reruns)):
        result[name] = {key: statistics.median(run[key] for run in runs) for key in runs[0]}
        result[name]["runs"] = runs
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tolvane", required=True, help="the Tolvane binary to measure")
    ap.add_argument("--articles", type=int, action="append", required=True,
                    help="articles in the folder; may be given several times")
    ap.add_argument("--threads", type=int, default=10)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--work-dir", default=None, help="where outputs go while a run lasts (default: system temp)")
    add_spent_argument(ap)
    args = ap.parse_args()
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("GNU time (/usr/bin/time) is needed")
    with spent_folder(args.spent_dir, args.work_dir) as spent:
        for n in args.articles:
            print(json.dumps(run_case(os.path.abspath(args.tolvane), n, args.threads, args.reps, args.work_dir,
                                      spent)), flush=True)


if __name__ == "__main__":
    main()
