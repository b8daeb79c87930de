#!/bin/sh
# Builds the benchmarks (build-bench/, Release) and runs them, printing one table.
#
#   sh scripts/bench.sh           everything, about 15 minutes: the per-article micro-benchmarks,
#                                 then the whole program on 50, 200 and 800 articles of 2.5 MB
#                                 and on 200 articles of 0.5 and 10 MB, and 200 gzipped pages of
#                                 2.5 MB that compress like real HTML, each beside curl; one
#                                 article with a 200 MB comment response; reruns on a saved
#                                 account of 1,000 articles (saving it first pages for 200 s);
#                                 -i on 100 and 50 articles of 40 pictures, and on 50 of 40 small
#                                 pictures, beside curl; 1,000 and 10,000 articles of 20 KB saved
#                                 into one folder from a JSON export (-f), then rerun
#                                 the page fetches two ways (a pool of easy handles, one and two multi loops);
#                                 the folder's index page at 1,000 and 10,000 articles in headless Chromium
#   sh scripts/bench.sh --quick   the same on 50 articles (2.5 and 10 MB, and 2.5 MB gzipped) and 200 of
#                                 0.5 MB (50 would end in a fifth of a second, a quarter of it connecting), reruns
#                                 on 100 saved articles, -i run once per account, and the index page as in
#                                 the full run (seconds): a few minutes (CI)
#
# Raw results stay in build-bench/results/. See bench/README.md for what is measured.
set -eu
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: sh scripts/bench.sh [--quick]" >&2; exit 2 ;;
esac

sh scripts/setup.sh libbenchmark-dev curl time

# The machine is shared: build politely.
nice cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=ON \
  -DTOLVANE_CURL_PREFIX="$(sh scripts/deps/build-curl.sh --print-prefix)" >/dev/null
nice ninja -C build-bench >/dev/null

results=build-bench/results
rm -rf "$results"
mkdir -p "$results"

if [ "$quick" = 1 ]; then
  micro_reps=3; micro_time=0.2; whole_reps=3
  cases="200x500000 50x2500000 50x10000000 50x2500000gz"
  ways_case=50x2500000
  update_articles=100
  picture_reps=1
  folder_args=""
else
  micro_reps=5; micro_time=0.5; whole_reps=3
  cases="50x2500000 200x2500000 800x2500000 200x500000 200x10000000 200x2500000gz"
  ways_case=200x2500000
  update_articles=1000
  picture_reps=3
  folder_args="--articles 1000 --articles 10000"
fi

echo "micro-benchmarks ($micro_reps runs each)..." >&2
build-bench/bench/page_bench --benchmark_repetitions="$micro_reps" --benchmark_min_time="$micro_time" \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$results/page_bench.json"

