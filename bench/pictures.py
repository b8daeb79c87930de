#!/usr/bin/env python3
"""Pictures (-i): Tolvane saving an account whose articles hold 40 pictures of about 150 KB
each, beside curl fetching the same pictures through the same proxy (the floor).

The stand-in runs in this process, serving a generated account (eight articles a message)
whose article bodies carry, after the stand-in's own body, enough pictures that each page
names 40 distinct picture addresses, four of them (10 %) twice. Every picture the image
hosts serve is a JPEG of 135 to 165 KB, the same bytes on every call for one address.

For each case (a number of articles), `--reps` times: Tolvane saves the account into a
folder, emptied after each run (`-i -D -O -t THREADS`); with --small, it saves it once more
without -i (its pages' CPU, `pages_cpu_s`, so that what -i adds is known); then curl fetches the distinct picture addresses
Tolvane fetched (`--parallel --parallel-max THREADS`, same proxy and CA, no cookies). From
the stand-in's request log: the picture phase (first image request's start to the last
image response's end), the image requests of each article (grouped by their Referer, the
article) against its distinct addresses, the most image requests in flight at once and
the TLS connections that carried them. GNU time gives CPU time and peak resident memory.
Outputs are moved aside after each run and emptied, and deleted once every case has run
(whole_program.py says why). Prints one JSON object per case on stdout (medians
over the repetitions, and every repetition's values).
"""

import argparse
import hashlib
import json
import os
import shutil
import statistics
import struct
import sys
import tempfile
import time
from collections import Counter, defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, ROOT)
sys.path.insert(0, HERE)

from tests.standin import standin_images as images  # noqa: E402
from tests.standin import standin_pages as pages  # noqa: E402
from tests.standin.standin import StandIn, generate_account  # noqa: E402
from whole_program import (GNU_TIME, add_spent_argument, log, moved_aside, run_measured,  # noqa: E402
                           spent_folder)

PICTURES = 40          # distinct picture addresses on each page
REPEATED = 4           # of them named twice (10 %)
# What the stand-in's page names already: the cover (og:image), three pictures
# in its body, and the two commenters' avatars, which the saved page shows.
OWN_PICTURES = 6
COMMENTS = 2
SUBS = 7               # eight articles a message, so paging stays short
SMALLEST, LARGEST = 135000, 165000
# Filler the pictures' comment segments are cut from: bytes that do not compress,
# like a photograph's, made once.
FILLER = hashlib.shake_256(b"tolvane bench pictures").digest(LARGEST + 1000)


def large_jpeg(host, path):
    """A JPEG of SMALLEST..LARGEST bytes for one address: the stand-in's 8x8 grey
    picture with comment segments (COM) after its JFIF header, which decoders skip."""
    d = hashlib.sha256(("%s%s" % (host, path)).encode()).digest()
    small = images.jpeg(d[0])
    size = SMALLEST + int.from_bytes(d[1:4], "big") % (LARGEST - SMALLEST)
    header_end = 4 + struct.unpack(">H", small[4:6])[0]  # SOI, then APP0 (JFIF) with its length
    segments, left, at = [], size - len(small), int.from_bytes(d[4:6], "big") % 1000
    while left > 4:
        piece = min(left - 4, 65533)
        segments.append(b"\xff\xfe" + struct.pack(">H", piece + 2) + FILLER[at:at + piece])
        at += piece
        left -= piece + 4
    return small[:header_end] + b"".join(segments) + small[header_end:]


def serve_large_pictures():
    """Makes the stand-in's image hosts answer with large_jpeg: its pictures are a few
    dozen bytes, and it derives each from its address the same way, so the wrap keeps
    its Referer check and path faults and changes only the picture's bytes."""
    def picture(host, path):
        return "image/jpeg", large_jpeg(host, path)
    images.picture = picture


def placed_pictures(art):
    """The body's added pictures, as the platform writes them: PICTURES - OWN_PICTURES
    distinct addresses, the first REPEATED of them named again at the end."""
    own = PICTURES - OWN_PICTURES
    out = []
    for n in range(own):
        ident = hashlib.sha256(("%s-%d" % (art["sn"], n)).encode()).hexdigest()[:54]
        fmt, wx = ("jpg", "jpeg") if n % 3 else ("png", "png")
        out.append('<section style="text-align: center;"><span leaf=""><img class="rich_pages wxw-img" '
                   'data-ratio="0.75" data-s="300,640" data-src="https://mmbiz.qpic.cn/mmbiz_%s/%s/640?'
                   'wx_fmt=%s&amp;from=appmsg" data-type="%s" data-w="1080" style="width: 100%%;" />'
                   '</span></section>\n' % (fmt, ident, wx, wx))
    return "".join(out + out[:REPEATED])


