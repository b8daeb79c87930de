# Cross-builds Tolvane as a static Windows console exe for x86_64 with mingw-w64.
#   scripts/windows/setup.sh && scripts/windows/build-deps.sh x86_64
#   cmake -G Ninja -B build-win-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
set(TOLVANE_WIN_ARCH x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/mingw-common.cmake")
