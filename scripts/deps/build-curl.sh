#!/bin/sh
# Builds the static libcurl (OpenSSL, zlib, HTTP and HTTPS, IPv6, threaded
# resolver) that the Linux build of Tolvane links, from the upstream tarball of
# Debian's curl source package of the version deps.env pins, into
#   ${TOLVANE_LINUX_DEPS:-~/.cache/tolvane-linux-deps}/curl-<version>_r<recipe>
# for CMake's TOLVANE_CURL_PREFIX. The tarball is found through apt with a source
# list and index of its own (kept in the cache folder: the system's apt sources,
# its libcurl and its curl command are left alone) and checked against the
# SHA-256 that Debian's signed index and deps.env both give. A prefix whose
# stamp file (written last) matches what would be built now is reused, without
# network and without a word. Needs what scripts/setup.sh installs; run as the
# user whose cache it fills (root on a build machine), no standard input.
#
# Usage: build-curl.sh                  build (or check) the prefix
#        build-curl.sh --print-prefix   print the prefix's path only
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
die() { echo "build-curl: $*" >&2; exit 1; }

print_only=""
case "${1:-}" in
  --print-prefix) print_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--print-prefix]" >&2; exit 2 ;;
esac

# shellcheck source=/dev/null
. "$here/deps.env"
root=${TOLVANE_LINUX_DEPS:-$HOME/.cache/tolvane-linux-deps}
key=curl-${CURL_VERSION}_r${RECIPE}
if [ -n "$print_only" ]; then
  echo "$root/$key"
  exit 0
fi
mkdir -p "$root"
root=$(cd "$root" && pwd -P)
case "$root/" in
  "$(cd "$repo" && pwd -P)"/*) die "TOLVANE_LINUX_DEPS（$root）必须在仓库之外" ;;
esac
prefix=$root/$key
stamp=$prefix/tolvane-deps.stamp

# One build at a time (several work trees share the cache).
exec 8>"$root/$key.lock"
flock 8

# apt for the source suite only: its own list, index and download cache.
apt_dir=$root/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian %s main\n' \
  "$CURL_SUITE" >"$apt_dir/sources.list"
apt_src() {
  # Root's cache folder is not readable by apt's sandbox user.
  apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User=root "$@"
}
# The upstream tarball of curl in the suite's index (empty when none):
# "URL FILE SHA256:HEX" as apt prints it. Only the tarball is used, without
# Debian's patches: the mirror of deb.debian.org the build machines reach lacks
# the backport's .dsc and Debian files.
tarball_of_curl() {
  apt_src source --print-uris -qq curl 2>/dev/null | grep "curl_${CURL_VERSION}\.orig\.tar\.gz' " | head -n 1 || true
}
pkgver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || die "缺少软件包 $1：请先运行 scripts/setup.sh"; }
# Everything that changes the result.
local_state() {
  echo "key $key"
  echo "gcc $(pkgver gcc)"
  echo "libssl-dev $(pkgver libssl-dev)"
  echo "zlib1g-dev $(pkgver zlib1g-dev)"
  echo "recipe $(cat "$here/build-curl.sh" "$here/deps.env" | sha256sum | cut -c1-16)"
}


want_local=$(local_state)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_local" ]; then
  exit 0
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! apt_src update -q >"$log" 2>&1; then
  cat "$log" >&2
  die "无法读取 Debian $CURL_SUITE 的源码索引（deb.debian.org）"
fi
entry=$(tarball_of_curl)
[ -n "$entry" ] || die "Debian $CURL_SUITE 中没有 curl $CURL_VERSION 的源码：请更新 scripts/deps/deps.env"
url=$(echo "$entry" | awk '{print $1}' | tr -d "'")
file=$(echo "$entry" | awk '{print $2}')
sha=$(echo "$entry" | awk '{print $4}'); sha=${sha#SHA256:}
[ "$sha" = "$CURL_SHA256" ] ||
  die "Debian $CURL_SUITE 中 curl $CURL_VERSION 源码包的 SHA-256 是 $sha，而 scripts/deps/deps.env 写的是 $CURL_SHA256"

echo "build-curl: 正在构建 libcurl $CURL_VERSION（约半分钟），放在 $prefix"
start=$(date +%s)
rm -rf "$prefix"
work=$root/work-$key
rm -rf "$work"
mkdir -p "$work/downloads"
run() {
  echo "+ $*" >>"$log"
  "$@" >>"$log" 2>&1 || { echo "build-curl: 失败：$*" >&2; tail -n 40 "$log" >&2; die "完整日志：$log"; }
}
trap '' EXIT  # keep the log of a failed build

download=$work/downloads/$file
run curl -fsS --retry 2 -o "$download" "$url"
got=$(sha256sum <"$download" | cut -c1-64)
[ "$got" = "$CURL_SHA256" ] || die "下载的 $file 的 SHA-256 是 $got，应为 $CURL_SHA256"
mkdir -p "$work/curl"
run tar -xzf "$download" -C "$work/curl" --strip-components=1

# What Debian's libcurl gives that the program relies on (TLS through OpenSSL
# with Debian's CA store as the default, HTTPS proxies, IPv6, gzip/deflate, a
# resolver thread so timeouts hold during look-ups), and nothing else: the
# Windows build's set of features (no HTTP/2, brotli, zstd, IDN or PSL). file://
# stays known, never allowed: libcurl 8 without it takes a redirect there for a
# malformed address instead of a refused protocol. No cookie engine: the
# program sends its session as a header of its own, and the tarball comes
# without Debian's patches, so less compiled in is less to be exposed by.
# Position-independent code for the program's PIE executables.
run nice -n 10 cmake -G Ninja -S "$work/curl" -B "$work/build" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF \
  -DENABLE_CURL_MANUAL=OFF -DBUILD_EXAMPLES=OFF \
  -DCURL_USE_OPENSSL=ON -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_GOPHER=ON \
  -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_IPFS=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_SMB=ON \
  -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON \
  -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF \
  -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
  -DCURL_USE_GSSAPI=OFF -DCURL_DISABLE_WEBSOCKETS=ON -DCURL_DISABLE_COOKIES=ON -DENABLE_IPV6=ON -DENABLE_THREADED_RESOLVER=ON \
  -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DCURL_CA_PATH=/etc/ssl/certs \
  -DPICKY_COMPILER=OFF
run nice -n 10 cmake --build "$work/build" -j 4
run cmake --install "$work/build"

printf '%s\n' "$want_local" >"$stamp.tmp"
mv "$stamp.tmp" "$stamp"
mv "$log" "$prefix/build.log"
rm -rf "$work"
echo "build-curl: 完成，用时 $(( $(date +%s) - start )) 秒"
