// Allocation that never fails, the console ring, the string pool and heap sort.
#pragma once
#include <cstdint>
#include <cstddef>

struct grow_array;

enum { CONSOLE_LINES = 1000, CONSOLE_LINE_CHARS = 128, CONSOLE_RECENT_MAX = 5 };
struct console_ring {
    char lines[CONSOLE_LINES][CONSOLE_LINE_CHARS]; // 127 characters and a zero each
    int32_t next_line;                             // 0..999, wraps
    int32_t recent_count;                          // lines shown on screen, 0..5
    double overlay_until;                          // clock_seconds until which they stay
};
extern console_ring con_ring;

void* mem_alloc(size_t size);     // never null (0 bytes gets 1); no memory: the fatal path ends the program
[[noreturn]] void mem_fatal();    // audio and window closed, "Out of virtual memory", exit 1
void con_print(const char* text); // to the log (newline added) and, cut to 127, into the ring
void mem_array_create(grow_array* array, int32_t element_size); // empty, room for 16 elements; never fails
const char* str_intern(const char* text); // one stable copy per distinct string (case-sensitive); null gives null
void util_heapsort(void* base, size_t count, size_t element_size,
                   int (*compare)(const void* a, const void* b)); // ascending, in place, not stable