def body_with_pictures():
    """Makes every article body the stand-in's own followed by placed_pictures."""
    own_body = pages.article_body_2025

    def body(acct, art, paragraphs):
        return own_body(acct, art, paragraphs) + placed_pictures(art)
    pages.article_body_2025 = body


def settled_requests(srv, deadline_s=15):
    """The stand-in's log once every response has ended (a request is logged complete
    when its answer is sent, a moment after the client has it)."""
    deadline = time.monotonic() + deadline_s
    while srv.in_flight() and time.monotonic() < deadline:
        time.sleep(0.05)
    return srv.requests()


def most_at_once(requests):
    """The most requests in flight at one moment."""
    edges = sorted([(r["t_start"], 1) for r in requests] + [(r["t_end"], -1) for r in requests])
    most = now = 0
    for _, step in edges:
        now += step
        most = max(most, now)
    return most


def image_summary(requests):
    """What the log says of the image requests: the picture phase and how they spread."""
    shots = [r for r in requests if r["kind"] == "image"]
    if not shots:
        return None
    per_article = defaultdict(list)
    for r in shots:
        referer = next((v for k, v in r["headers"] if k.lower() == "referer"), "")
        per_article[referer].append((r["host"], r["target"]))
    distinct = [len(set(a)) for a in per_article.values()]
    repeats = max(max(Counter(a).values()) for a in per_article.values())
    return {"phase_s": max(r["t_end"] for r in shots) - min(r["t_start"] for r in shots),
            "image_requests": len(shots),
            "distinct": sum(distinct),
            "articles": len(per_article),
            "distinct_per_article": [min(distinct), max(distinct)],
            "most_per_address": repeats,
            "not_ok": sum(1 for r in shots if r["status"] != 200 or r["fault"]),
            "with_cookie": sum(1 for r in shots if any(k.lower() == "cookie" for k, _ in r["headers"])),
            "bytes": sum(r["bytes_sent"] for r in shots),
            "most_at_once": most_at_once(shots),
            "tls_connections": len({r["conn_id"] for r in shots if r["tls"]})}


def saved_files(folder):
    """(pages, pictures) under folder: .html files, and files in their _files folders."""
    html = pictures = 0
    for where, _, files in os.walk(folder):
        if os.path.basename(where).endswith("_files"):
            pictures += len(files)
        else:
            html += sum(1 for n in files if n.endswith(".html"))
    return html, pictures


def run_pages_only(tolvane, srv, threads, work, spent, articles):
    """The same save without -i: the CPU of the pages, comments and record alone, so that what
    -i adds is the pictures' own cost."""
    out_dir = os.path.join(work, "pages")
    argv = [tolvane, "-D", "-O", "-t", str(threads), "-p", out_dir, srv.links()["history"]]
    output = os.path.join(work, "tolvane-pages-output.txt")
    wall, cpu, rss, code = run_measured(argv, {**os.environ, **srv.env()}, output)
    html, pictures = saved_files(out_dir)
    moved_aside(out_dir, spent)
    if code != 0 or html != articles or pictures != 0:
        raise RuntimeError("Tolvane without -i saved %d of %d articles and %d pictures (exit %d): see %s"
                           % (html, articles, pictures, code, output))
    return cpu


def run_tolvane(tolvane, srv, threads, work, spent, articles):
    out_dir = os.path.join(work, "saved")
    srv.clear_requests()
    argv = [tolvane, "-i", "-D", "-O", "-t", str(threads), "-p", out_dir, srv.links()["history"]]
    output = os.path.join(work, "tolvane-output.txt")
    wall, cpu, rss, code = run_measured(argv, {**os.environ, **srv.env()}, output)
    requests = settled_requests(srv)
    html, pictures = saved_files(out_dir)
    moved_aside(out_dir, spent)
    summary = image_summary(requests)
    if code != 0 or html != articles or summary is None or pictures != summary["distinct"]:
        raise RuntimeError("Tolvane saved %d of %d articles and %d pictures (exit %d): see %s"
                           % (html, articles, pictures, code, output))
    summary.update({"wall_s": wall, "cpu_s": cpu, "maxrss_mb": rss, "saved_pictures": pictures})
    return summary, requests


