// The window on SDL2: creation (here or on a message thread), display modes, mode switches and the
// window procedure's non-input half.
#include "platform/vexa_input.h"
#include "platform/vexa_private.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

static const char window_data_key[] = "vexa";

enum : int32_t { // private requests, carried as SDL user events
    VEXA_MSG_WAKE = 0x8001,
    VEXA_MSG_FULLSCREEN = 0x8006,
    VEXA_MSG_WINDOWED = 0x8007,
};

// Requests may outlive their window in SDL's queue: only live records are acted on.
static std::mutex live_mutex;
static std::vector<vexa_window*> live_windows;

static void live_set(vexa_window* w, bool on)
{
    std::lock_guard<std::mutex> lock(live_mutex);
    std::erase(live_windows, w);
    if (on) live_windows.push_back(w);
}

// Compares the address only and never reads through it, so w may point to a record already freed.
static bool live_has(vexa_window* w)
{
    std::lock_guard<std::mutex> lock(live_mutex);
    return std::find(live_windows.begin(), live_windows.end(), w) != live_windows.end();
}

static std::once_flag user_event_once;
static uint32_t user_event_type = (uint32_t)-1;

// Registered once, by whichever thread asks first. (uint32_t)-1 means SDL had no event numbers
// left, and post_request then sends nothing.
static uint32_t request_event_type()
{
    std::call_once(user_event_once, [] { user_event_type = SDL_RegisterEvents(1); });
    return user_event_type;
}

// May run on another thread than the window's: SDL_PushEvent locks the queue and copies e. The
// window travels as a bare pointer, which the receiver must check with live_has before reading
// through it.
static void post_request(vexa_window* w, int32_t message, intptr_t parameter)
{
    uint32_t type = request_event_type();
    if (type == (uint32_t)-1) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.user.code = message;
    e.user.data1 = w;
    e.user.data2 = (void*)parameter;
    SDL_PushEvent(&e);
}

// ---- display modes ----

static bool usable_depth(int32_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// 1 added, 0 already listed, -1 unusable depth.
static int mode_add(display_mode* out, int32_t* rows, const display_mode& m)
{
    if (!usable_depth(m.bits_per_pixel)) return -1;
    for (int32_t i = 0; i < *rows; ++i)
        if (out[i].width == m.width && out[i].height == m.height && out[i].bits_per_pixel == m.bits_per_pixel) return 0;
    out[(*rows)++] = m;
    return 1;
}

// Puts the stored mode first, then the others without duplicates or unusable depths, and ends with
// an all-zero row, so out needs room for count + 2 rows. With 1920x1080x32 stored and the modes
// 1920x1080x32 and 800x600x12, the first is a duplicate and the second has an unusable depth: the
// result is 1.
int32_t vexa_build_display_modes(const display_mode* stored, const display_mode* modes, int32_t count,
                                 display_mode* out)
{
    int32_t rows = 0;
    if (stored) mode_add(out, &rows, *stored);
    for (int32_t i = 0; i < count; ++i) mode_add(out, &rows, modes[i]);
    out[rows] = display_mode{0, 0, 0};
    return rows;
}

// Picks the mode that covers the request with the least width and height to spare, added together.
// For 1000x700, 1024x768 has 24 + 68 = 92 to spare and 1280x720 has 280 + 20 = 300, so 1024x768
// wins. A tie stays with the earlier row. If no mode is large enough the result is 0 and the
// outputs keep their values.
int vexa_choose_display_mode(const display_mode* list, int32_t width, int32_t height, int32_t* chosen_width,
                             int32_t* chosen_height)
{
    const display_mode* best = nullptr;
    int64_t best_surplus = 0;
    for (const display_mode* m = list; m->width || m->height || m->bits_per_pixel; ++m) {
        if (m->width < width || m->height < height) continue;
        int64_t surplus = (int64_t)(m->width - width) + (m->height - height);
        if (!best || surplus < best_surplus) {
            best = m;
            best_surplus = surplus;
        }
    }
    if (!best) return 0;
    *chosen_width = best->width;
    *chosen_height = best->height;
    return 1;
}

static std::mutex modes_mutex;
// Guarded by modes_mutex. Once built it is never freed or rebuilt, since vexa_get_display_modes
// hands the pointer out.
static display_mode* mode_list = nullptr;
static display_mode empty_mode_list[1] = {{0, 0, 0}};

static display_mode from_sdl(const SDL_DisplayMode& m)
{
    return display_mode{m.w, m.h, (int32_t)SDL_BITSPERPIXEL(m.format)};
}

// Needs SDL video up on this thread (or on the window thread that owns it).
static void build_mode_list_locked()
{
    // The caller holds modes_mutex. A failed allocation below leaves mode_list null, so a later
    // call tries again.
    if (mode_list) return;
    int count = SDL_GetNumDisplayModes(0);
    if (count < 0) count = 0;
    // Room for the desktop mode, SDL's own modes and the end row.
    display_mode* list = (display_mode*)calloc((size_t)count + 2, sizeof(display_mode));
    if (!list) return;
    int32_t rows = 0;
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(0, &desk) == 0) {
        display_mode m = from_sdl(desk);
        int added = mode_add(list, &rows, m);
        vexa_log("Registry mode is %dx%dx%d@%dhz%s\n", m.width, m.height, m.bits_per_pixel, desk.refresh_rate,
                 added < 0 ? " (ignored)" : "");
    }
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sm;
        if (SDL_GetDisplayMode(0, i, &sm) != 0) continue;
        display_mode m = from_sdl(sm);
        int added = mode_add(list, &rows, m);
        if (added)
            vexa_log("Found mode %dx%dx%d@%dhz%s\n", m.width, m.height, m.bits_per_pixel, sm.refresh_rate,
                     added < 0 ? " (ignored)" : "");
    }
    list[rows] = display_mode{0, 0, 0};
    mode_list = list;
}

