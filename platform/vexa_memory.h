// Memory handed back to the system without freeing it: static storage a run keeps but no longer uses.
#pragma once
#include <cstddef>

// The whole pages inside [start, start + bytes) stop being resident until written again; what they hold
// afterwards is unspecified (zero for heap and for static storage beyond the program's file).
void vexa_release_pages(void* start, size_t bytes);