def run_curl(srv, made, threads, work, spent):
    """curl fetching the distinct picture addresses Tolvane fetched, in its order, into files."""
    out_dir = os.path.join(work, "curl")
    os.makedirs(out_dir, exist_ok=True)
    config = os.path.join(work, "curl.cfg")
    seen = set()
    with open(config, "w", encoding="utf-8") as f:
        for r in sorted((r for r in made if r["kind"] == "image"), key=lambda r: r["t_start"]):
            url = "%s://%s%s" % ("https" if r["tls"] else "http", r["host"], r["target"])
            if url not in seen:
                seen.add(url)
                f.write('url = "%s"\noutput = "%s/%d"\n' % (url, out_dir, len(seen)))
    argv = ["curl", "--silent", "--show-error", "--fail", "--parallel", "--parallel-max", str(threads),
            "--proxy", "http://127.0.0.1:%d" % srv.port, "--cacert", srv.ca_file, "--config", config]
    srv.clear_requests()
    wall, cpu, rss, code = run_measured(argv, dict(os.environ), os.path.join(work, "curl-output.txt"))
    summary = image_summary(settled_requests(srv))
    fetched = len(os.listdir(out_dir))
    moved_aside(out_dir, spent)
    if code != 0 or fetched != len(seen) or summary is None:
        raise RuntimeError("curl fetched %d of %d pictures (exit %d)" % (fetched, len(seen), code))
    summary.update({"wall_s": wall, "cpu_s": cpu, "maxrss_mb": rss})
    return summary


def median_of(runs, key):
    return statistics.median(run[key] for run in runs)


def run_case(tolvane, articles, threads, reps, keep_dir, spent, small):
    work = tempfile.mkdtemp(prefix="tolvane-bench-pictures-", dir=keep_dir)
    acct = generate_account(articles, subs_per_message=SUBS, comments_per_article=COMMENTS)
    srv = StandIn(account=acct, state_dir=os.path.join(work, "standin"))
    tolvane_runs, curl_runs = [], []
    try:
        srv.start()
        for rep in range(reps):
            log("  pictures, %d articles, run %d/%d: Tolvane" % (articles, rep + 1, reps))
            result, made = run_tolvane(tolvane, srv, threads, work, spent, articles)
            if small:
                log("  pictures, %d articles, run %d/%d: Tolvane without -i" % (articles, rep + 1, reps))
                result["pages_cpu_s"] = run_pages_only(tolvane, srv, threads, work, spent, articles)
            tolvane_runs.append(result)
            log("  pictures, %d articles, run %d/%d: curl" % (articles, rep + 1, reps))
            curl_runs.append(run_curl(srv, made, threads, work, spent))
    finally:
        srv.stop()
        shutil.rmtree(work, ignore_errors=True)
    result = {"articles": articles, "pictures_per_article": PICTURES, "repeated_per_article": REPEATED,
              "threads": threads, "reps": reps, "small": small}
    for name, runs in (("tolvane", tolvane_runs), ("curl", curl_runs)):
        result[name] = {key: median_of(runs, key) for key in runs[0] if not isinstance(runs[0][key], list)}
        result[name]["runs"] = runs
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tolvane", required=True, help="the Tolvane binary to measure")
    ap.add_argument("--articles", type=int, action="append", required=True,
                    help="articles in the account; may be given several times")
    ap.add_argument("--threads", type=int, default=10)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--work-dir", default=None, help="where outputs go while a run lasts (default: system temp)")
    ap.add_argument("--small", action="store_true", help="the stand-in's own pictures of a few dozen bytes")
    add_spent_argument(ap)
    args = ap.parse_args()
    if shutil.which("curl") is None or not os.access(GNU_TIME, os.X_OK):
        sys.exit("curl and GNU time (/usr/bin/time) are needed")
    if not args.small:
        serve_large_pictures()
    body_with_pictures()
    with spent_folder(args.spent_dir, args.work_dir) as spent:
        for articles in args.articles:
            print(json.dumps(run_case(os.path.abspath(args.tolvane), articles, args.threads, args.reps,
                                      args.work_dir, spent, args.small)), flush=True)


if __name__ == "__main__":
    main()
