// Allocation that never fails, the console ring, the string pool and heap sort.
#include "services/mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/globals.h"
#include "platform/vexa.h"

console_ring con_ring;

void mem_fatal()
{
    // Clear the handles first so a second failure on the way out cannot close them twice.
    if (audio_device != 0) {
        vexa_audio a = audio_device;
        audio_device = 0;
        vexa_audio_close(a);
    }
    if (window != nullptr) {
        vexa_window* w = window;
        window = nullptr;
        vexa_gl_close(w);
    }
    vexa_message_box("Error", "Out of virtual memory");
    exit(1);
}

void* mem_alloc(size_t size)
{
    // No allocator can give more than PTRDIFF_MAX bytes: go straight to the fatal path.
    if (size > static_cast<size_t>(PTRDIFF_MAX)) mem_fatal();
    void* block = malloc(size != 0 ? size : 1); // a zero-byte request still gets a real block
    if (block == nullptr) mem_fatal();
    return block;
}

void mem_array_create(grow_array* array, int32_t element_size)
{
    array->data = mem_alloc(static_cast<size_t>(16) * static_cast<size_t>(element_size));
    array->capacity = 16;
    array->count = 0;
    array->element_size = element_size;
}

void con_print(const char* text)
{
    if (text == nullptr) text = "";
    size_t length = strlen(text);
    if (length == 0 || text[length - 1] != '\n')
        vexa_log("%s\n", text);
    else
        vexa_log("%s", text);

    char* line = con_ring.lines[con_ring.next_line];
    con_ring.next_line = con_ring.next_line >= CONSOLE_LINES - 1 ? 0 : con_ring.next_line + 1;
    memset(line, 0, CONSOLE_LINE_CHARS);
    memcpy(line, text, length < CONSOLE_LINE_CHARS - 1 ? length : CONSOLE_LINE_CHARS - 1);

    if (con_ring.recent_count < CONSOLE_RECENT_MAX) con_ring.recent_count++;
    con_ring.overlay_until = clock_seconds + 2.0;
}

// The pool: copies are never freed, so pointers stay valid for the whole run.
static const char** pool_data = nullptr;
static int32_t pool_count = 0;
static int32_t pool_capacity = 0;

const char* str_intern(const char* text)
{
    if (text == nullptr) return nullptr;
    for (int32_t i = 0; i < pool_count; i++)
        if (strcmp(pool_data[i], text) == 0) return pool_data[i];

    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy == nullptr) mem_fatal();
    memcpy(copy, text, size);

    if (pool_count == pool_capacity) {
        int32_t capacity = pool_capacity == 0 ? 16 : pool_capacity * 2;
        void* grown =
            capacity > pool_capacity ? realloc(pool_data, static_cast<size_t>(capacity) * sizeof(*pool_data)) : nullptr;
        if (grown == nullptr) return copy; // cannot record it: the caller still gets a usable copy
        pool_data = static_cast<const char**>(grown);
        pool_capacity = capacity;
    }
    pool_data[pool_count++] = copy;
    return copy;
}

static void swap_bytes(unsigned char* a, unsigned char* b, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        unsigned char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

static void sift_down(unsigned char* base, size_t p, size_t m, size_t size, int (*compare)(const void*, const void*))
{
    size_t c = 2 * p + 1;
    while (c < m) {
        if (c + 1 < m && compare(base + (c + 1) * size, base + c * size) > 0) c++;
        if (compare(base + c * size, base + p * size) <= 0) return;
        swap_bytes(base + c * size, base + p * size, size);
        p = c;
        c = 2 * p + 1;
    }
}

void util_heapsort(void* base, size_t count, size_t element_size, int (*compare)(const void* a, const void* b))
{
    if (count < 2 || element_size == 0) return;
    unsigned char* bytes = static_cast<unsigned char*>(base);
    for (size_t i = count / 2; i-- > 0;) sift_down(bytes, i, count, element_size, compare);
    for (size_t m = count - 1; m >= 1; m--) {
        swap_bytes(bytes, bytes + m * element_size, element_size);
        if (m > 1) sift_down(bytes, 0, m, element_size, compare);
    }
}
