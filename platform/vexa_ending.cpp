// How a run can end from outside: the quit signals, and the window or the X connection lost under
// the game. Signals only leave a mark the main loop reads, so the ordinary shutdown runs; a broken
// X connection cannot return to the game, so it saves through the hooks and ends there.
#include "platform/vexa_private.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

static void no_save() {}
vexa_ending_hooks vexa_ending = {.save = no_save};

// ---- signals ----

static volatile sig_atomic_t caught_signal = 0;

static void on_quit_signal(int signal_number) { caught_signal = signal_number; }

void vexa_catch_quit_signals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    // A second signal, once the game is already on its way out, ends it at once as before.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}

int32_t vexa_quit_signal() { return caught_signal; }

// ---- the window and the X connection ----

static std::atomic<int32_t> lost_window{0};
static std::atomic<unsigned long> watched_window{0};
static XErrorHandler earlier_error_handler = nullptr;
static int (*error_text)(Display*, int, char*, int) = nullptr; // Xlib's, as SDL loaded it
static int (*sync_display)(Display*, Bool) = nullptr;
static Display* watched_display = nullptr;
static bool watching = false;

int32_t vexa_window_lost() { return lost_window.load(); }

// An error about the game's own window means it was destroyed under the game: the run ends through
// its shutdown, as after a close request. Other errors keep their earlier handling.
static int on_x_error(Display* display, XErrorEvent* e)
{
    const bool about_windows = e->error_code == BadDrawable || e->error_code == BadWindow;
    // Once the window is gone, taking down what was made with it fails the same way.
    if (about_windows && lost_window.load()) return 0;
    if (about_windows && e->resourceid == watched_window.load()) {
        if (!lost_window.exchange(1)) {
            char text[128] = "";
            if (error_text) error_text(display, e->error_code, text, sizeof text);
            vexa_log("The window was lost (%s, request %d.%d): ending the run\n", text, (int)e->request_code,
                     (int)e->minor_code);
        }
        return 0;
    }
    return earlier_error_handler ? earlier_error_handler(display, e) : 0;
}

// Xlib ends the process when this returns: what the shutdown would save is saved first.
[[noreturn]] static void end_on_io_error()
{
    vexa_log("X connection broken: saving before the end\n");
    static std::atomic<int32_t> once{0};
    if (!once.exchange(1)) vexa_ending.save();
    vexa_log_close();
    fflush(nullptr);
    _exit(1);
}

static int on_x_io_error(Display*) { end_on_io_error(); }

void vexa_watch_window(vexa_window* w)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!w || !w->native || !driver || strcmp(driver, "x11") != 0) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w->native, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watched_window = (unsigned long)info.info.x11.window;
    watched_display = info.info.x11.display;
    lost_window = 0;
    if (watching) return;
    // SDL loaded Xlib itself: its handlers are set in that copy, never in one loaded only here.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    auto set_error = (XErrorHandler(*)(XErrorHandler))dlsym(xlib, "XSetErrorHandler");
    auto set_io_error = (XIOErrorHandler(*)(XIOErrorHandler))dlsym(xlib, "XSetIOErrorHandler");
    error_text = (int (*)(Display*, int, char*, int))dlsym(xlib, "XGetErrorText");
    sync_display = (int (*)(Display*, Bool))dlsym(xlib, "XSync");
    if (set_error && set_io_error) {
        earlier_error_handler = set_error(on_x_error);
        set_io_error(on_x_io_error);
        watching = true;
    }
    dlclose(xlib);
}

void vexa_settle_window()
{
    // The errors of a lost window's taking down arrive while this handler still takes them.
    if (watching && lost_window.load() && watched_display && sync_display) sync_display(watched_display, False);
}
