# Cross-builds Tolvane as a static Windows console exe for i686 with mingw-w64.
#   scripts/windows/setup.sh && scripts/windows/build-deps.sh i686
#   cmake -G Ninja -B build-win-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(TOLVANE_WIN_ARCH i686)
include("${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/mingw-common.cmake")
