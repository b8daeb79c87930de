#!/bin/sh
# Cross-builds the Windows dependencies of Tolvane for one or more
# architectures (x86_64, i686): RE2, libcurl (Schannel, HTTP/HTTPS only) and
# SQLite from Debian's sources, GoogleTest from Debian's googletest package, plus
# nlohmann/json's headers and Debian's mingw zlib, all static, into
#   ${TOLVANE_WIN_DEPS:-~/.cache/tolvane-windows-deps}/<versions>/<arch>
# which the toolchain files cmake/toolchain-mingw-<arch>.cmake search.
# A prefix is reused when its stamp file (written last) matches what would be
# built now; prints nothing then. Run scripts/windows/setup.sh first.
#
# Usage: build-deps.sh ARCH...           build (or check) the prefix of each ARCH
#        build-deps.sh --print-prefix ARCH
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

usage() { echo "usage: $0 [--print-prefix] x86_64|i686 ..." >&2; exit 2; }
die() { echo "build-deps: $*" >&2; exit 1; }

print_only=""
if [ "${1:-}" = "--print-prefix" ]; then print_only=1; shift; fi
[ $# -ge 1 ] || usage
for arch in "$@"; do
  case "$arch" in x86_64|i686) ;; *) usage ;; esac
done

# shellcheck source=/dev/null
. "$here/deps.env"
key="re2-${RE2_VERSION}_curl-${CURL_VERSION}_gtest-${GTEST_VERSION}_r${RECIPE}"
root=${TOLVANE_WIN_DEPS:-$HOME/.cache/tolvane-windows-deps}
mkdir -p "$root"
root=$(cd "$root" && pwd -P)
case "$root/" in
  "$(cd "$repo" && pwd -P)"/*) die "TOLVANE_WIN_DEPS ($root) must be outside the repository" ;;
esac
keydir=$root/$key

if [ -n "$print_only" ]; then
  for arch in "$@"; do echo "$keydir/$arch"; done
  exit 0
fi

# Exact Debian source versions that `apt-get source` would fetch (local query).
dsc_of() {
  apt-get source --print-uris -qq "$1" 2>/dev/null | awk '{print $2}' | grep "^$1_.*\.dsc\$" | head -n 1
}
re2_dsc=$(dsc_of re2)
curl_dsc=$(dsc_of curl)
sqlite_dsc=$(dsc_of sqlite3)
if [ -z "$re2_dsc" ] || [ -z "$curl_dsc" ] || [ -z "$sqlite_dsc" ]; then
  die "no Debian source index for re2/curl/sqlite3: run scripts/windows/setup.sh"
fi
re2_deb=${re2_dsc#re2_}; re2_deb=${re2_deb%.dsc}
curl_deb=${curl_dsc#curl_}; curl_deb=${curl_deb%.dsc}
sqlite_deb=${sqlite_dsc#sqlite3_}; sqlite_deb=${sqlite_deb%.dsc}
upstream() { v=${1#*:}; v=${v%-*}; echo "${v%%+*}"; }
[ "$(upstream "$re2_deb")" = "$RE2_VERSION" ] || die "Debian offers re2 $re2_deb, deps.env says $RE2_VERSION: update deps.env"
[ "$(upstream "$curl_deb")" = "$CURL_VERSION" ] || die "Debian offers curl $curl_deb, deps.env says $CURL_VERSION: update deps.env"
[ "$(upstream "$sqlite_deb")" = "$SQLITE_VERSION" ] || die "Debian offers sqlite3 $sqlite_deb, deps.env says $SQLITE_VERSION: update deps.env"
pkgver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || die "package $1 missing: run scripts/windows/setup.sh"; }
gtest_deb=$(pkgver googletest)
[ "$(upstream "$gtest_deb")" = "$GTEST_VERSION" ] || die "googletest is $gtest_deb, deps.env says $GTEST_VERSION: update deps.env"

build_arch() {
  arch=$1
  prefix=$keydir/$arch
  toolchain=$repo/cmake/toolchain-mingw-$arch.cmake
  case "$arch" in
    x86_64) gxx=g++-mingw-w64-x86-64-posix ;;
    i686) gxx=g++-mingw-w64-i686-posix ;;
  esac
  # Everything that changes the result; compared with the stamp of the prefix.
  want="key $key
re2 $re2_deb
curl $curl_deb
sqlite3 $sqlite_deb
googletest $gtest_deb
nlohmann-json3-dev $(pkgver nlohmann-json3-dev)
libz-mingw-w64-dev $(pkgver libz-mingw-w64-dev)
$gxx $(pkgver "$gxx")
recipe $(sha256sum <"$here/build-deps.sh" | cut -c1-16)"
  stamp=$prefix/tolvane-deps.stamp
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return 0
  fi

  echo "build-deps: building RE2, libcurl, SQLite and GoogleTest for $arch into $prefix (a few minutes)"
  start=$(date +%s)
  rm -rf "$prefix"
  work=$keydir/work-$arch
  rm -rf "$work"
  mkdir -p "$prefix" "$work"
  log=$work/build.log
  : >"$log"
  run() {
    echo "+ $*" >>"$log"
    t0=$(date +%s)
    "$@" >>"$log" 2>&1 || { echo "build-deps: failed: $*" >&2; tail -n 40 "$log" >&2; die "full log: $log"; }
    echo "+ took $(( $(date +%s) - t0 )) s" >>"$log"
  }

  # Sources are shared by the architectures; apt verifies the files it has.
  dl=$keydir/downloads
  mkdir -p "$dl"
  # Root's cache folder is not readable by apt's sandbox user.
  (cd "$dl" && run apt-get source -q --download-only -o APT::Sandbox::User=root \
     "re2=$re2_deb" "curl=$curl_deb" "sqlite3=$sqlite_deb")
  run dpkg-source -x "$dl/$re2_dsc" "$work/re2"
  run dpkg-source -x "$dl/$curl_dsc" "$work/curl"
  run dpkg-source -x "$dl/$sqlite_dsc" "$work/sqlite"

  common="-G Ninja -DCMAKE_TOOLCHAIN_FILE=$toolchain -DTOLVANE_WIN_DEPS_PREFIX=$prefix
    -DTOLVANE_WIN_DEPS_BOOTSTRAP=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$prefix
    -DBUILD_SHARED_LIBS=OFF"
  build() {  # build SRC BUILD_DIR CMAKE_ARGS...
    src=$1 bld=$2; shift 2
    # shellcheck disable=SC2086
    run nice -n 10 cmake $common -S "$src" -B "$bld" "$@"
    run nice -n 10 cmake --build "$bld" -j 2
    run cmake --install "$bld"
  }

  # RE2: Debian strips the generated Unicode/Perl tables from the tarball;
  # regenerate them from Debian's unicode-data (a Debian patch points there).
  (cd "$work/re2" &&
    run sh -c 'perl re2/make_perl_groups.pl >re2/perl_groups.cc' &&
    run sh -c 'python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc' &&
    run sh -c 'python3 re2/make_unicode_groups.py >re2/unicode_groups.cc')
  build "$work/re2" "$work/re2-build" -DRE2_BUILD_TESTING=OFF

  # libcurl with CMake (installs a CURLConfig.cmake giving CURL::libcurl with
  # its static link interface and CURL_STATICLIB): Windows' own TLS, HTTP and
  # HTTPS only, zlib, Win32 threads for the resolver. Debian's NSS/GnuTLS
  # patches only touch the autotools files, so all Debian patches stay.
  # ENABLE_UNICODE: file names given to libcurl (CURLOPT_CAINFO...) are UTF-8.
  build "$work/curl" "$work/curl-build" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_ZLIB=ON \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DENABLE_UNIX_SOCKETS=OFF -DENABLE_THREADED_RESOLVER=ON -DENABLE_UNICODE=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DPICKY_COMPILER=OFF

  # SQLite: Debian's source tree (with Debian's patches) makes the one-file
  # amalgamation with the host's compiler and tclsh; that file is compiled for
  # Windows into a static library. Its Windows layer calls only KERNEL32, and
  # without extension loading it never loads a DLL. Default threading mode:
  # serialized, so one connection may be shared by threads.
  mkdir -p "$work/sqlite-build"
  (cd "$work/sqlite-build" &&
    run "$work/sqlite/configure" --disable-tcl --disable-readline &&
    run nice -n 10 make sqlite3.c)
  run nice -n 10 "$arch-w64-mingw32-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DQS=0 -c "$work/sqlite-build/sqlite3.c" -o "$work/sqlite-build/sqlite3.o"
  mkdir -p "$prefix/lib" "$prefix/include"
  run "$arch-w64-mingw32-ar" rcs "$prefix/lib/libsqlite3.a" "$work/sqlite-build/sqlite3.o"
  run cp "$work/sqlite-build/sqlite3.h" "$work/sqlite-build/sqlite3ext.h" "$prefix/include/"

  # GoogleTest + GoogleMock from Debian's sources; gtest uses Win32 threads on
  # mingw (its pthread mode would not match what its headers assume there).
  build /usr/src/googletest "$work/gtest-build" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON

  # nlohmann/json is header-only: Debian's headers and (relocatable) CMake
  # config, copied so that the cross build never sees the host's /usr/include.
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  run cp -r /usr/include/nlohmann "$prefix/include/"
  run cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

  # zlib: Debian's libz-mingw-w64-dev (libz.a in the mingw sysroot) is used as is.
  [ -f "/usr/$arch-w64-mingw32/lib/libz.a" ] || die "libz.a missing for $arch: run scripts/windows/setup.sh"

  mv "$log" "$prefix/build.log"
  rm -rf "$work"
  printf '%s\n' "$want" >"$stamp.tmp"
  mv "$stamp.tmp" "$stamp"
  echo "build-deps: $arch done in $(( $(date +%s) - start )) s"
}

for arch in "$@"; do
  mkdir -p "$keydir"
  # One build per prefix at a time (several work trees may share the cache).
  exec 8>"$keydir/$arch.lock"
  flock 8
  build_arch "$arch"
  exec 8>&-
done
