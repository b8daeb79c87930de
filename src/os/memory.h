// How the process's memory allocator serves the program.
#pragma once

namespace platform {

// Call once at start, before any thread is made. Every article brings pages
// of megabytes that its own thread allocates and frees; the allocator is set
// to serve them from memory it keeps, instead of mapping fresh memory for
// each (the system then clears every page of it again).
void MemoryInit();

}  // namespace platform
