#!/bin/sh
# Installs what cross-building Tolvane for Windows (and its dependencies) needs
# on Debian 12, as root, with no standard input. Idempotent: prints nothing when
# everything is already there. Then run scripts/windows/build-deps.sh ARCH.
set -eu

# Posix thread model compilers: the program uses std::thread, std::mutex and
# std::counting_semaphore, which the win32 thread model lacks. wine64 runs the
# x86-64 tests, wine32 the x86 ones; locales gives the zh_CN source a wine test
# builds a locale from (in its own folder, through LOCPATH) to run cmd as a
# Chinese Windows does.
packages="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
binutils-mingw-w64-i686 libz-mingw-w64-dev wine64 cmake ninja-build dpkg-dev python3
python3-six unicode-data perl googletest nlohmann-json3-dev file gcc make tcl wine32:i386 locales"

need_update=""
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done

# RE2, curl and SQLite are built from Debian's own sources (no mingw packages exist;
# SQLite's one-file source is made with the host's gcc, make and tclsh),
# so `apt-get source` needs deb-src entries for the Debian archive in use:
# copied from its deb entries, unless some are there already.
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
ours=/etc/apt/sources.list.d/tolvane-deb-src
# Stanzas of *.sources files of TYPE (deb or deb-src) for the Debian archive,
# printed as deb-src stanzas.
stanzas() {
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ ! -f "$f" ] || [ "$f" = "$ours.sources" ]; then continue; fi
    awk -v want="$1" -v cn="$codename" '
      function flush(i) {
        if (n && off == "" && (" " types " ") ~ (" " want " ") && uris ~ /debian/ && (suites " ") ~ (" " cn "[ -]")) {
          for (i = 1; i <= n; i++) print (lines[i] ~ /^Types:/ ? "Types: deb-src" : lines[i])
          print ""
        }
        n = 0; types = uris = suites = off = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      { lines[++n] = $0 }
      /^Types:/ { types = substr($0, 7) }
      /^URIs:/ { uris = $0 }
      /^Suites:/ { suites = $0 }
      /^Enabled:[[:space:]]*no/ { off = 1 }
      END { flush() }' "$f"
  done
}
# One-line entries of TYPE for the Debian archive, printed as deb-src lines.
onelines() {
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ ! -f "$f" ] || [ "$f" = "$ours.list" ]; then continue; fi
    awk -v want="$1" -v cn="$codename" \
      '$1 == want && /debian/ && (" " $0 " ") ~ (" " cn "[ -]") { $1 = "deb-src"; print }' "$f"
  done
}
if [ ! -f "$ours.sources" ] && [ ! -f "$ours.list" ] && [ -z "$(stanzas deb-src)$(onelines deb-src)" ]; then
  src822=$(stanzas deb)
  src1=$(onelines deb)
  if [ -z "$src822$src1" ]; then
    echo "setup: no Debian archive entry in /etc/apt to derive a deb-src entry from" >&2
    exit 1
  fi
  if [ -n "$src822" ]; then printf '%s\n' "$src822" >"$ours.sources"; fi
  if [ -n "$src1" ]; then printf '%s\n' "$src1" >"$ours.list"; fi
  need_update=1
fi
# The source index may be missing even with deb-src present (never updated).
if [ -z "$need_update" ] && [ -z "$(apt-cache showsrc --only-source re2 2>/dev/null | head -c1)" ]; then
  need_update=1
fi
[ -n "$missing" ] && need_update=1
# wine32 (which runs the x86 build's tests; the kernel runs 32-bit x86 code)
# is an i386 package: the architecture is added once.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

if [ -n "$need_update" ]; then
  log=$(mktemp)
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get update -q >"$log" 2>&1; then cat "$log" >&2; rm -f "$log"; exit 1; fi
  if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    # shellcheck disable=SC2086
    if ! apt-get install -y -q --no-install-recommends $missing >"$log" 2>&1; then
      tail -n 40 "$log" >&2; rm -f "$log"; exit 1
    fi
  fi
  rm -f "$log"
fi
