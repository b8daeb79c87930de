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
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  target_link_libraries(tolvane_deps INTERFACE PkgConfig::CURL PkgConfig::RE2 PkgConfig::SQLITE3
    nlohmann_json::nlohmann_json Threads::Threads)
endif()