# Outputs are moved aside and emptied after every run, into one folder deleted when every
# benchmark has run: files deleted shortly before a run make its own files dearer to create
# (bench/whole_program.py says why). The largest run writes 2 GB at once.
spent=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-bench-spent-XXXXXX")
trap 'rm -rf "$spent"' EXIT
free_kb=$(df -Pk "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $4 }')
case_args=""
for c in $cases; do
  size=${c#*x}
  bytes=$(( ${c%x*} * ${size%gz} ))
  if [ $(( bytes / 1024 + 1048576 )) -gt "$free_kb" ]; then
    echo "skipped $c: not enough free space in ${TMPDIR:-/tmp}" >&2
    continue
  fi
  case_args="$case_args --case $c"
done

: >"$results/whole_program.jsonl"
if [ -n "$case_args" ]; then
  echo "whole program ($whole_reps runs per case)..." >&2
  # shellcheck disable=SC2086
  python3 bench/whole_program.py --tolvane build-bench/Tolvane --threads 10 --reps "$whole_reps" $case_args \
    --spent-dir "$spent" >"$results/whole_program.jsonl"
fi

echo "page fetches two ways, a pool of easy handles, one and two multi loops ($whole_reps runs)..." >&2
python3 bench/fetch_ways.py --tolvane build-bench/Tolvane --fetch-ways build-bench/bench/fetch_ways \
  --threads 10 --reps "$whole_reps" --case "$ways_case" --spent-dir "$spent" >"$results/fetch_ways.jsonl"

echo "one article with a 200 MB comment response..." >&2
python3 bench/big_comment.py --tolvane build-bench/Tolvane --bytes 200000000 >"$results/big_comment.json"

echo "reruns on $update_articles saved articles, with -u and without..." >&2
python3 bench/update_mode.py --tolvane build-bench/Tolvane --articles "$update_articles" --threads 10 \
  >"$results/update_mode.json"

# The pictures' runs go to a file system of their own when this machine lets us make one (root
# and a loop device): ext4 with its journal, as a reader's disk has, on which no files were
# deleted shortly before. This machine's own ext4 runs without its journal, and there making a
# file passes over every inode deleted in the last minutes: thousands of small pictures then
# cost several times their own CPU (bench/README.md). Prints the folder to pass as --work-dir
# (an image mounted at "<image>.mnt"), or nothing, and says which on stderr.
fresh_folder() {
  if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null 2>&1; then
    image=$(mktemp "${TMPDIR:-/tmp}/tolvane-bench-fs-XXXXXX")
    if truncate -s "$1" "$image" && mkfs.ext4 -q -F "$image" >/dev/null 2>&1 && mkdir -p "$image.mnt" &&
      mount -o loop "$image" "$image.mnt" 2>/dev/null; then
      echo "  on a fresh ext4 file system (journaled)" >&2
      echo "$image.mnt"
      return
    fi
    rmdir "$image.mnt" 2>/dev/null || true
    rm -f "$image"
  fi
  echo "  in ${TMPDIR:-/tmp} (no fresh file system could be made: see bench/README.md)" >&2
}
where=""
drop_folder() {
  if [ -n "$where" ]; then
    umount "$where" 2>/dev/null || true
    rmdir "$where" 2>/dev/null || true
    rm -f "${where%.mnt}"
  fi
  where=""
}
trap 'drop_folder; rm -rf "$spent"' EXIT
picture_place() { if [ -n "$where" ]; then echo --work-dir "$where"; else echo --spent-dir "$spent"; fi; }

# 100 articles of 40 pictures of about 150 KB: 600 MB on disk at once (three times over in the
# full run, whose outputs stay until the case ends).
: >"$results/pictures.jsonl"
if [ $(( 600 * 1024 + 1048576 )) -gt "$free_kb" ]; then
  echo "skipped -i: not enough free space in ${TMPDIR:-/tmp}" >&2
else
  echo "-i on 100 and 50 articles of 40 pictures ($picture_reps runs each)..." >&2
  where=$(fresh_folder 8G)
  # shellcheck disable=SC2046
  python3 bench/pictures.py --tolvane build-bench/Tolvane --threads 10 --reps "$picture_reps" \
    --articles 100 --articles 50 $(picture_place) >"$results/pictures.jsonl"
  drop_folder
  echo "-i on 50 articles of 40 small pictures ($picture_reps runs)..." >&2
  where=$(fresh_folder 2G)
  # shellcheck disable=SC2046
  python3 bench/pictures.py --tolvane build-bench/Tolvane --threads 10 --reps "$picture_reps" --small \
    --articles 50 $(picture_place) >>"$results/pictures.jsonl"
  drop_folder
fi

# Seconds a run at 10,000 articles, so the full run only.
: >"$results/big_folder.jsonl"
if [ -n "$folder_args" ]; then
  echo "one folder of 1,000 and 10,000 articles of 20 KB from a JSON export, and an empty rerun (3 runs each)..." >&2
  # shellcheck disable=SC2086
  python3 bench/big_folder.py --tolvane build-bench/Tolvane --threads 10 --reps 3 $folder_args \
    --spent-dir "$spent" >"$results/big_folder.jsonl"
fi

# A few seconds: the quick run measures the same two sizes.
echo "the folder's index page at 1,000 and 10,000 articles in headless Chromium ($whole_reps runs each)..." >&2
: >"$results/index_search.jsonl"
if [ -x /usr/bin/chromium ]; then
  python3 bench/index_search.py --index-page build-bench/bench/index_page --articles 1000 --articles 10000 \
    --reps "$whole_reps" >"$results/index_search.jsonl"
else
  echo "skipped the index page: no /usr/bin/chromium" >&2
fi

python3 bench/report.py --micro "$results/page_bench.json" --whole "$results/whole_program.jsonl" \
  --comment "$results/big_comment.json" --update "$results/update_mode.json" \
  --pictures "$results/pictures.jsonl" --ways "$results/fetch_ways.jsonl" --index "$results/index_search.jsonl" --folder "$results/big_folder.jsonl" \
  --threads 10 \
  | tee "$results/table.txt"
