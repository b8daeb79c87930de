#!/bin/sh
# Cross-builds Tolvane for Windows in one go: installs what is missing, builds
# (or reuses) the dependency cache, configures and builds.
# Usage: build.sh ARCH [BUILD_DIR [CMAKE_ARGS...]]
#   ARCH       x86_64 or i686
#   BUILD_DIR  default: build-win-ARCH in the repository
# e.g. build.sh x86_64 build-win-x86_64 -DCMAKE_BUILD_TYPE=Release
# Then, x86_64 only: ctest --test-dir BUILD_DIR (runs the tests under wine64).
# The i686 build compiles its tests too, but wine cannot run 32-bit programs
# here, so they are only compiled.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

arch=${1:-}
case "$arch" in
  x86_64|i686) ;;
  *) echo "usage: $0 x86_64|i686 [BUILD_DIR [CMAKE_ARGS...]]" >&2; exit 2 ;;
esac
shift
bdir=${1:-$repo/build-win-$arch}
[ $# -gt 0 ] && shift

sh "$here/setup.sh"
sh "$here/build-deps.sh" "$arch"
cmake -S "$repo" -B "$bdir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-$arch.cmake" "$@" >/dev/null
nice -n 10 cmake --build "$bdir" -j 2
