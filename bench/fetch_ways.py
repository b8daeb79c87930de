#!/usr/bin/env python3
"""The page fetches two ways at the same concurrency: a pool of threads with one easy handle each
(the program's workers) against event loops over libcurl multi handles (bench/fetch_ways.cc): one
loop, and two loops sharing the transfers (one per core of a 2-core machine, so that the wall time
can stay the pool's), beside curl --parallel, on the article pages of a generated account of the
stand-in.

Tolvane saves the account once, to learn the article addresses it asks for; then, `--reps` times,
each way fetches them all under GNU time. Prints one JSON object per case: per way the medians of
the wall time, CPU, voluntary and involuntary context switches, and every repetition's values.
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile

import whole_program as wp


def run_case(tolvane, fetch_ways, articles, page_size, at_once, reps, spent):
    work = tempfile.mkdtemp(prefix="tolvane-ways-")
    standin = wp.StandIn(articles, page_size, work)
    # Each way's name: fetch_ways's mode, and the loops it runs (none for the pool).
    ways = {"pool": ("pool", []), "loop": ("loop", ["1"]), "loops2": ("loop", ["2"])}
    runs = {**{way: [] for way in ways}, "curl": []}
    try:
        _, made = wp.run_tolvane(tolvane, standin, at_once, work, spent, articles)
        urls = ["https://%s%s" % (r["host"], r["target"]) for r in made if r["kind"] == "article"]
        url_file = os.path.join(work, "urls.txt")
        with open(url_file, "w", encoding="utf-8") as f:
            f.write("\n".join(urls) + "\n")
        env = {**os.environ, **standin.info["env"]}
        for rep in range(reps):
            for way, (mode, loops) in ways.items():
                wp.log("  %d x %.1f MB, run %d/%d: %s" % (articles, page_size / 1e6, rep + 1, reps, way))
                counts = {}
                wall, cpu, rss, code = wp.run_measured([fetch_ways, mode, str(at_once), url_file, *loops], env,
                                                       os.path.join(work, way + ".txt"), counts)
                standin.new_requests()
                if code != 0:
                    raise RuntimeError("fetch_ways %s failed: see %s" % (way, os.path.join(work, way + ".txt")))
                runs[way].append({"wall_s": wall, "cpu_s": cpu, "maxrss_mb": rss, **counts})
            runs["curl"].append(wp.run_curl(standin, made, at_once, work, spent, same_requests=False,
                                            compressed=False))
    finally:
        standin.stop()
        shutil.rmtree(work, ignore_errors=True)
    result = {"articles": articles, "page_bytes": page_size, "at_once": at_once, "reps": reps}
    for way, way_runs in runs.items():
        keys = ("wall_s", "cpu_s", "voluntary_switches", "involuntary_switches", "maxrss_mb")
        result[way] = {key: statistics.median(r[key] for r in way_runs) for key in keys}
        result[way]["runs"] = way_runs
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tolvane", required=True)
    ap.add_argument("--fetch-ways", required=True, help="build-bench/bench/fetch_ways")
    ap.add_argument("--case", action="append", required=True, metavar="ARTICLESxBYTES")
    ap.add_argument("--threads", type=int, default=10)
    ap.add_argument("--reps", type=int, default=3)
    wp.add_spent_argument(ap)
    args = ap.parse_args()
    with wp.spent_folder(args.spent_dir) as spent:
        for case in args.case:
            articles, page_size = (int(x) for x in case.lower().split("x"))
            print(json.dumps(run_case(os.path.abspath(args.tolvane), os.path.abspath(args.fetch_ways), articles,
                                      page_size, args.threads, args.reps, spent)), flush=True)


if __name__ == "__main__":
    sys.exit(main())
