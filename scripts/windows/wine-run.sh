#!/bin/sh
# Runs a cross-built x86-64 Windows program under wine64: the toolchain file's
# CMAKE_CROSSCOMPILING_EMULATOR, so that ctest runs the Windows tests here.
# Usage: wine-run.sh PROGRAM.exe [ARGS...]
# The wine prefix lives in the build folder (nearest parent of PROGRAM with a
# CMakeCache.txt) unless WINEPREFIX is set, never in $HOME.
set -eu

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ ! -x "$wine" ]; then
  echo "wine-run: $wine is missing: run scripts/windows/setup.sh" >&2
  exit 127
fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2; exit 2; }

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
export WINEDEBUG=-all
# No Mono/Gecko install prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Create the prefix once, under a lock, since ctest may start several tests at
# the same time; a half-made prefix has no system.reg yet.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      "$wineserver" -w
      # wineboot copies ~640 MB of wine's own DLLs into every prefix: hard-link
      # the identical ones back to the originals (same file system only).
      dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
      for f in "$WINEPREFIX"/drive_c/windows/system32/*; do
        b=${f##*/}
        if [ -f "$f" ] && [ -f "$dlls/$b" ] && cmp -s "$f" "$dlls/$b"; then
          ln -f "$dlls/$b" "$f" 2>/dev/null || break
        fi
      done
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec "$wine" "$@"
