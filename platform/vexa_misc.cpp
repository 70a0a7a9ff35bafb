// Small services: the millisecond clock, sleep, the message box, mutexes and the growable array.
#include "platform/vexa_private.h"
#include "platform/vexa_memory.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// ---- time ----

static std::atomic<uint32_t (*)()> injected_clock{nullptr};

// SDL's tick counter starts itself on first use and is the base of SDL's event stamps, so event
// times and vexa_get_time compare directly. SDL_Quit would restart it, which is why the layer never
// calls SDL_Quit, only SDL_QuitSubSystem.
uint32_t vexa_clock_ms()
{
    if (uint32_t(*clock)() = injected_clock.load()) return clock();
    return (uint32_t)SDL_GetTicks64();
}

void vexa_set_clock(uint32_t (*milliseconds)()) { injected_clock = milliseconds; }

int vexa_get_time(int32_t* seconds, int32_t* microseconds)
{
    uint32_t ms = vexa_clock_ms();
    if (seconds) *seconds = (int32_t)(ms / 1000);
    if (microseconds) *microseconds = (int32_t)(ms % 1000 * 1000);
    return 1;
}

void vexa_sleep(int32_t seconds, int32_t microseconds)
{
    int64_t total_us = (int64_t)seconds * 1000000 + microseconds;
    if (total_us <= 0) return;
    int32_t s0 = 0, us0 = 0;
    vexa_get_time(&s0, &us0);
    int64_t end_us = (int64_t)s0 * 1000000 + us0 + total_us;
    int64_t d = (int64_t)seconds * 1000 + microseconds / 1000;
    int64_t first = d >= 2 ? d - 1 : d;
    if (first > 0) std::this_thread::sleep_for(std::chrono::milliseconds(first));
    for (;;) {
        int32_t s = 0, us = 0;
        vexa_get_time(&s, &us);
        if ((int64_t)s * 1000000 + us >= end_us) break;
        sched_yield();
    }
}

// ---- message box ----

static bool display_present()
{
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void vexa_message_box(const char* title, const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    const char* t = title ? title : "";
    size_t n = strlen(text);
    const char* nl = n && text[n - 1] == '\n' ? "" : "\n";
    // A fatal path must leave its reason behind even when no box can be shown.
    fprintf(stderr, "%s: %s%s", t, text, nl);
    fflush(stderr);
    vexa_log("%s: %s%s", t, text, nl);
    const char* no_modal = getenv("SKARVEL_NO_MODAL");
    if ((no_modal && *no_modal) || !display_present()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, t, text, nullptr);
}

// ---- mutexes ----

struct vexa_mutex {
    std::recursive_mutex m;
};

vexa_mutex* vexa_mutex_create() { return new (std::nothrow) vexa_mutex; }

int vexa_mutex_lock(vexa_mutex* m)
{
    m->m.lock();
    return 1;
}

void vexa_mutex_unlock(vexa_mutex* m) { m->m.unlock(); }

void vexa_mutex_close(vexa_mutex* m) { delete m; }

// ---- growable array ----

int vexa_array_push(grow_array* array, const void* element)
{
    if (array->element_size <= 0 || array->count < 0) return 0;
    size_t size = (size_t)array->element_size;
    if (!array->data || array->count >= array->capacity) {
        int32_t capacity = array->data && array->capacity > 0 ? array->capacity : 16;
        if (array->data) {
            if (capacity > INT32_MAX / 2) return 0;
            capacity *= 2;
        }
        if ((size_t)capacity > SIZE_MAX / size) return 0;
        void* grown = realloc(array->data, (size_t)capacity * size);
        if (!grown) return 0;
        array->data = grown;
        array->capacity = capacity;
    }
    char* slot = (char*)array->data + (size_t)array->count * size;
    if (element)
        memcpy(slot, element, size);
    else
        memset(slot, 0, size);
    array->count++;
    return 1;
}

// ---- memory ----

void vexa_release_pages(void* start, size_t bytes)
{
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t begin = (uintptr_t)start;
    if (!start || bytes < page || begin > UINTPTR_MAX - bytes) return;
    const uintptr_t first = (begin + page - 1) & ~(page - 1), end = (begin + bytes) & ~(page - 1);
    // The pages next to the range belong to others: only those wholly inside go.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}