const display_mode* vexa_get_display_modes()
{
    std::lock_guard<std::mutex> lock(modes_mutex);
    if (mode_list) return mode_list;
    // Without video up, the subsystem is started just for the query and shut down again, which
    // leaves SDL as it was found.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        build_mode_list_locked();
    } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        build_mode_list_locked();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return mode_list ? mode_list : empty_mode_list;
}

static void desktop_size(vexa_window* w, int32_t* width, int32_t* height, bool* known)
{
    SDL_DisplayMode desk;
    int display = w->native ? SDL_GetWindowDisplayIndex(w->native) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desk) == 0) {
        *width = desk.w;
        *height = desk.h;
        *known = true;
    } else {
        *width = 640;
        *height = 480;
        *known = false;
    }
}

// Chooses the fullscreen mode for width x height and gives it to the window; 1 when SDL accepted.
static int set_display_mode(vexa_window* w, int32_t width, int32_t height)
{
    int32_t desk_w, desk_h;
    bool desk_known;
    desktop_size(w, &desk_w, &desk_h, &desk_known);
    SDL_DisplayMode mode;
    SDL_zero(mode);
    if (width == 0 || height == 0) {
        w->mode_width = desk_w;
        w->mode_height = desk_h;
    } else {
        // Starting from the desktop size matters: vexa_choose_display_mode leaves both values
        // alone when no listed mode is large enough.
        int32_t cw = desk_w, ch = desk_h;
        {
            std::lock_guard<std::mutex> lock(modes_mutex);
            build_mode_list_locked();
            if (mode_list) vexa_choose_display_mode(mode_list, width, height, &cw, &ch);
        }
        w->mode_width = cw;
        w->mode_height = ch;
    }
    // Depth and refresh stay: SDL keeps the closest mode of that size.
    mode.w = w->mode_width;
    mode.h = w->mode_height;
    // At the desktop's size the whole desktop mode is taken, with its format and refresh rate.
    // desk_known keeps the 640x480 fallback of desktop_size out of this.
    if (desk_known && mode.w == desk_w && mode.h == desk_h) {
        SDL_DisplayMode desk;
        if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(w->native), &desk) == 0) mode = desk;
    }
    return SDL_SetWindowDisplayMode(w->native, &mode) == 0;
}

static void set_paused(vexa_window* w, int32_t value)
{
    // Taken so that a switch waits for the frame in progress.
    vexa_mutex_lock(w->frame_mutex);
    w->paused = value;
    vexa_mutex_unlock(w->frame_mutex);
}

static void store_client_size(vexa_window* w)
{
    // With a GL context the drawable's size in pixels replaces the window's size. The frame mutex
    // guards the pair, so a reader holding it can't see a new width with an old height.
    int dw = 0, dh = 0;
    SDL_GetWindowSize(w->native, &dw, &dh);
    vexa_mutex_lock(w->frame_mutex);
    if (w->gl) // set and cleared by the game thread under this mutex
        SDL_GL_GetDrawableSize(w->native, &dw, &dh);
    w->client_width = dw;
    w->client_height = dh;
    vexa_mutex_unlock(w->frame_mutex);
}

