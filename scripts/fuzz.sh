#!/bin/sh
# Builds the libFuzzer targets (fuzz/) and runs each for a while.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Default 60 seconds each, all targets. The working corpus in
# build-fuzz/corpus/<target> grows from run to run; crash files land in
# build-fuzz/artifacts/<target>/. The build fails on any thread-safety
# warning (fuzz/CMakeLists.txt). Exits non-zero when the build or any target
# failed.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
[ $# -gt 0 ] && shift
case $seconds in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]" >&2; exit 2 ;;
esac
targets=${*:-"comments_html_fuzz message_list_fuzz cookie_fuzz arguments_fuzz file_name_fuzz page_rewrite_fuzz album_fuzz page_forms_fuzz page_sources_fuzz link_sources_fuzz"}

# The project's own build dependencies, then clang and its libFuzzer runtime.
sh scripts/setup.sh clang libclang-rt-14-dev

build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF -DTOLVANE_CURL_PREFIX="$(sh scripts/deps/build-curl.sh --print-prefix)" >/dev/null
if ! nice ninja -C "$build" fuzz_targets >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
for t in $targets; do
  [ -x "$build/fuzz/$t" ] || { echo "no fuzz target $t" >&2; exit 2; }
done

failed=0
summary=""
for t in $targets; do
  bin=$build/fuzz/$t
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  log=$build/logs/$t.log
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  result=ok

  # Inputs that once broke a target must keep passing.
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    if ! nice "$bin" -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$artifacts/" \
        "fuzz/regressions/$t"/* >"$build/logs/$t.regressions.log" 2>&1; then
      result="REGRESSION (see $build/logs/$t.regressions.log)"
    fi
  fi

  dict=""
  [ -f "fuzz/dict/$t.dict" ] && dict="-dict=$root/fuzz/dict/$t.dict"
  # Absolute paths: arguments_fuzz works inside a temporary folder.
  # shellcheck disable=SC2086
  if ! nice "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" $dict "$corpus" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    crash=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    result="CRASH ${crash:-(see $log)}"
  fi
  [ "$result" = ok ] || failed=1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  # A crash may come before the final statistics: take the last status line.
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  summary="$summary$(printf '%-20s %12s  %s' "$t" "${runs:-?}" "$result")
"
done

printf '%-20s %12s  %s\n' target executions result
printf '%s' "$summary"
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found a problem: reproduce with build-fuzz/fuzz/<target> <crash file> (fuzz/README.md)" >&2
  exit 1
fi
