#!/bin/sh
# Installs what is needed, builds Tolvane and saves the bundled sample
# account, served on loopback by the stand-in platform, into ./sample-output.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=OFF \
  -DTOLVANE_CURL_PREFIX="$(sh scripts/deps/build-curl.sh --print-prefix)" >/dev/null
ninja -C build Tolvane

state=$(mktemp -d)
python3 tests/standin/standin.py --state-dir "$state" --account tests/standin/sample_account.json &
standin=$!
trap 'kill $standin 2>/dev/null; rm -rf "$state"' EXIT
i=0
while [ ! -f "$state/standin.json" ]; do
  i=$((i + 1))
  if [ $i -gt 300 ]; then echo "stand-in platform did not start" >&2; exit 1; fi
  sleep 0.1
done
eval "$(python3 - "$state/standin.json" <<'PY'
import json, shlex, sys
info = json.load(open(sys.argv[1]))
for name, value in info["env"].items():
    print(f"export {name}={shlex.quote(value)}")
print(f"link={shlex.quote(info['links']['history'])}")
PY
)"
mkdir -p sample-output
./build/Tolvane -D -p sample-output "$link"
echo
echo "saved in $(pwd)/sample-output:"
ls -l --time-style=+%Y-%m-%dT%H:%M:%S sample-output