// Only a window opened without VEXA_FIXED_SIZE can switch; a fixed one returns 0 untouched. The
// mode is set before SDL_SetWindowFullscreen, because SDL enters fullscreen with the mode stored
// for the window. VEXA_WF_FULLSCREEN comes back on only after the native calls.
static int go_fullscreen(vexa_window* w, int32_t width, int32_t height)
{
    if (!(w->flags & VEXA_WF_SWITCHING)) return 0;
    w->flags &= ~VEXA_WF_FULLSCREEN;
    set_display_mode(w, width, height);
    SDL_SetWindowFullscreen(w->native, SDL_WINDOW_FULLSCREEN);
    SDL_ShowWindow(w->native);
    w->flags |= VEXA_WF_FULLSCREEN;
    return 1;
}

// For a fixed-size window only the flag is cleared. Border and resizing come after leaving
// fullscreen, since SDL doesn't change them on a fullscreen window. A width or height of 0 stands
// for the desktop size.
static void go_windowed(vexa_window* w, int32_t width, int32_t height)
{
    w->flags &= ~VEXA_WF_FULLSCREEN;
    if (!(w->flags & VEXA_WF_SWITCHING)) return;
    SDL_SetWindowFullscreen(w->native, 0);
    SDL_SetWindowBordered(w->native, SDL_TRUE);
    SDL_SetWindowResizable(w->native, SDL_TRUE);
    if (width == 0 || height == 0) {
        bool known;
        desktop_size(w, &width, &height, &known);
    }
    SDL_SetWindowSize(w->native, width, height);
    SDL_SetWindowPosition(w->native, 0, 0);
    SDL_ShowWindow(w->native);
}

// ---- window procedure (non-input messages) ----

static vexa_window* record_of(uint32_t window_id)
{
    // Null comes back for id 0, for an SDL window without a record and for one whose data
    // destroy_native has cleared; the event then falls to the pumping window.
    SDL_Window* native = window_id ? SDL_GetWindowFromID(window_id) : nullptr;
    return native ? (vexa_window*)SDL_GetWindowData(native, window_data_key) : nullptr;
}

// SDL keeps one queue for all windows, so the event may belong to another window than w. Requests
// name their window in data1; other events are matched by their SDL window id, with w as the
// fallback.
void vexa_window_handle_event(vexa_window* w, const SDL_Event& e)
{
    if (e.type == request_event_type()) {
        vexa_window* target = (vexa_window*)e.user.data1;
        // live_has must come before the thread test, which reads through target. The thread test
        // keeps the native calls on the thread that made the window.
        if (!target || !live_has(target) || target->window_thread != std::this_thread::get_id()) return;
        // Undoes the packing of vexa_window_set_mode: 1024 << 16 | 768 is 67109632, which splits
        // into 1024 and 768 again.
        int32_t width = (int32_t)((intptr_t)e.user.data2 >> 16), height = (int32_t)((intptr_t)e.user.data2 & 0xFFFF);
        switch (e.user.code) {
        case VEXA_MSG_WAKE:
            target->close_flag = 1;
            break;
        case VEXA_MSG_FULLSCREEN:
            if (target->close_flag) break;
            // paused stays 1 until the new client size is stored, so it covers the whole switch
            // and not just the native calls.
            set_paused(target, 1);
            go_fullscreen(target, width, height);
            store_client_size(target);
            set_paused(target, 0);
            break;
        case VEXA_MSG_WINDOWED:
            if (target->close_flag) break;
            set_paused(target, 1);
            go_windowed(target, width, height);
            store_client_size(target);
            set_paused(target, 0);
            break;
        }
        return;
    }
    if (e.type == SDL_QUIT) return; // the close request already queued 0xDEAD; the window stays
    vexa_window* target = nullptr;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        target = record_of(e.window.windowID);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        target = record_of(e.key.windowID);
        break;
    case SDL_TEXTINPUT:
        target = record_of(e.text.windowID);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        target = record_of(e.button.windowID);
        break;
    case SDL_MOUSEMOTION:
        target = record_of(e.motion.windowID);
        break;
    case SDL_MOUSEWHEEL:
        target = record_of(e.wheel.windowID);
        break;
    default:
        break;
    }
    if (!target) target = w; // input without a focus window goes to the pumping window
    // Once close_flag is set, input and window events are dropped, so nothing more is queued for a
    // window on its way out.
    if (!target || target->close_flag || target->window_thread != std::this_thread::get_id()) return;
    if (e.type != SDL_WINDOWEVENT) {
        vexa_event_from_sdl(target, e);
        return;
    }
    switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        vexa_mutex_lock(target->frame_mutex);
        bool has_gl = target->gl != nullptr;
        vexa_mutex_unlock(target->frame_mutex);
        if (has_gl) store_client_size(target);
        vexa_log("WM_SIZE message %dx%d\n", e.window.data1, e.window.data2);
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        // The close button only queues an event; close_flag is untouched and the window stays open
        // until vexa_window_close.
        vexa_event_push_now(target, VEXA_CLOSE_REQUEST, 1);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        target->focus_losses++;
        break;
    default:
        break;
    }
}

