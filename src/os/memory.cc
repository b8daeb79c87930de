#include "os/memory.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void MemoryInit() {
#if defined(__GLIBC__)
  // The allocator's own pool per thread is left as it is: the workers and
  // writers live for the whole run, so each pool's freed pages serve its
  // thread's next article (memory stays flat in the number of articles),
  // while one pool for all made every thread wait on its lock (about 14
  // futex calls an article, most from the TLS library's record buffers).
  // Blocks up to 32 MB (pages and their rewrites) come from the pool, and
  // what is freed stays in it for the next article.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
  // Other systems' allocators keep freed large blocks on their own.
}

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  // Elsewhere the allocator decides on its own.
}

}  // namespace platform
