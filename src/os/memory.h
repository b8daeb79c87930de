// How the process's memory allocator serves the program.
#pragma once

namespace platform {

// Call once at start, before any thread is made. Every article brings pages
// of megabytes that its own thread allocates and frees; the allocator is set
// to serve them from memory it keeps, instead of mapping fresh memory for
// each (the system then clears every page of it again).
void MemoryInit();

// Gives the system back the pages the allocator holds free, in every
// thread's pool (MemoryInit keeps them otherwise): for the end of a stage
// that let much memory go which the next stage will not take again, such
// as the plan of a long list once it is made. Costs a walk over the pools
// and the pages' faults when they are used again: a few times a run, never
// per article. Any thread.
void ReturnFreeMemory();

}  // namespace platform
