// The OpenGL context of a window and the frame protocol around every drawn frame.
#include "platform/vexa_private.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// The GL driver is unloaded when SDL closes the display, and the leak checker can then no longer name
// the driver's own leaks (to suppress them). Under the sanitizers the driver stays loaded for the run.
static int pin_module(struct dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    if (name &&
        (strstr(name, "_dri.so") || strstr(name, "libgallium") || strstr(name, "libGLX_mesa") ||
         strstr(name, "libLLVM")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

static void pin_gl_driver() { dl_iterate_phdr(pin_module, nullptr); }
#else
static void pin_gl_driver() {}
#endif

vexa_window* vexa_gl_open(const char* title, int32_t width, int32_t height, int32_t flags, int32_t alpha_bits,
                          int32_t depth_bits, int32_t stencil_bits, int32_t accum_bits)
{
    vexa_gl_record* gl = new (std::nothrow) vexa_gl_record();
    if (!gl) return nullptr;
    int32_t colour = flags & 0xFF;
    gl->color_bits = colour == 32 ? 24 : colour; // 32 means 24 bits of colour and no alpha unless asked
    gl->alpha_bits = alpha_bits;
    gl->depth_bits = depth_bits;
    gl->stencil_bits = stencil_bits;
    gl->accum_bits = accum_bits;
    // SDL picks the visual when it makes the window, so the format goes in with the window.
    vexa_window* w = vexa_window_open_gl(title, width, height, flags, gl);
    if (!w) {
        delete gl;
        return nullptr;
    }
    vexa_log("Creating OpenGL context\n");
    gl->context = SDL_GL_CreateContext(w->native); // current on this (the game) thread
    if (!gl->context) {
        vexa_log("SDL: %s\n", SDL_GetError());
        vexa_log("Couldn't create OpenGL context\n");
        delete gl;
        vexa_window_close(w);
        return nullptr;
    }
    pin_gl_driver();
    vexa_mutex_lock(w->frame_mutex);
    w->gl = gl;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w->native, &dw, &dh);
    if (dw > 0 && dh > 0) {
        w->client_width = dw;
        w->client_height = dh;
    }
    vexa_mutex_unlock(w->frame_mutex);
    return w;
}

void vexa_gl_close(vexa_window* w)
{
    if (!w) return;
    vexa_mutex_lock(w->frame_mutex);
    vexa_gl_record* gl = w->gl;
    w->gl = nullptr;
    // A fatal path can close in mid-frame: the window thread may be waiting for that frame, and the
    // close waits for the window thread.
    for (; w->frame_open > 0; w->frame_open--) vexa_gl_unlock(w->frame_mutex);
    vexa_mutex_unlock(w->frame_mutex);
    if (gl && gl->context) {
        vexa_log("Deleting OpenGL context\n");
        SDL_GL_MakeCurrent(w->native, nullptr);
        SDL_GL_DeleteContext(gl->context);
    }
    delete gl;
    vexa_window_close(w);
}

vexa_frame* vexa_gl_begin_frame(vexa_window* w)
{
    if (!w || !w->gl) return nullptr;
    // Nothing of a hidden or minimised window can be seen.
    if (SDL_GetWindowFlags(w->native) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return nullptr;
    vexa_mutex_lock(w->frame_mutex);
    if (w->paused) {
        vexa_mutex_unlock(w->frame_mutex);
        return nullptr;
    }
    w->frame = vexa_frame{0, w->client_width, w->client_height, 0, 0};
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w->native, &dw, &dh);
    if (dw > 0 && dh > 0) {
        w->frame.width = dw;
        w->frame.height = dh;
    }
    w->frame_open++;
    return &w->frame;
}

int vexa_gl_end_frame(vexa_window* w)
{
    if (!w || !w->gl) return 0;
    SDL_GL_SwapWindow(w->native);
    // An end without its begin must not release a mutex this thread does not hold.
    if (w->frame_open > 0) {
        w->frame_open--;
        vexa_gl_unlock(w->frame_mutex);
    }
    return 1;
}

void vexa_gl_unlock(vexa_mutex* m)
{
    if (m) vexa_mutex_unlock(m);
}
