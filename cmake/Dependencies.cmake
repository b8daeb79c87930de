# libcurl, RE2, SQLite and nlohmann/json, gathered in one interface target.
add_library(tolvane_deps INTERFACE)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

if(WIN32)
  # Cross builds: static libcurl (Schannel), RE2 and SQLite from the dependency cache,
  # whose prefix the toolchain file puts in CMAKE_PREFIX_PATH.
  find_package(re2 REQUIRED)
  find_package(CURL REQUIRED)
  find_package(SQLite3 REQUIRED)
  target_compile_definitions(tolvane_deps INTERFACE CURL_STATICLIB UNICODE _UNICODE)
  target_link_libraries(tolvane_deps INTERFACE CURL::libcurl re2::re2 SQLite::SQLite3 nlohmann_json::nlohmann_json
    Threads::Threads z bcrypt advapi32 crypt32 secur32 ws2_32)
else()
  find_package(PkgConfig REQUIRED)
  # The static libcurl 8 that scripts/deps/build-curl.sh builds (the project's
  # scripts pass its prefix): it buffers socket reads below TLS, where Debian 12's
  # libcurl 7.88 makes two reads per TLS record. Without a prefix, the system's.
  set(TOLVANE_CURL_PREFIX "" CACHE PATH "Prefix of the libcurl built by scripts/deps/build-curl.sh")
  if(TOLVANE_CURL_PREFIX)
    find_package(CURL 8 CONFIG REQUIRED PATHS "${TOLVANE_CURL_PREFIX}" NO_DEFAULT_PATH)
    message(STATUS "libcurl ${CURL_VERSION_STRING} from ${TOLVANE_CURL_PREFIX}")
    set(TOLVANE_CURL CURL::libcurl)
  else()
    pkg_check_modules(SYSTEM_CURL REQUIRED IMPORTED_TARGET libcurl)
    message(STATUS "libcurl ${SYSTEM_CURL_VERSION} of the system (scripts/deps/build-curl.sh builds the one the project ships)")
    set(TOLVANE_CURL PkgConfig::SYSTEM_CURL)
  endif()
  # OpenSSL itself for the TLS options libcurl leaves to its caller (curl_transport.cc).
  find_package(OpenSSL 3 REQUIRED)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  target_link_libraries(tolvane_deps INTERFACE ${TOLVANE_CURL} OpenSSL::SSL PkgConfig::RE2 PkgConfig::SQLITE3
    nlohmann_json::nlohmann_json Threads::Threads)
endif()
