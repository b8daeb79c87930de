#!/usr/bin/env python3
"""Peak memory of the program saving one article whose comment response is 200 MB.

The stand-in runs in this process, serving a one-article account whose comment response
holds enough elected comments (about 1 KB each, valid JSON) to reach --bytes. Tolvane saves
the article in single-article mode: its link carries the session, the page gives the token
and sets the cookies that the comment request needs. GNU time gives its peak resident memory.

Two forms of the same response: with its length announced (Content-Length), and sent in
chunks with no length, so the program learns it is too large only by reading it. The
program refuses comment responses past its limit (settings::kMostListBytes) and saves the
page without them; the line it prints says so, and the run records the reason it gives.
Prints one JSON object.
"""

import argparse
import json
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, ROOT)
sys.path.insert(0, HERE)

from tests.standin import standin_pages as pages  # noqa: E402
from tests.standin.standin import StandIn, generate_account  # noqa: E402
from whole_program import GNU_TIME, log, run_measured  # noqa: E402

# A reader's comment of about a hundred characters: with its fields, about 1 KB of JSON.
FILLER = "山谷里的雾气慢慢散开，溪水声一路相随。" * 5
REPLY = "谢谢你的留言，我们下周再去那条小路看看。"
REFUSED = re.compile("内容超过大小上限（([^）]*)）")
COMMENTS_FAILED = "精选留言获取失败"


def account_of_size(target_bytes):
    """A one-article account whose comment response is at least target_bytes; its size."""
    def build(count):
        acct = generate_account(1, subs_per_message=0, comments_per_article=count)
        art = acct["messages"][0]["articles"][0]
        for n, c in enumerate(art["comments"]):
            c["content"] += FILLER
            # One in three with the author's reply.
            c["reply_new"] = {"reply_list": [] if n % 3 else [{"nick_name": "", "content": REPLY}]}
        return acct

    # Measured on a small sample, then grown to the target in one step (ids grow longer
    # with the count, so it lands a little past the target).
    sample_count = 1000
    sample = build(sample_count)
    per_comment = _comment_bytes(sample) / sample_count
    count = int(target_bytes / per_comment) + 1
    acct = build(count)
    size = _comment_bytes(acct)
    while size < target_bytes:
        count += int((target_bytes - size) / per_comment) + 1
        acct = build(count)
        size = _comment_bytes(acct)
    return acct, count, size


def _comment_bytes(acct):
    # The stand-in's own renderer, so the size is that of the bytes it sends.
    msg = acct["messages"][0]
    return len(pages.comment_body(acct, msg, msg["articles"][0]))


def run_once(tolvane, srv, work, form):
    out_dir = os.path.join(work, "saved-" + form)
    srv.clear_faults()
    if form == "chunked":
        # No length, and every byte sent: only reading tells the response's size. The
        # stand-in closes instead of sending the last chunk, which only a response under
        # the program's limit would reach: it then fails as cut, and the row says so.
        srv.add_fault("comment", "cut_chunked", bytes=1 << 40)
    srv.clear_requests()
    argv = [tolvane, "-D", "-p", out_dir, srv.links()["article"]]
    output = os.path.join(work, "tolvane-%s.txt" % form)
    wall, cpu, rss, code = run_measured(argv, {**os.environ, **srv.env()}, output)
    with open(output, encoding="utf-8", errors="replace") as f:
        text = f.read()
    saved = sum(1 for _, _, files in os.walk(out_dir) for n in files if n.endswith(".html"))
    shutil.rmtree(out_dir, ignore_errors=True)
    comments = srv.requests(kind="comment")
    refused = REFUSED.search(text)
    return {"form": form, "wall_s": wall, "cpu_s": cpu, "maxrss_mb": rss, "exit": code, "saved": saved,
            "comment_requests": len(comments), "article_requests": len(srv.requests(kind="article")),
            "refused_at": refused.group(1) if refused else None, "comments_failed": COMMENTS_FAILED in text}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tolvane", required=True, help="the Tolvane binary to measure")
    ap.add_argument("--bytes", type=int, default=200 * 1000 * 1000, help="size of the comment response")
    ap.add_argument("--work-dir", default=None, help="where outputs go while a run lasts (default: system temp)")
    args = ap.parse_args()
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("GNU time (/usr/bin/time) is needed")
    log("  a comment response of %.0f MB: building it" % (args.bytes / 1e6))
    acct, count, size = account_of_size(args.bytes)
    work = tempfile.mkdtemp(prefix="tolvane-bench-comment-", dir=args.work_dir)
    srv = StandIn(account=acct, state_dir=os.path.join(work, "standin"))
    runs = []
    try:
        srv.start()
        for form in ("announced", "chunked"):
            log("  a comment response of %.0f MB, %s: Tolvane" % (size / 1e6, form))
            runs.append(run_once(os.path.abspath(args.tolvane), srv, work, form))
    finally:
        srv.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps({"response_bytes": size, "comments": count, "runs": runs}), flush=True)


if __name__ == "__main__":
    main()
