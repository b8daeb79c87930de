#!/usr/bin/env python3
"""Whole-program benchmark: Tolvane saving a generated account from the stand-in platform,
beside curl fetching the same pages through the same proxy (the floor).

For each case (articles x page size) one stand-in serves the account; then, `--reps` times:
Tolvane saves it (`-D -O -t THREADS`), curl fetches the same article pages
(`--parallel --parallel-max THREADS`), and curl makes every request Tolvane made (the
history page and the list too, besides the pages and the comment requests).
Each run is timed from the stand-in's request log (first article request start to last
article/comment response end), its CPU time, peak resident memory, page faults and context
switches come from GNU time, and its TLS connections are the distinct tunnelled connections in
the log. Every run's outputs (Tolvane's and curl's) are moved aside after it and emptied, into a
folder deleted only when every case has run: ext4 without a journal (as on the machines this runs
on) makes a file by passing over the inodes deleted in the last half minute or so, so a run right
after the last runs' outputs were deleted pays for it (3.6% of the program's CPU at 2.5 MB, 6.6%
at 0.5 MB, in the kernel's `recently_deleted`), which a user's folder does not. The output folders stay for the next run, as a user's folder does. A case written
NxBYTESgz serves its pages gzipped, with pages that compress like real HTML
(html_like_standin.py), and curl asks for them compressed too. Prints one JSON object per case on stdout (medians over the
repetitions, and every repetition's values).
"""

import argparse
import contextlib
import errno
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
STANDIN = os.path.join(ROOT, "tests", "standin", "standin.py")
HTML_LIKE_STANDIN = os.path.join(HERE, "html_like_standin.py")
# Eight articles per message (the platform's most), so paging (2 s per ten
# messages, on purpose) stays short beside the downloads.
SUBS = 7
GNU_TIME = "/usr/bin/time"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


