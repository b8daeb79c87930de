# Shared part of cmake/toolchain-mingw-*.cmake: cross-builds a static Windows
# console program with Debian's mingw-w64 (posix thread model) against the
# dependency prefix made by scripts/windows/build-deps.sh.
# Expects TOLVANE_WIN_ARCH (x86_64 or i686) to be set. build-deps.sh builds the
# dependencies with this file too: after a change here that matters to them
# (compilers, compile flags), bump RECIPE in deps.env so that they are rebuilt.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TOLVANE_WIN_ARCH})
set(_tolvane_triplet ${TOLVANE_WIN_ARCH}-w64-mingw32)

# The posix thread model gives std::thread, std::mutex and std::counting_semaphore.
set(CMAKE_C_COMPILER ${_tolvane_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tolvane_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_tolvane_triplet}-windres)
# CMake cannot derive the binutils prefix from the "-posix" compiler names.
set(CMAKE_AR /usr/bin/${_tolvane_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${_tolvane_triplet}-ranlib CACHE FILEPATH "")

# Dependency prefix: <root>/<versions>/<arch>, root from $TOLVANE_WIN_DEPS or
# ~/.cache/tolvane-windows-deps. Cached so that a later re-run of CMake from
# ninja (without the environment) keeps the same prefix.
if(NOT TOLVANE_WIN_DEPS_PREFIX)
  if(DEFINED ENV{TOLVANE_WIN_DEPS} AND NOT "$ENV{TOLVANE_WIN_DEPS}" STREQUAL "")
    set(_tolvane_root "$ENV{TOLVANE_WIN_DEPS}")
  else()
    set(_tolvane_root "$ENV{HOME}/.cache/tolvane-windows-deps")
  endif()
  file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/deps.env" _tolvane_env REGEX "^[A-Z0-9_]+=")
  foreach(_line IN LISTS _tolvane_env)
    string(REGEX MATCH "^([A-Z0-9_]+)=(.*)$" _m "${_line}")
    set(_tolvane_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  set(TOLVANE_WIN_DEPS_PREFIX
    "${_tolvane_root}/re2-${_tolvane_RE2_VERSION}_curl-${_tolvane_CURL_VERSION}_gtest-${_tolvane_GTEST_VERSION}_r${_tolvane_RECIPE}/${TOLVANE_WIN_ARCH}"
    CACHE PATH "Prefix holding the cross-built Windows dependencies")
endif()
# try_compile projects re-read this file without the cache: hand them the values.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVANE_WIN_DEPS_PREFIX TOLVANE_WIN_DEPS_BOOTSTRAP)

if(NOT TOLVANE_WIN_DEPS_BOOTSTRAP AND NOT EXISTS "${TOLVANE_WIN_DEPS_PREFIX}/tolvane-deps.stamp")
  message(FATAL_ERROR "Windows dependencies missing in ${TOLVANE_WIN_DEPS_PREFIX}: run "
    "scripts/windows/setup.sh and scripts/windows/build-deps.sh ${TOLVANE_WIN_ARCH}")
endif()

# Look for libraries, headers and packages only in the mingw sysroot and the
# dependency prefix, never in the host's /usr; programs come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_tolvane_triplet} "${TOLVANE_WIN_DEPS_PREFIX}")
set(CMAKE_PREFIX_PATH "${TOLVANE_WIN_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not hand out the host's .pc files either.
set(ENV{PKG_CONFIG_LIBDIR} "${TOLVANE_WIN_DEPS_PREFIX}/lib/pkgconfig:/usr/${_tolvane_triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained exe: no libstdc++/libgcc/winpthread/zlib DLLs to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
# Release builds are what users get: no symbol tables (3.7 MB -> 1.9 MB).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")
# The mingw sysroot has both libz.a and libz.dll.a; FindZLIB would take the latter.
set(ZLIB_USE_STATIC_LIBS ON)
# Large test files (gmock) can overflow the default COFF section count.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")
if(TOLVANE_WIN_ARCH STREQUAL "i686")
  # 64-bit time_t (mingw-w64 gives 32-bit on x86 unless asked): the record's
  # times and file times stay right past 2038. Every dependency is built with
  # it too, so no interface passes a time_t of another width.
  set(CMAKE_C_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT")
  set(CMAKE_CXX_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT} -D__MINGW_USE_VC2005_COMPAT")
  # All 4 GB of address space on 64-bit Windows, not 2 GB: pages of up to
  # 256 MB are held whole.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
endif()

# Lets ctest run the tests under wine: wine64 for the x86-64 build, wine32
# for the i686 one (wine-run.sh picks by the exe).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
