#!/bin/sh
# Sanitizer builds: every test under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the concurrent end-to-end tests under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh --tests
curl_prefix=$(sh scripts/deps/build-curl.sh --print-prefix)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=address \
  -DTOLVANE_CURL_PREFIX="$curl_prefix" >/dev/null
ninja -C build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j2)

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=thread \
  -DTOLVANE_CURL_PREFIX="$curl_prefix" >/dev/null
ninja -C build-tsan
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -R 'e2e\.(account|single_article)')