int32_t vexa_focus_losses(vexa_window* w) { return w ? w->focus_losses.load() : 0; }

static void dispatch_pending(vexa_window* w)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) vexa_window_handle_event(w, e);
}

void vexa_pump_messages(vexa_window* w)
{
    if (!w) return;
    // The message thread empties the queue itself. Events taken here would be on the wrong thread,
    // where vexa_window_handle_event drops them.
    if (w->flags & VEXA_WF_THREADED) {
        std::this_thread::yield();
        return;
    }
    if (w->native) dispatch_pending(w);
}

// ---- native window ----

static void set_gl_attributes(const vexa_gl_record* r)
{
    // SDL's GL attributes are global and apply to the next window created, so what an earlier
    // window asked for is cleared first.
    SDL_GL_ResetAttributes();
    int red = 0, green = 0, blue = 0;
    switch (r->color_bits) {
    case 24:
        red = green = blue = 8;
        break;
    case 16:
        red = 5;
        green = 6;
        blue = 5;
        break;
    case 15:
        red = green = blue = 5;
        break;
    default:
        break; // let the system pick
    }
    if (red) {
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
    }
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, r->alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r->depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, r->stencil_bits);
    // The total is shared evenly among four channels: 32 gives 8 each.
    int accum = r->accum_bits > 0 ? r->accum_bits / 4 : 0;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The game draws with GL 1.x and ARB extensions: never a core profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// Takes down whatever create_native managed to make, so it also serves after a failed start: parts
// never made are null or 0 and are skipped. It runs on the window thread. The order counts:
// devices go before the joystick subsystem, and the window before the video subsystem.
static void destroy_native(vexa_window* w)
{
    free(w->device_names);
    w->device_names = nullptr;
    vexa_devices_destroy(w);
    if (w->joystick_up) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        w->joystick_up = 0;
    }
    // Off the live list before the window goes, so that requests still queued for w are refused by
    // live_has.
    live_set(w, false);
    if (w->native) {
        vexa_log("Destroying window\n");
        SDL_SetWindowData(w->native, window_data_key, nullptr);
        if (w->flags & VEXA_WF_FULLSCREEN)
            SDL_SetWindowFullscreen(w->native, 0); // gives the display its stored mode back
        SDL_DestroyWindow(w->native);
        vexa_settle_window();
        w->native = nullptr;
        vexa_log("Window shutdown complete\n");
    }
    if (w->video_up) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        w->video_up = 0;
    }
}

