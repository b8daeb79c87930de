#!/bin/sh
# Runs a cross-built Windows program under wine: the toolchain files'
# CMAKE_CROSSCOMPILING_EMULATOR, so that ctest runs the Windows tests here.
# An x86-64 program runs under wine64, a 32-bit x86 one under wine (Debian's
# wine32, i386 multiarch): this machine runs 32-bit x86 code natively.
# Usage: wine-run.sh PROGRAM.exe [ARGS...]
# The wine prefix lives in the build folder (nearest parent of PROGRAM with a
# CMakeCache.txt) unless WINEPREFIX is set, never in $HOME.
set -eu

[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2; exit 2; }

# The PE header's machine field (at the offset stored at 0x3c, plus 4):
# 014c is x86. Programs that are no file of ours (wineboot, cmd) are 64-bit.
wine=/usr/lib/wine/wine64
dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
if [ -f "$1" ]; then
  pe=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  machine=$(od -An -t x2 -j $((pe + 4)) -N 2 "$1" | tr -d ' ')
  if [ "$machine" = 014c ]; then
    wine=/usr/lib/wine/wine
  fi
fi
wineserver=/usr/lib/wine/wineserver
if [ ! -x "$wine" ]; then
  echo "wine-run: $wine is missing: run scripts/windows/setup.sh" >&2
  exit 127
fi

if [ -z "${WINEPREFIX:-}" ]; then
  d=$(cd "$(dirname "$1")" && pwd)
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  if [ -f "$d/CMakeCache.txt" ]; then
    WINEPREFIX=$d/wine-prefix
  else
    WINEPREFIX=${TMPDIR:-/tmp}/tolvane-wine-$(id -u)
  fi
fi
export WINEPREFIX
# Wine's own messages off, unless a test asks for a trace.
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko install prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Create the prefix once, under a lock, since ctest may start several tests at
# the same time; a half-made prefix has no system.reg yet.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
      "$wineserver" -w
      # wineboot copies ~640 MB of wine's own DLLs into every prefix: hard-link
      # the identical ones back to the originals (same file system only).
      for pair in "system32 $dlls" "syswow64 /usr/lib/i386-linux-gnu/wine/i386-windows"; do
        set -- $pair
        for f in "$WINEPREFIX/drive_c/windows/$1"/*; do
          b=${f##*/}
          if [ -f "$f" ] && [ -f "$2/$b" ] && cmp -s "$f" "$2/$b"; then
            ln -f "$2/$b" "$f" 2>/dev/null || break
          fi
        done
      done
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# The host's dynamic loader can fail an assertion as a wine process exits
# ("Inconsistency detected by ld.so: dl-fini.c: ... _dl_fini", then exit
# status 127): glibc's exit path racing a library wine loads or unloads on
# another thread, after the Windows program itself has ended. It is no result
# of the program, and its own status is lost with it. A unit test program
# (*_test.exe, which makes its own folders afresh) is then started once more,
# and that is said; any other failure, and any other program's, stands.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
"$wine" "$@" 2>"$errors" || status=$?
case "$1" in
  *_test.exe)
    if [ "$status" = 127 ] && grep -q "Inconsistency detected by ld.so: dl-fini.c" "$errors"; then
      cat "$errors" >&2
      echo "wine-run: the host's loader failed as $1 ended (after the program); starting it once more" >&2
      status=0
      "$wine" "$@" 2>"$errors" || status=$?
    fi
    ;;
esac
cat "$errors" >&2
exit "$status"
