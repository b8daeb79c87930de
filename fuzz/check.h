// Invariant checks of the fuzz targets: a broken one aborts, so libFuzzer
// keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                              \
  do {                                                           \
    if (!(condition)) {                                          \
      std::fprintf(stderr, "invariant broken: %s\n", (what));    \
      std::abort();                                              \
    }                                                            \
  } while (0)