// On the window thread. 0 on failure (what was made stays for destroy_native).
static int create_native(vexa_window* w)
{
    // Set before any event is handled, since the handler compares it with the running thread.
    w->window_thread = std::this_thread::get_id();
    // Has to precede the SDL start. Otherwise SDL turns SIGINT and SIGTERM into SDL_QUIT, which
    // vexa_window_handle_event ignores, and Ctrl+C would no longer end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        vexa_log("SDL: %s\n", SDL_GetError());
        vexa_set_error("Can't register window class\n");
        return 0;
    }
    w->video_up = 1;
    // Without a display SDL falls back on a driver that draws nowhere: the game would run unseen.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = getenv("SDL_VIDEODRIVER");
    // A driver without a display is still accepted when SDL_VIDEODRIVER names exactly that one.
    if (driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy")) && !(asked && !strcmp(asked, driver))) {
        vexa_log("SDL chose the '%s' video driver: no display\n", driver);
        vexa_set_error("No display to open the window on: DISPLAY (or WAYLAND_DISPLAY) must name a running one\n");
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(modes_mutex);
        build_mode_list_locked();
    }
    uint32_t style = SDL_WINDOW_SHOWN;
    bool fullscreen = w->flags & VEXA_WF_FULLSCREEN;
    if ((w->flags & VEXA_WF_SWITCHING) && !fullscreen) style |= SDL_WINDOW_RESIZABLE;
    if (w->gl_request) {
        style |= SDL_WINDOW_OPENGL;
        set_gl_attributes(w->gl_request);
        vexa_log("Choosing pixel format\n");
    }
    if (w->client_width <= 0 || w->client_height <= 0) {
        bool known;
        desktop_size(w, &w->client_width, &w->client_height, &known);
    }
    vexa_log("Creating window\n");
    w->native = SDL_CreateWindow(w->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w->client_width,
                                 w->client_height, style);
    if (!w->native) {
        vexa_log("SDL: %s\n", SDL_GetError());
        if (w->gl_request) vexa_log("No suitable pixel formats found\n");
        vexa_set_error("Can't create window!\n");
        return 0;
    }
    if (w->gl_request) vexa_log("Setting pixel format %d\n", (int)SDL_GetWindowPixelFormat(w->native));
    // Both mutexes must exist before live_set: a mode request for a live window locks frame_mutex
    // in set_paused.
    w->frame_mutex = vexa_mutex_create();
    w->event_mutex = vexa_mutex_create();
    if (!w->frame_mutex || !w->event_mutex) return 0;
    if (fullscreen) {
        // Cleared first because go_fullscreen turns it back on only for a window that can switch;
        // a fixed-size one stays windowed with the flag off.
        w->flags &= ~VEXA_WF_FULLSCREEN;
        go_fullscreen(w, w->client_width, w->client_height);
    }
    SDL_SetWindowData(w->native, window_data_key, w);
    // SDL_SetWindowData returns the previous value and not success, so reading the data back is
    // the check.
    if (SDL_GetWindowData(w->native, window_data_key) != w) {
        vexa_set_error("Can't set window user data\n");
        return 0;
    }
    live_set(w, true);
    vexa_watch_window(w);
    SDL_RaiseWindow(w->native);
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->native, &cw, &ch);
    if (cw > 0 && ch > 0) {
        w->client_width = cw;
        w->client_height = ch;
    }
    return 1;
}

static void handshake_set(vexa_window* w, int32_t state)
{
    std::lock_guard<std::mutex> lock(w->handshake_mutex);
    w->handshake_state = state;
    w->handshake.notify_all();
}

// Waits for a state and not for a signal: the state only grows, so a late waiter returns at once.
// 2 also satisfies a wait for 1, which is how the opener learns of a failed creation.
static int32_t handshake_wait(vexa_window* w, int32_t at_least)
{
    std::unique_lock<std::mutex> lock(w->handshake_mutex);
    w->handshake.wait(lock, [&] { return w->handshake_state >= at_least; });
    return w->handshake_state;
}

// The window is made, pumped and destroyed on this one thread. State 1 is reported only after a
// successful creation, state 2 in both cases once destroy_native is done.
static void message_thread_main(vexa_window* w)
{
    if (create_native(w)) {
        handshake_set(w, 1);
        while (!w->close_flag) {
            SDL_Event e;
            // The timeout bounds how long a set close_flag goes unnoticed when no event arrives:
            // about 100 ms.
            if (SDL_WaitEventTimeout(&e, 100)) {
                vexa_window_handle_event(w, e);
                dispatch_pending(w);
            }
        }
    }
    destroy_native(w);
    handshake_set(w, 2);
}

// The native window must be gone and the message thread joined by now: destroying a std::thread
// that is still joinable ends the program. The mutexes are null if creation stopped early.
static void free_record(vexa_window* w)
{
    if (w->frame_mutex) vexa_mutex_close(w->frame_mutex);
    if (w->event_mutex) vexa_mutex_close(w->event_mutex);
    free(w->title);
    delete w;
}

// The message thread needs Xlib's own locking, which SDL turns on for X11 only.
static bool threads_allowed()
{
    // Judged from the environment alone: DISPLAY must be set, and SDL_VIDEODRIVER unset, empty or
    // "x11". With "wayland" the result is false.
    const char* display = getenv("DISPLAY");
    const char* driver = getenv("SDL_VIDEODRIVER");
    return display && *display && (!driver || !*driver || !strcmp(driver, "x11"));
}

