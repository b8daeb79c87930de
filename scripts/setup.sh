#!/bin/sh
# Installs what building and running Tolvane needs on Debian 12, as root;
# with --tests also what its tests need (GoogleTest, the browser and PDF tools
# of the browser checks), and any further packages named as arguments (the
# fuzz and bench scripts'). Then builds the libcurl the program links
# (scripts/deps/build-curl.sh: once, into ~/.cache/tolvane-linux-deps). Safe
# to run again: it does nothing (and prints nothing) when all is there.
set -eu

# libcurl4-openssl-dev: the system's libcurl 7.88, for a plain `cmake` without
# the built one; gcc, libssl-dev, zlib1g-dev and curl build that one.
packages="g++ gcc cmake ninja-build pkg-config libcurl4-openssl-dev libssl-dev zlib1g-dev libre2-dev
libsqlite3-dev nlohmann-json3-dev python3 openssl ca-certificates curl"
if [ "${1:-}" = --tests ]; then
  shift
  # unicode-data: the data the name-folding table is checked against;
  # exfatprogs, ntfs-3g: the upcase tables of exFAT and NTFS it is checked
  # against; exfat-fuse: the e2e run on an exFAT image.
  packages="$packages libgtest-dev libgmock-dev chromium poppler-utils fonts-noto-cjk"
  packages="$packages unicode-data exfat-fuse exfatprogs ntfs-3g"
fi
packages="$packages $*"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "安装依赖：$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

sh "$(dirname "$0")/deps/build-curl.sh"
