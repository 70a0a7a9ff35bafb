// The "cursor" device: two axes, the pointer's position in the window's client pixels.
#include "platform/vexa_input.h"
#include "platform/vexa_private.h"

#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <cstdlib>

// On X the pointer is asked of the server: SDL's global mouse state is only refreshed by motion
// events it happens to see, so outside the window it goes stale.
typedef int (*query_pointer_fn)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*);

struct cursor_device {
    input_device base;
    query_pointer_fn query_pointer; // null off X
    Display* display;
    Window window;
};

static int cursor_yes(input_device*) { return 1; }

static void cursor_nothing(input_device*) {}

static int32_t cursor_read(input_device* d, int32_t index)
{
    cursor_device* c = (cursor_device*)d;
    int x = 0, y = 0;
    if (c->query_pointer) {
        Window root, child;
        int root_x, root_y;
        unsigned int mask;
        if (c->query_pointer(c->display, c->window, &root, &child, &root_x, &root_y, &x, &y, &mask))
            return index == 0 ? x : y;
    }
    int wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&x, &y);
    if (!d->window || !d->window->native) return index == 0 ? x : y;
    SDL_GetWindowPosition(d->window->native, &wx, &wy);
    // SDL gives window points; drawing and hit tests work in drawable pixels, more of them on a
    // scaled desktop.
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(d->window->native, &points_w, &points_h);
    SDL_GL_GetDrawableSize(d->window->native, &pixels_w, &pixels_h);
    const int v = index == 0 ? x - wx : y - wy;
    const int points = index == 0 ? points_w : points_h, pixels = index == 0 ? pixels_w : pixels_h;
    if (points <= 0 || pixels <= 0 || points == pixels) return v;
    return (int32_t)((int64_t)v * pixels / points);
}

static void cursor_destroy(input_device* d) { free(d); }

int vexa_cursor_device_add(vexa_window* w)
{
    static char cursor_name[] = "cursor";
    cursor_device* c = (cursor_device*)calloc(1, sizeof(cursor_device));
    if (!c) return 0;
    input_device* d = &c->base;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (w->native && SDL_GetWindowWMInfo(w->native, &info) && info.subsystem == SDL_SYSWM_X11) {
        // SDL has libX11 loaded already; this only finds it.
        if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD)) {
            c->query_pointer = (query_pointer_fn)dlsym(x11, "XQueryPointer");
            dlclose(x11);
        }
        c->display = info.info.x11.display;
        c->window = info.info.x11.window;
    }
    d->name = cursor_name;
    d->id = vexa_device_make_id(w, d->name);
    d->axis_count = 2;
    d->button_count = 0;
    d->enable_buttons = cursor_yes;
    d->open_axes = cursor_yes;
    d->close_axes = cursor_nothing;
    d->read_axis = cursor_read;
    d->poll = cursor_nothing;
    d->destroy = cursor_destroy;
    vexa_device_add(w, d);
    vexa_alias_add("cursor-x", "cursor.axis[0]");
    vexa_alias_add("cursor-y", "cursor.axis[1]");
    return 1;
}