vexa_window* vexa_window_open_gl(const char* title, int32_t width, int32_t height, int32_t flags,
                                 const vexa_gl_record* request)
{
    // The () zeroes the plain fields, and the cleanup functions rely on it: null or 0 there means
    // never made.
    vexa_window* w = new (std::nothrow) vexa_window();
    if (!w) return nullptr;
    w->title = strdup(title ? title : "");
    if (!w->title) {
        delete w;
        return nullptr;
    }
    vexa_option_bool("fullscreen", 0); // kept for the option word only; nothing acts on it
    bool threaded = vexa_option_bool("threaded", 0);
    if (threaded && !threads_allowed()) {
        vexa_log("The message thread needs X11: threaded is off\n");
        threaded = false;
    }
    vexa_log("Options:\n");
    vexa_log("%10s [%s]\n", "threaded:", threaded ? "on" : "off");
    // (Linux timers already run at millisecond resolution: nothing to ask for.)
    w->client_width = width;
    w->client_height = height;
    w->colour_bits = flags & 0xFF;
    int32_t wf = 0;
    if (!(flags & VEXA_FIXED_SIZE)) wf |= VEXA_WF_SWITCHING;
    if (threaded) wf |= VEXA_WF_THREADED;
    if (flags & VEXA_FULLSCREEN) wf |= VEXA_WF_FULLSCREEN;
    w->flags = wf;
    w->opening_thread = std::this_thread::get_id();
    // Borrowed for the opening only and cleared further down, so request need not outlive this
    // call. It is set before the thread starts because create_native reads it.
    w->gl_request = request;
    // The window class name, as other tools of the desktop know it.
    setenv("SDL_VIDEO_X11_WMCLASS", "GameWindowClass", 1);

    if (threaded) {
        vexa_log("Starting message processing thread\n");
        try {
            w->message_thread = std::thread(message_thread_main, w);
        } catch (const std::system_error&) {
            vexa_set_error("Can't create thread!\n");
            free_record(w);
            return nullptr;
        }
        // A state other than 1 is 2 here: the thread has already run destroy_native, so only the
        // join and the record remain.
        if (handshake_wait(w, 1) != 1) {
            w->message_thread.join();
            free_record(w);
            return nullptr;
        }
    } else if (!create_native(w)) {
        destroy_native(w);
        free_record(w);
        return nullptr;
    }
    w->gl_request = nullptr;
    if (!vexa_input_open(w)) {
        vexa_window_close(w);
        return nullptr;
    }
    return w;
}

vexa_window* vexa_window_open(const char* title, int32_t width, int32_t height, int32_t flags)
{
    return vexa_window_open_gl(title, width, height, flags, nullptr);
}

// The pointer is invalid afterwards. In threaded mode the message thread destroys the native
// window and this call waits for it; otherwise that happens right here, so the caller must be on
// the thread that opened the window.
void vexa_window_close(vexa_window* w)
{
    if (!w) return;
    if (w->flags & VEXA_WF_THREADED) {
        vexa_log("Setting close flag\n");
        w->close_flag = 1;
        // Just wakes the loop early; close_flag alone ends it after the timeout.
        post_request(w, VEXA_MSG_WAKE, 0);
        handshake_wait(w, 2);
        w->message_thread.join();
        vexa_log("Message processing thread done\n");
    } else {
        w->close_flag = 1;
        destroy_native(w);
    }
    free_record(w);
}

// Only queues the request: 1 doesn't mean that the switch has happened. The window thread carries
// it out later, without a message thread in the next vexa_pump_messages.
int vexa_window_set_mode(vexa_window* w, int32_t width, int32_t height, int32_t flags)
{
    if (!w) return 0;
    // Sizes travel as width * 65536 + height.
    width = width < 0 ? 0 : width > 0x7FFF ? 0x7FFF : width;
    // With width held to 15 bits and height to 16, the two can't run into each other and the
    // packed value is at most 0x7FFFFFFF. Negative sizes become 0, which stands for the desktop
    // size.
    height = height < 0 ? 0 : height > 0xFFFF ? 0xFFFF : height;
    post_request(w, (flags & VEXA_FULLSCREEN) ? VEXA_MSG_FULLSCREEN : VEXA_MSG_WINDOWED,
                 (intptr_t)width << 16 | height);
    return 1;
}

void* vexa_window_get_hwnd(vexa_window* w) { return w ? w->native : nullptr; }

// The array belongs to w and is freed when the window closes.
const char* const* vexa_get_device_names(vexa_window* w) { return w ? w->device_names : nullptr; }
