#include "os/memory.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void MemoryInit() {
#if defined(__GLIBC__)
  // One pool for all threads: a thread lives for one article, and a pool per
  // thread would keep its own freed pages beside the others'.
  mallopt(M_ARENA_MAX, 1);
  // Blocks up to 32 MB (pages and their rewrites) come from the pool, and
  // what is freed stays in it for the next article.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
  // Other systems' allocators keep freed large blocks on their own.
}

}  // namespace platform