class StandIn:
    def __init__(self, articles, page_size, work, subs=SUBS, gzip=False):
        self.dir = os.path.join(work, "standin")
        os.makedirs(self.dir)
        self.log_file = os.path.join(self.dir, "requests.jsonl")
        script, more = (HTML_LIKE_STANDIN, ["--gzip"]) if gzip else (STANDIN, [])
        self.proc = subprocess.Popen(
            [sys.executable, script, "--state-dir", self.dir, "--generate", str(articles),
             "--page-size", str(page_size), "--subs", str(subs), "--log", self.log_file] + more,
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, "stderr.txt"), "w"))
        info_file = os.path.join(self.dir, "standin.json")
        deadline = time.monotonic() + 60
        while not os.path.exists(info_file):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the stand-in did not start: see " + self.dir)
            time.sleep(0.05)
        with open(info_file, encoding="utf-8") as f:
            self.info = json.load(f)
        self.lines_read = 0

    def new_requests(self):
        """The requests logged since the last call."""
        # The stand-in appends a line when a response ends; wait for it to settle.
        time.sleep(0.3)
        with open(self.log_file, encoding="utf-8") as f:
            lines = f.readlines()
        fresh, self.lines_read = lines[self.lines_read:], len(lines)
        return [json.loads(line) for line in fresh]

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run_measured(argv, env, stdout_path, counts=None):
    """Runs argv to its end; returns (wall seconds, user+sys CPU seconds, peak RSS in MB, status),
    and puts its minor page faults and voluntary and involuntary context switches into `counts`
    when given.

    GNU time measures: the peak a parent reads with wait4() would include the parent's own
    size before the child's exec, and this script grows with the request logs it reads.
    """
    usage_file = stdout_path + ".time"
    with open(stdout_path, "w") as out:
        start = time.monotonic()
        code = subprocess.call([GNU_TIME, "-q", "-f", "%U %S %M %R %w %c", "-o", usage_file] + argv, env=env,
                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        wall = time.monotonic() - start
    with open(usage_file, encoding="utf-8") as f:
        user, system, rss_kb, faults, waits, preempted = f.read().split()[-6:]
    if counts is not None:
        counts.update(minor_faults=int(faults), voluntary_switches=int(waits), involuntary_switches=int(preempted))
    return wall, float(user) + float(system), int(rss_kb) / 1024.0, code


def add_spent_argument(ap):
    ap.add_argument("--spent-dir", default=None,
                    help="where run outputs are moved, emptied, and left for the caller to delete once nothing more"
                         " is measured (same file system as the work folders; default: a folder of this run's,"
                         " deleted at its end)")


@contextlib.contextmanager
def spent_folder(given, work_dir=None):
    """The folder run outputs are moved aside into: `given` (the caller deletes it), else one of
    this run's, deleted when the block ends."""
    spent = given or tempfile.mkdtemp(prefix="tolvane-bench-spent-", dir=work_dir)
    try:
        yield spent
    finally:
        if not given:
            shutil.rmtree(spent, ignore_errors=True)


def moved_aside(folder, spent):
    """Moves what `folder` holds into a new folder inside `spent`, keeping the folder itself, and
    empties the files moved: their space is freed, their inodes stay in use until `spent` goes."""
    aside = tempfile.mkdtemp(dir=spent)
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        try:
            os.rename(path, os.path.join(aside, name))
        except OSError as e:
            if e.errno != errno.EXDEV:
                raise
            # `spent` on another file system: deleted after all, as before.
            shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.unlink(path)
    for root, _, files in os.walk(aside):
        for name in files:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                os.truncate(path, 0)


def phase(requests):
    """Download phase: first article request start to last article/comment response end."""
    transfers = [r for r in requests if r["kind"] in ("article", "comment")]
    starts = [r["t_start"] for r in transfers if r["kind"] == "article"]
    if not starts:
        return None, transfers
    return max(r["t_end"] for r in transfers) - min(starts), transfers


def tls_connections(requests):
    return len({r["conn_id"] for r in requests if r["tls"]})


def run_tolvane(tolvane, standin, threads, work, spent, articles):
    out_dir = os.path.join(work, "saved")
    os.makedirs(out_dir, exist_ok=True)
    env = {**os.environ, **standin.info["env"]}
    argv = [tolvane, "-D", "-O", "-t", str(threads), "-p", out_dir, standin.info["links"]["history"]]
    counts = {}
    wall, cpu, rss, code = run_measured(argv, env, os.path.join(work, "tolvane-output.txt"), counts)
    requests = standin.new_requests()
    seconds, transfers = phase(requests)
    saved = len([n for n in os.listdir(out_dir) if n.endswith(".html")])
    moved_aside(out_dir, spent)
    if code != 0 or saved != articles:
        raise RuntimeError("Tolvane saved %d of %d articles (exit %d): see %s"
                           % (saved, articles, code, os.path.join(work, "tolvane-output.txt")))
    return {"phase_s": seconds, "wall_s": wall, "cpu_s": cpu, "maxrss_mb": rss,
            "requests": len(requests), "transfers": len(transfers),
            "tls_connections": tls_connections(requests), "articles": saved, **counts}, requests


def run_curl(standin, requests_to_repeat, threads, work, spent, same_requests, compressed):
    """curl fetching Tolvane's requests, THREADS at a time, into files: the article pages
    alone, or (same_requests) every request it made: history page, list, pages, comments."""
    out_dir = os.path.join(work, "curl")
    os.makedirs(out_dir, exist_ok=True)
    config = os.path.join(work, "curl.cfg")
    cookie = None
    with open(config, "w", encoding="utf-8") as f:
        n = 0
        for r in requests_to_repeat:
            if r["kind"] != "article" and not same_requests:
                continue
            if r["kind"] == "comment":
                cookie = next((v for k, v in r["headers"] if k.lower() == "cookie"), cookie)
            f.write('url = "https://%s%s"\noutput = "%s/%d"\n' % (r["host"], r["target"], out_dir, n))
            n += 1
    argv = ["curl", "--silent", "--show-error", "--fail", "--parallel", "--parallel-max", str(threads),
            "--proxy", "http://127.0.0.1:%d" % standin.info["port"], "--cacert", standin.info["ca_file"]]
    if cookie:
        argv += ["--header", "Cookie: " + cookie]
    if compressed:
        argv += ["--compressed"]
    argv += ["--config", config]
    counts = {}
    wall, cpu, rss, code = run_measured(argv, dict(os.environ), os.path.join(work, "curl-output.txt"), counts)
    requests = standin.new_requests()
    seconds, transfers = phase(requests)
    fetched = len(os.listdir(out_dir))
    moved_aside(out_dir, spent)
    if code != 0 or fetched != n:
        raise RuntimeError("curl fetched %d of %d (exit %d)" % (fetched, n, code))
    return {"phase_s": seconds, "wall_s": wall, "cpu_s": cpu, "maxrss_mb": rss,
            "requests": len(requests), "tls_connections": tls_connections(requests), **counts}


def median_of(runs, key):
    return statistics.median(run[key] for run in runs)


def run_case(tolvane, articles, page_size, gzip, threads, reps, keep_dir, spent):
    work = tempfile.mkdtemp(prefix="tolvane-bench-", dir=keep_dir)
    standin = StandIn(articles, page_size, work, gzip=gzip)
    tolvane_runs, floor_runs, floor_comment_runs = [], [], []
    try:
        for rep in range(reps):
            label = "%d x %.1f MB%s" % (articles, page_size / 1e6, " gzip" if gzip else "")
            log("  %s, run %d/%d: Tolvane" % (label, rep + 1, reps))
            result, made = run_tolvane(tolvane, standin, threads, work, spent, articles)
            tolvane_runs.append(result)
            log("  %s, run %d/%d: curl" % (label, rep + 1, reps))
            floor_runs.append(run_curl(standin, made, threads, work, spent, same_requests=False, compressed=gzip))
            floor_comment_runs.append(run_curl(standin, made, threads, work, spent, same_requests=True,
                                               compressed=gzip))
    finally:
        standin.stop()
        shutil.rmtree(work, ignore_errors=True)
    result = {"articles": articles, "page_bytes": page_size, "gzip": gzip, "threads": threads, "reps": reps}
    for name, runs in (("tolvane", tolvane_runs), ("curl_pages", floor_runs), ("curl_pages_comments", floor_comment_runs)):
        result[name] = {key: median_of(runs, key) for key in runs[0]}
        result[name]["runs"] = runs
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tolvane", required=True, help="the Tolvane binary to measure")
    ap.add_argument("--case", action="append", required=True, metavar="ARTICLESxBYTES",
                    help="e.g. 200x2500000, or 200x2500000gz for gzipped pages; may be given several times")
    ap.add_argument("--threads", type=int, default=10)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--work-dir", default=None, help="where outputs go while a run lasts (default: system temp)")
    add_spent_argument(ap)
    args = ap.parse_args()
    if shutil.which("curl") is None or not os.access(GNU_TIME, os.X_OK):
        sys.exit("curl and GNU time (/usr/bin/time) are needed")
    with spent_folder(args.spent_dir, args.work_dir) as spent:
        for case in args.case:
            case = case.lower()
            gzip = case.endswith("gz")
            articles, page_size = (int(x) for x in case.removesuffix("gz").split("x"))
            print(json.dumps(run_case(os.path.abspath(args.tolvane), articles, page_size, gzip, args.threads,
                                      args.reps, args.work_dir, spent)), flush=True)


if __name__ == "__main__":
    main()
