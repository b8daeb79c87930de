#!/bin/sh
# Installs what is needed, builds Tolvane and runs every test (unit and
# end-to-end against the stand-in platform).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh --tests
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=ON \
  -DTOLVANE_CURL_PREFIX="$(sh scripts/deps/build-curl.sh --print-prefix)" >/dev/null
ninja -C build
cd build
ctest --output-on-failure -j2 "$@"
