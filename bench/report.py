#!/usr/bin/env python3
"""Prints the benchmark table from page_bench's JSON, whole_program.py's JSON lines, the JSON of
big_comment.py and update_mode.py, and pictures.py's and big_folder.py's JSON lines.

    report.py --micro page_bench.json --whole whole_program.jsonl [--comment big_comment.json]
              [--update update_mode.json] [--pictures pictures.jsonl] [--ways fetch_ways.jsonl]
              [--index index_search.jsonl] [--folder big_folder.jsonl] [--threads 10]

Each row: what was measured, the median, details, the target and whether it holds.
Exits 0 whatever the verdicts: the table is for reading, not a gate.
"""

import argparse
import json
import os
import re
import statistics

PAGE_BYTES = 2500000
BASE_MB = 40  # peak memory allowed before the per-download share


def micro_rows(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    medians = {}
    reps = 1
    for b in doc["benchmarks"]:
        reps = max(reps, b.get("repetitions", 1))
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        medians.setdefault(name, []).append(b["cpu_time"] * scale)
    ms = {name: statistics.median(values) for name, values in medians.items()}
    # Every page benchmark's bytes are the page; MB/s from the CPU time.
    copy = ms["BM_Memcpy/0"]

    def mbps(name, size=PAGE_BYTES):
        return size / 1e6 / (ms[name] / 1e3)

    rows = []
    rows.append(("memcpy of the 2.5 MB page", "%.2f ms" % copy, "%.0f MB/s" % mbps("BM_Memcpy/0"), "", ""))
    rewrite = ms["BM_RewritePage/0"]
    rows.append(("RewritePage, the eight rewrites", "%.2f ms" % rewrite,
                 "%.0f MB/s, %.1f x memcpy" % (mbps("BM_RewritePage/0"), rewrite / copy),
                 ">= 500 MB/s", "yes" if mbps("BM_RewritePage/0") >= 500 else "NO"))
    for size, arg in ((500000, "500000"), (10000000, "10000000")):
        name = "BM_RewritePage/" + arg
        if name in ms:
            rows.append(("  RewritePage, %.1f MB page" % (size / 1e6), "%.2f ms" % ms[name],
                         "%.0f MB/s, %.1f x memcpy" % (mbps(name, size), ms[name] / ms["BM_Memcpy/" + arg]), "", ""))
    arriving = ms["BM_ArrivingPage/0"]
    rows.append(("the page as it arrives (16 KB pieces): rewrites,", "%.2f ms" % arriving,
                 "%.0f MB/s, %.1f x memcpy" % (mbps("BM_ArrivingPage/0"), arriving / copy), ">= 500 MB/s",
                 "yes" if mbps("BM_ArrivingPage/0") >= 500 else "NO"))
    rows.append(("  paid notice, comment id, comments' place", "", "", "", ""))
    if "BM_ArrivingTodaysPage/0" in ms:
        today = ms["BM_ArrivingTodaysPage/0"]
        rows.append(("the same, a page in today's form (2.5 MB)", "%.2f ms" % today,
                     "%.0f MB/s, %.1f x memcpy; without the older markers"
                     % (mbps("BM_ArrivingTodaysPage/0"), today / copy), ">= 500 MB/s",
                     "yes" if mbps("BM_ArrivingTodaysPage/0") >= 500 else "NO"))
    for size, arg in ((500000, "500000"), (10000000, "10000000")):
        name = "BM_ArrivingPage/" + arg
        if name in ms:
            rows.append(("  the page as it arrives, %.1f MB page" % (size / 1e6), "%.2f ms" % ms[name],
                         "%.0f MB/s, %.1f x memcpy" % (mbps(name, size), ms[name] / ms["BM_Memcpy/" + arg]), "", ""))
    rows.append(("article-address reading (address reader)", "%.1f us" % (ms["BM_ArticleUrlSearch"] * 1e3), "", "", ""))
    rows.append(("title + date searches (RE2, one article)", "%.3f ms" % ms["BM_TitleDateSearch/0"], "", "", ""))
    rows.append(("ReadArticlePage (single-article mode)", "%.3f ms" % ms["BM_ReadArticlePage/0"], "", "", ""))
    rows.append(("CommentsHtml, 100 comments with replies", "%.3f ms" % ms["BM_CommentsHtml"], "", "", ""))
    together = ms["BM_AllTogether/0"]
    rows.append(("all together, one 2.5 MB article", "%.2f ms" % together,
                 "%.0f MB/s, %.1f x memcpy" % (mbps("BM_AllTogether/0"), together / copy),
                 "< 10 ms", "yes" if together < 10 else "NO"))
    for size, arg in ((500000, "500000"), (10000000, "10000000")):
        name = "BM_AllTogether/" + arg
        if name in ms:
            rows.append(("  all together, %.1f MB page" % (size / 1e6), "%.2f ms" % ms[name],
                         "%.0f MB/s" % mbps(name, size), "", ""))
    if "BM_AllTogetherToday/0" in ms:
        today = ms["BM_AllTogetherToday/0"]
        rows.append(("  all together, a page in today's form (2.5 MB)", "%.2f ms" % today,
                     "%.0f MB/s" % mbps("BM_AllTogetherToday/0"), "< 10 ms", "yes" if today < 10 else "NO"))
    # The -f readers on hostile sources: time per byte at 4 MB against 256 KB.
    kinds = ("<a tags never closed", "Atom <link tags never closed", "JSON nested all the way",
             "JSON of empty objects", "a link escaped &amp;amp;... over and over")
    small, large = 256 * 1024, 4 * 1024 * 1024
    # Their names carry the run's own minimum time ("…/min_time:0.050").
    hostile = {re.sub(r"/min_time:[^/]*", "", name): value for name, value in ms.items()
               if name.startswith("BM_HostileSource/")}
    for kind, words in enumerate(kinds):
        at_small, at_large = "BM_HostileSource/%d/%d" % (kind, small), "BM_HostileSource/%d/%d" % (kind, large)
        if at_small not in hostile or at_large not in hostile:
            continue
        per_small, per_large = hostile[at_small] * 1e6 / small, hostile[at_large] * 1e6 / large
        ratio = per_large / per_small if per_small > 0 else float("inf")
        rows.append(("-f source, %s: ns per byte at 0.25 / 4 MB" % words, "%.1f / %.1f ns" % (per_small, per_large),
                     "%.2f x per byte at 16 x the size" % ratio, "flat: < 2 x", "yes" if ratio < 2 else "NO"))
    return rows, reps


def whole_rows(path, threads):
    rows = []
    cases = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                cases.append(json.loads(line))
    for case in cases:
        t, floor, floor_c = case["tolvane"], case["curl_pages"], case["curl_pages_comments"]
        size_mb = case["page_bytes"] / 1e6
        label = "%d x %.1f MB%s" % (case["articles"], size_mb, " gzip" if case.get("gzip") else "")
        ratio = t["phase_s"] / floor["phase_s"]
        ratio_c = t["phase_s"] / floor_c["phase_s"]
        rows.append((label + ": download phase", "%.2f s" % t["phase_s"],
                     "curl pages %.2f s (x%.2f); pages+comments %.2f s (x%.2f)"
                     % (floor["phase_s"], ratio, floor_c["phase_s"], ratio_c),
                     "<= x1.10 pages", "yes" if ratio <= 1.10 else "NO"))
        # The program also asks for every article's comments, which the pages
        # alone leave out: the floor making the same requests, judged apart.
        rows.append(("", "", "", "<= x1.10 same requests", "yes" if ratio_c <= 1.10 else "NO"))
        rows.append((label + ": CPU (user+sys)", "%.2f s" % t["cpu_s"],
                     "curl pages %.2f s, pages+comments %.2f s; %.1f ms per article"
                     % (floor["cpu_s"], floor_c["cpu_s"], t["cpu_s"] / case["articles"] * 1e3), "", ""))
        # Per article against curl making the same requests at the same concurrency;
        # each run against the curl run right after it, so both saw the same load.
        cpu_ratio = statistics.median(a["cpu_s"] / b["cpu_s"] for a, b in zip(t["runs"], floor_c["runs"]))
        # What every article costs whatever its size (two fsyncs, the rename,
        # the record) weighs more beside a small page.
        cpu_target = 1.30 if case["page_bytes"] <= 500000 else 1.00
        rows.append((label + ": CPU per article / curl's", "x%.2f" % cpu_ratio,
                     "%.1f ms against %.1f ms per article (curl, same requests)"
                     % (t["cpu_s"] / case["articles"] * 1e3, floor_c["cpu_s"] / case["articles"] * 1e3),
                     "<= x%.2f" % cpu_target, "yes" if cpu_ratio <= cpu_target else "NO"))
        if "minor_faults" in t:
            n = case["articles"]
            rows.append((label + ": faults, context switches per article",
                         "%.0f, %.1f" % (t["minor_faults"] / n,
                                         (t["voluntary_switches"] + t["involuntary_switches"]) / n),
                         "curl (same requests) %.0f, %.1f; switches waited %.1f, preempted %.1f (curl %.1f, %.1f)"
                         % (floor_c["minor_faults"] / n,
                            (floor_c["voluntary_switches"] + floor_c["involuntary_switches"]) / n,
                            t["voluntary_switches"] / n, t["involuntary_switches"] / n,
                            floor_c["voluntary_switches"] / n, floor_c["involuntary_switches"] / n), "", ""))
        limit = BASE_MB + threads * 4 * size_mb
        rows.append((label + ": peak resident memory", "%.0f MB" % t["maxrss_mb"],
                     "curl %.0f MB" % floor["maxrss_mb"], "< %.0f MB" % limit,
                     "yes" if t["maxrss_mb"] < limit else "NO"))
        rows.append((label + ": TLS connections", "%d" % t["tls_connections"],
                     "for %d requests (curl: %d)" % (t["requests"], floor_c["tls_connections"]),
                     "<= requests/10", "yes" if t["tls_connections"] * 10 <= t["requests"] else "NO"))
    # Memory must not grow with the number of articles: the last step (the
    # most articles) may add little beside the one before it.
    plain = [case for case in cases if not case.get("gzip")]
    # The download phase against curl making the same requests, by page size
    # (the row issue 22 asks for).
    # One case per size, of the article count most sizes share, so the
    # ratios compare like with like.
    sizes_by_count = {}
    for case in plain:
        sizes_by_count.setdefault(case["articles"], set()).add(case["page_bytes"])
    common = max(sizes_by_count, key=lambda n: (len(sizes_by_count[n]), n)) if sizes_by_count else 0
    by_bytes = {}
    for case in sorted(plain, key=lambda c: c["articles"] != common):
        by_bytes.setdefault(case["page_bytes"], case)
    if len(by_bytes) > 1:
        ratios = [(size, c["tolvane"]["phase_s"] / c["curl_pages_comments"]["phase_s"])
                  for size, c in sorted(by_bytes.items())]
        rows.append(("download phase / curl's, by page size (%s MB)" % " / ".join("%.1f" % (s / 1e6) for s, _ in ratios),
                     " / ".join("x%.2f" % r for _, r in ratios),
                     "same requests; %s articles" % " / ".join(str(c["articles"]) for _, c in sorted(by_bytes.items())),
                     "<= x1.10 each", "yes" if all(r <= 1.10 for _, r in ratios) else "NO"))
    by_size = {}
    for case in plain:
        by_size.setdefault(case["page_bytes"], []).append(case)
    for size, group in sorted(by_size.items()):
        if len(group) > 2 or (len(group) == 2 and group[0]["articles"] != group[1]["articles"]):
            group.sort(key=lambda c: c["articles"])
            before, last = group[-2], group[-1]
            growth = last["tolvane"]["maxrss_mb"] - before["tolvane"]["maxrss_mb"]
            rows.append(("peak memory by articles (%s) of %.1f MB" % (
                " / ".join(str(c["articles"]) for c in group), size / 1e6),
                " / ".join("%.0f" % c["tolvane"]["maxrss_mb"] for c in group) + " MB",
                "%+.0f MB from %d to %d articles" % (growth, before["articles"], last["articles"]),
                "flat: < +10 MB", "yes" if growth < 10 else "NO"))
    # Time linear in bytes: per article, download phase = fixed part + cost per MB.
    by_count = {}
    for case in plain:
        by_count.setdefault(case["articles"], []).append(case)
    for count, group in sorted(by_count.items()):
        if len({c["page_bytes"] for c in group}) > 2:
            group.sort(key=lambda c: c["page_bytes"])

            def fit(key):
                xs = [c["page_bytes"] / 1e6 for c in group]
                ys = [c[key]["phase_s"] / c["articles"] * 1e3 for c in group]
                mx, my = statistics.mean(xs), statistics.mean(ys)
                slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
                base = my - slope * mx
                total = sum((y - my) ** 2 for y in ys)
                r2 = 1 - sum((y - base - slope * x) ** 2 for x, y in zip(xs, ys)) / total if total else 1.0
                return base, slope, r2

            base, slope, r2 = fit("tolvane")
            cbase, cslope, _ = fit("curl_pages")
            rows.append(("download per article, %d articles of %s MB" % (
                count, " / ".join("%.1f" % (c["page_bytes"] / 1e6) for c in group)),
                "%.2f ms + %.2f ms/MB" % (base, slope),
                "fit r2 %.3f (%s s); curl pages %.2f ms + %.2f ms/MB" % (
                    r2, " / ".join("%.2f" % c["tolvane"]["phase_s"] for c in group), cbase, cslope),
                "linear: r2 > 0.99", "yes" if r2 > 0.99 else "NO"))
    reps = cases[0]["reps"] if cases else 0
    return rows, reps


def comment_rows(path):
    """One row per form of the oversized comment response (big_comment.py)."""
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    size_mb = doc["response_bytes"] / 1e6
    limit = 2 * size_mb
    forms = {"announced": "length announced", "chunked": "chunked, no length"}
    rows = []
    for run in doc["runs"]:
        if run["refused_at"]:
            how = "refused at the %s limit" % run["refused_at"].replace("MB", " MB")
            how += " at once" if run["form"] == "announced" else " after reading that much"
        elif run.get("comments_failed"):
            how = "comments failed for another reason"
        else:
            how = "read whole, comments saved"
        saved = "page saved" if run["saved"] == 1 and run["exit"] == 0 else "page NOT saved (exit %d)" % run["exit"]
        rows.append(("one %.0f MB comment response (%s): peak memory" % (size_mb, forms.get(run["form"], run["form"])),
                     "%.0f MB" % run["maxrss_mb"],
                     "%s; %s; %d comments; CPU %.2f s" % (how, saved, doc["comments"], run["cpu_s"]),
                     "<= 2 x %.0f MB" % size_mb, "yes" if run["maxrss_mb"] <= limit else "NO"))
    return rows


def update_rows(path):
    """Reruns on a saved account, with -u and without (update_mode.py)."""
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    n, pages = doc["articles"], doc["list_pages"]
    u, again, first = doc["update"], doc["again"], doc["first"]
    label = "rerun -u, %d articles saved" % n
    rows = [
        (label + ": list requests", "%d" % u["list_requests"], "of %d list pages" % pages,
         "1", "yes" if u["list_requests"] == 1 else "NO"),
        (label + ": article requests", "%d" % u["article_requests"],
         "comment requests %d" % u["comment_requests"], "0", "yes" if u["article_requests"] == 0 else "NO"),
        (label + ": wall time", "%.2f s" % u["wall_s"],
         "CPU %.2f s, peak memory %.0f MB" % (u["cpu_s"], u["maxrss_mb"]), "< 5 s",
         "yes" if u["wall_s"] < 5 else "NO"),
        ("rerun without -u: list requests", "%d" % again["list_requests"],
         "article requests %d" % again["article_requests"], "all %d pages" % pages,
         "yes" if again["list_requests"] == pages else "NO"),
        ("rerun without -u: wall time", "%.1f s" % again["wall_s"],
         "the first run, saving all: %.1f s (paging 2 s a page)" % first["wall_s"], "", ""),
    ]
    return rows


def picture_rows(path):
    """Saving with -i beside curl fetching the same pictures (pictures.py), and the peak
    memory of a smaller account beside it."""
    cases = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                cases.append(json.loads(line))
    rows = []
    for case in cases:
        t, c = case["tolvane"], case["curl"]
        label = "-i, %d articles x %d %spictures" % (case["articles"], case["pictures_per_article"],
                                                    "small " if case.get("small") else "")
        if case.get("small"):
            # Tiny pictures: what each costs beside its bytes. What -i adds to the same save
            # without it is the pictures' cost; the whole run's CPU over the pictures holds the
            # pages and comments too.
            curl_per = c["cpu_s"] / c["distinct"] * 1e3
            whole = t["cpu_s"] / t["distinct"] * 1e3
            if "pages_cpu_s" in t:
                per = (t["cpu_s"] - t["pages_cpu_s"]) / t["distinct"] * 1e3
                detail = "whole run %.3f ms a picture (x%.2f), without -i %.2f s; " % (
                    whole, whole / curl_per, t["pages_cpu_s"])
            else:
                per, detail = whole, ""
            rows.append((label + ": CPU per picture", "%.3f ms" % per,
                         "curl %.3f ms (x%.2f); %sconnections %d (curl %d), most in flight %d (curl %d)"
                         % (curl_per, per / curl_per, detail, t["tls_connections"], c["tls_connections"],
                            t["most_at_once"], c["most_at_once"]),
                         "<= x2 curl", "yes" if per <= 2 * curl_per else "NO"))
            continue
        ratio = t["phase_s"] / c["phase_s"]
        rows.append((label + ": picture phase", "%.2f s" % t["phase_s"],
                     "curl %.2f s (x%.2f), %d at a time; %d pictures, %.0f MB"
                     % (c["phase_s"], ratio, case["threads"], t["distinct"], t["bytes"] / 1e6),
                     "<= x1.20 curl", "yes" if ratio <= 1.20 else "NO"))
        runs = t["runs"]
        once = all(r["image_requests"] == r["distinct"] and r["most_per_address"] == 1 and r["with_cookie"] == 0
                   and r["not_ok"] == 0 and r["distinct_per_article"] == [case["pictures_per_article"]] * 2
                   and r["articles"] == case["articles"] for r in runs)
        worst = max(runs, key=lambda r: r["image_requests"] - r["distinct"])
        low, high = worst["distinct_per_article"]
        rows.append((label + ": requests per picture", "%d for %d" % (worst["image_requests"], worst["distinct"]),
                     "%s distinct per article (%d named twice); at most %d per address; %d with a cookie"
                     % (str(low) if low == high else "%d to %d" % (low, high), case["repeated_per_article"],
                        worst["most_per_address"], worst["with_cookie"]),
                     "1 each, no cookie", "yes" if once else "NO"))
        rows.append((label + ": CPU (user+sys)", "%.2f s" % t["cpu_s"],
                     "curl %.2f s; %.1f ms per article" % (c["cpu_s"], t["cpu_s"] / case["articles"] * 1e3), "", ""))
        rows.append((label + ": peak resident memory", "%.0f MB" % t["maxrss_mb"],
                     "curl %.0f MB; one article's pictures %.1f MB" % (c["maxrss_mb"], t["bytes"] / case["articles"] / 1e6),
                     "", ""))
        rows.append((label + ": pictures' connections", "%d" % t["tls_connections"],
                     "curl %d; most in flight at once %d (curl %d)"
                     % (c["tls_connections"], t["most_at_once"], c["most_at_once"]), "", ""))
    cases = [case for case in cases if not case.get("small")]
    if len(cases) > 1:
        cases.sort(key=lambda case: case["articles"])
        before, last = cases[-2], cases[-1]
        growth = last["tolvane"]["maxrss_mb"] - before["tolvane"]["maxrss_mb"]
        rows.append(("-i, peak memory by articles (%s)" % " / ".join(str(c["articles"]) for c in cases),
                     " / ".join("%.0f" % c["tolvane"]["maxrss_mb"] for c in cases) + " MB",
                     "%+.0f MB from %d to %d articles" % (growth, before["articles"], last["articles"]),
                     "flat: < +10 MB", "yes" if growth < 10 else "NO"))
    return rows


def folder_rows(path):
    """N articles of 20 KB into one folder via -f, first run and empty rerun (big_folder.py)."""
    with open(path, encoding="utf-8") as f:
        cases = sorted((json.loads(line) for line in f if line.strip()), key=lambda case: case["articles"])
    rows = []
    for case in cases:
        first, rerun = case["first"], case["rerun"]
        label = "one folder, %d articles of %d KB (-f)" % (case["articles"], case["page_bytes"] // 1000)
        rows.append((label + ": first run", "%.2f ms CPU" % first["cpu_per_article_ms"],
                     "per article; CPU %.2f s, wall %.2f s, peak memory %.1f MB"
                     % (first["cpu_s"], first["wall_s"], first["maxrss_mb"]), "", ""))
        rows.append((label + ": empty rerun", "%.1f MB" % rerun["maxrss_mb"],
                     "peak memory; CPU %.2f s, wall %.2f s" % (rerun["cpu_s"], rerun["wall_s"]),
                     "<= first run's", "yes" if rerun["maxrss_mb"] <= first["maxrss_mb"] else "NO"))
    if len(cases) > 1:
        small, large = cases[0], cases[-1]
        growth = large["first"]["cpu_per_article_ms"] / small["first"]["cpu_per_article_ms"]
        rows.append(("one folder, CPU per article %d / %d" % (large["articles"], small["articles"]),
                     "x%.2f" % growth, "%.2f against %.2f ms" % (large["first"]["cpu_per_article_ms"],
                                                                small["first"]["cpu_per_article_ms"]),
                     "<= x1.20", "yes" if growth <= 1.20 else "NO"))
        memory = large["first"]["maxrss_mb"] / small["first"]["maxrss_mb"]
        rows.append(("one folder, peak memory %d / %d" % (large["articles"], small["articles"]),
                     "x%.2f" % memory, "%.1f against %.1f MB" % (large["first"]["maxrss_mb"],
                                                                small["first"]["maxrss_mb"]),
                     "<= x1.30", "yes" if memory <= 1.30 else "NO"))
    return rows


def ways_rows(path):
    """The page fetches two ways at the same concurrency (fetch_ways.py): a pool of easy handles,
    as the program's workers, against one multi loop and two loops sharing the transfers."""
    rows = []
    with open(path, encoding="utf-8") as f:
        cases = [json.loads(line) for line in f if line.strip()]
    for case in cases:
        n = case["articles"]
        pool, curl = case["pool"], case["curl"]
        label = "page fetches, %d x %.1f MB, %d at once" % (n, case["page_bytes"] / 1e6, case["at_once"])
        loops = [(name, case[key]) for name, key in (("one multi loop", "loop"), ("two multi loops", "loops2"))
                 if key in case]
        for name, way in [("pool of easy handles", pool)] + loops:
            rows.append(("%s: %s" % (label, name), "%.2f ms CPU" % (way["cpu_s"] / n * 1e3),
                         "per article; wall %.2f s, switches waited %.1f, preempted %.1f per article"
                         % (way["wall_s"], way["voluntary_switches"] / n, way["involuntary_switches"] / n), "", ""))
        for name, way in loops:
            rows.append(("%s: %s / pool" % (label, name), "CPU x%.2f, wall x%.2f"
                         % (way["cpu_s"] / pool["cpu_s"], way["wall_s"] / pool["wall_s"]),
                         "curl pages: %.2f ms CPU, wall %.2f s" % (curl["cpu_s"] / n * 1e3, curl["wall_s"]), "", ""))
    return rows


def index_rows(path):
    """The folder's index page in headless Chromium (index_search.py): loading, and one search
    pass per key, at each number of articles."""
    with open(path, encoding="utf-8") as f:
        cases = sorted((json.loads(line) for line in f if line.strip()), key=lambda case: case["articles"])
    rows = []
    for case in cases:
        label = "index page, %d articles" % case["articles"]
        big = case["articles"] >= 10000
        rows.append((label + ": loading", "%.0f ms" % case["load_ms"],
                     "%.1f MB page, written in %.0f ms" % (case["page_bytes"] / 1e6, case["write_ms"]),
                     "<= 1500 ms" if big else "", ("yes" if case["load_ms"] <= 1500 else "NO") if big else ""))
        rows.append((label + ": one search pass", "%.1f ms" % case["pass_ms_max"],
                     "slowest of %d keys (median of runs); a key's median %.1f ms"
                     % (len(case["keys"]), case["pass_ms_median"]),
                     "<= 50 ms" if big else "", ("yes" if case["pass_ms_max"] <= 50 else "NO") if big else ""))
        if "refresh_ms" in case:
            rows.append((label + ": made at a run's end", "%.0f ms" % case["refresh_ms"],
                         "peak memory of the process %.0f MB (RefreshIndex, the record read as it goes)"
                         % case["refresh_maxrss_mb"], "", ""))
            rows.append((label + ": made again, nothing changed", "%.0f ms" % case["again_ms"],
                         "peak memory %.0f MB; both files %s" % (case["again_maxrss_mb"],
                                                              "untouched" if case["again_untouched"] else "REWRITTEN"),
                         "untouched", "yes" if case["again_untouched"] else "NO"))
    if len(cases) > 1 and all("refresh_maxrss_mb" in case for case in cases):
        low, high = cases[0], cases[-1]
        rows.append(("index at a run's end, peak memory by articles (%d / %d)" % (low["articles"], high["articles"]),
                     "%.0f / %.0f MB" % (low["refresh_maxrss_mb"], high["refresh_maxrss_mb"]),
                     "x%.2f for x%d articles; written as made, its rows (with their texts) still held"
                     % (high["refresh_maxrss_mb"] / low["refresh_maxrss_mb"], high["articles"] // low["articles"]),
                     "", ""))
    return rows


def print_table(title, rows):
    header = ("measured", "median", "details", "target", "holds")
    widths = [max(len(str(r[i])) for r in rows + [header] if r is not None) for i in range(5)]
    line = "+" + "+".join("-" * (w + 2) for w in widths) + "+"
    print(title)
    print(line)
    print("| " + " | ".join(str(h).ljust(w) for h, w in zip(header, widths)) + " |")
    print(line)
    for r in rows:
        if r is None:
            print(line)
            continue
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")
    print(line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--micro", required=True)
    ap.add_argument("--whole")
    ap.add_argument("--comment", help="big_comment.py's JSON")
    ap.add_argument("--update", help="update_mode.py's JSON")
    ap.add_argument("--pictures", help="pictures.py's JSON lines")
    ap.add_argument("--ways", help="fetch_ways.py's JSON lines")
    ap.add_argument("--index", help="index_search.py's JSON lines")
    ap.add_argument("--folder", help="big_folder.py's JSON lines")
    ap.add_argument("--threads", type=int, default=10)
    args = ap.parse_args()
    rows, micro_reps = micro_rows(args.micro)
    whole_reps = 0
    if args.whole and os.path.exists(args.whole):
        more, whole_reps = whole_rows(args.whole, args.threads)
        if more:
            rows = rows + [None] + more
    for path, make in ((args.ways, ways_rows), (args.comment, comment_rows), (args.update, update_rows),
                       (args.pictures, picture_rows), (args.index, index_rows), (args.folder, folder_rows)):
        if path and os.path.exists(path) and os.path.getsize(path) > 0:
            rows = rows + [None] + make(path)
    picture_reps = 0
    if args.pictures and os.path.exists(args.pictures) and os.path.getsize(args.pictures) > 0:
        with open(args.pictures, encoding="utf-8") as f:
            picture_reps = json.loads(f.readline())["reps"]
    load = os.getloadavg()
    title = ("Tolvane benchmarks: per-article work on one core (CPU time, median of %d runs); whole program "
             "with -t %d against the stand-in (median of %d runs; -i: median of %d; the comment response and the "
             "reruns: one run each). %d cores, load %.1f %.1f %.1f."
             % (micro_reps, args.threads, whole_reps, picture_reps, os.cpu_count(), *load))
    print_table(title, rows)


if __name__ == "__main__":
    main()
