// The window and its GL frames on a real X display (Xvfb under the test script).
#include "tests/platform/test_support.h"
#include "platform/vexa_private.h"

#include <GL/gl.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Xlib calls a window manager would make, reached through the library SDL already loaded.
struct xlib_calls {
    // Each pointer takes its type from the Xlib header through decltype, so calls are checked like
    // direct ones. They stay null until load() has run.
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XSendEvent) send_event = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XGetClassHint) get_class_hint = nullptr;
    decltype(&XFree) free = nullptr;
    bool load()
    {
        // Opening a library that is already loaded hands back the same copy. It is not closed
        // again here, so the pointers stay valid after load() returns.
        void* lib = dlopen("libX11.so.6", RTLD_NOW);
        if (!lib) return false;
        intern_atom = (decltype(intern_atom))dlsym(lib, "XInternAtom");
        send_event = (decltype(send_event))dlsym(lib, "XSendEvent");
        flush = (decltype(flush))dlsym(lib, "XFlush");
        get_class_hint = (decltype(get_class_hint))dlsym(lib, "XGetClassHint");
        free = (decltype(free))dlsym(lib, "XFree");
        // One missing symbol fails the whole load, so callers need no null checks of their own.
        return intern_atom && send_event && flush && get_class_hint && free;
    }
};

// Writes the two results only when it returns true; on false the caller's variables keep whatever
// they held.
bool x11_of(vexa_window* w, Display** display, Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout of the struct the caller was built with, so it
    // must be set before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo((SDL_Window*)vexa_window_get_hwnd(w), &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *window = info.info.x11.window;
    return true;
}

// The Xlib calls, and the X display and window behind this window.
::testing::AssertionResult x_target(vexa_window* w, xlib_calls* x, Display** display, Window* window)
{
    // An AssertionResult instead of a bool lets the caller's ASSERT_TRUE print which of the two
    // steps failed.
    if (!x->load()) return ::testing::AssertionFailure() << "no Xlib calls in libX11.so.6";
    if (!x11_of(w, display, window)) return ::testing::AssertionFailure() << "the window has no X11 display";
    return ::testing::AssertionSuccess();
}

// What the window manager sends when the user clicks the close box.
void send_close_box(vexa_window* w)
{
    xlib_calls x;
    Display* display;
    Window window;
    // A failure here leaves only this helper. The calling test records it and runs on to its own
    // next check.
    ASSERT_TRUE(x_target(w, &x, &display, &window));
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = x.intern_atom(display, "WM_PROTOCOLS", False);
    // Format 32 means the data is read as longs: l[0] carries the protocol atom and l[1] the time.
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)x.intern_atom(display, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    // With an empty mask and no propagation the X server delivers the event to the client that
    // created the window, whatever events it selected.
    x.send_event(display, window, False, NoEventMask, &e);
    // XSendEvent only fills Xlib's output buffer; without the flush the request could sit there
    // while the test waits for its effect.
    x.flush(display);
}

// A key as the X server delivers it (keycodes of the evdev keymap Xvfb uses).
void send_x_key(vexa_window* w, unsigned keycode, bool press)
{
    xlib_calls x;
    Display* display;
    Window window;
    ASSERT_TRUE(x_target(w, &x, &display, &window));
    XEvent e = {};
    e.xkey.type = press ? KeyPress : KeyRelease;
    e.xkey.display = display;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(display);
    e.xkey.time = CurrentTime;
    e.xkey.keycode = keycode;
    e.xkey.same_screen = True;
    // Unlike the close message, a key goes out under the mask for its own kind, and may pass up to
    // a parent window if nobody selected it on this one.
    x.send_event(display, window, True, press ? KeyPressMask : KeyReleaseMask, &e);
    x.flush(display);
}

// Takes events until one with this code arrives (or two seconds pass).
bool wait_for_event(vexa_window* w, int32_t want, int32_t* down)
{
    // Events with other codes are taken and dropped, so a test that expects several must wait for
    // them in the order they are queued. After a timeout, down may hold the state of some other
    // event.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        int32_t code = 0;
        while (vexa_get_event(w, &code, down))
            if (code == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Runs for the full time without looking for anything. Tests use it to let pending window events
// settle, or to give an unwanted late effect the chance to show before they check that it did not
// happen.
void pump_for(vexa_window* w, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        vexa_pump_messages(w);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Pumps until a frame of this size can begin (or two seconds pass); the switch happens on the window thread.
bool frame_size_becomes(vexa_window* w, int32_t width, int32_t height)
{
    // If no frame could begin at all, the failure text shows -1x-1, which tells that case from a
    // frame of the wrong size.
    int32_t last_w = -1, last_h = -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        vexa_pump_messages(w);
        // A null frame only means not yet. A frame that did begin is ended before its size is
        // judged, so neither way out of the loop leaves one open.
        if (vexa_frame* f = vexa_gl_begin_frame(w)) {
            bool match = f->width == width && f->height == height;
            last_w = f->width;
            last_h = f->height;
            vexa_gl_end_frame(w);
            if (match) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "frame stays " << last_w << "x" << last_h << ", not " << width << "x" << height;
    return false;
}

// Pumps until the window thread has made the switch (or two seconds pass).
bool becomes_fullscreen(vexa_window* w, bool on)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        vexa_pump_messages(w);
        // The masked flag is reduced to true or false before it is compared with on. A window that
        // is still paused keeps the wait going even when the flag already matches.
        if (((w->flags & VEXA_WF_FULLSCREEN) != 0) == on && !w->paused) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class WindowTest : public PlatformState {
protected:
    // The base set-up runs first, so options left in the environment are cleared even for a test
    // that is then skipped. An empty DISPLAY counts as none.
    void SetUp() override
    {
        PlatformState::SetUp();
        const char* display = getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (test.sh starts Xvfb)";
    }
    // Call it before opening the window, as the tests here do. The reload is needed because
    // setting the variable alone does not make the library read it again; the base fixture's
    // clean() undoes both.
    void use_threads(bool on)
    {
        setenv("VEXA_OPTIONS", on ? "[threaded:yes]" : "[threaded:no]", 1);
        vexa_options_reload();
    }
};

// Window tests run once with the window thread and once without; the parameter says which.
class WindowThreads : public WindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // GTEST_SKIP returns only from the base SetUp, so this one carries on and has to ask
        // whether the test was skipped.
        if (!IsSkipped()) use_threads(GetParam());
    }
};

// Gives names such as Window/ModeSwitch.OpensFullscreen/Threaded in place of a bare parameter
// index. The two runs then also get scratch folders with different names.
std::string threads_name(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Unthreaded"; }

// Clears to a colour, draws an immediate-mode quad in the middle, reads both back, presents.
void draw_and_check_frame(vexa_window* w, int32_t width, int32_t height)
{
    // Expects a GL window with no frame open, and ends the frame it began. It can be called
    // repeatedly, which also shows that the last frame was properly finished.
    vexa_frame* f = vexa_gl_begin_frame(w);
    ASSERT_TRUE(f);
    EXPECT_EQ(width, f->width);
    EXPECT_EQ(height, f->height);
    EXPECT_EQ(0, f->pixels);
    EXPECT_EQ(0, f->pitch);
    glViewport(0, 0, f->width, f->height);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Immediate mode only exists in a compatibility context.
    glMatrixMode(GL_PROJECTION);
    // With both matrices at identity the vertices are clip coordinates, so the quad covers the
    // middle half each way. In a 96x64 frame that is x 24 to 72 and y 16 to 48: pixel (48,32) is
    // green and pixel (1,1) keeps the red clear colour.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    glFinish();
    unsigned char corner[4] = {}, middle[4] = {};
    // The pixels are read before the frame ends, because a buffer swap leaves the contents of the
    // back buffer undefined.
    glReadBuffer(GL_BACK);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    // GL keeps an error flag until it is asked for, so this one check covers all the calls above.
    EXPECT_EQ(GL_NO_ERROR, (int)glGetError());
    EXPECT_EQ(255, corner[0]);
    EXPECT_EQ(0, corner[1]);
    EXPECT_EQ(0, corner[2]);
    EXPECT_EQ(0, middle[0]);
    EXPECT_EQ(255, middle[1]);
    EXPECT_EQ(0, middle[2]);
    EXPECT_NE(0, vexa_gl_end_frame(w));
}

TEST_F(WindowTest, GlWindowDrawsAndPresentsFrames)
{
    // The log has to be open before the window, or the lines about its creation would be missed.
    std::string log = open_log("window.log");
    vexa_window* w = vexa_gl_open("Skarvel", 96, 64, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w) << vexa_get_error();
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    // GL may give more depth bits than were asked for, so this is a lower bound.
    EXPECT_GE(depth, 16);
    EXPECT_EQ(nullptr, strstr((const char*)glGetString(GL_VERSION), "Core"));
    SDL_Window* native = (SDL_Window*)vexa_window_get_hwnd(w);
    EXPECT_STREQ("Skarvel", SDL_GetWindowTitle(native));
    int attr = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &attr);
    EXPECT_EQ(1, attr);
    draw_and_check_frame(w, 96, 64);
    draw_and_check_frame(w, 96, 64);

    xlib_calls x;
    Display* display;
    Window window;
    ASSERT_TRUE(x_target(w, &x, &display, &window));
    XClassHint hint = {};
    ASSERT_NE(0, x.get_class_hint(display, window, &hint));
    EXPECT_STREQ("GameWindowClass", hint.res_class);
    // XGetClassHint allocates both strings and leaves them to the caller to release.
    x.free(hint.res_name);
    x.free(hint.res_class);

    const char* const* names = vexa_get_device_names(w);
    ASSERT_TRUE(names);
    vexa_gl_close(w);
    // The log is closed after the window, so that it holds the shutdown lines, and before it is
    // read. Each line is searched for from the start of the text, so the test checks that it is
    // present, not the order.
    vexa_log_close();
    std::string text = read_file(log);
    for (const char* line : {"Options:\n", " threaded: [off]\n", "Choosing pixel format\n", "Creating window\n",
                             "Creating OpenGL context\n", "Deleting OpenGL context\n", "Destroying window\n",
                             "Window shutdown complete\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
}

TEST_F(WindowTest, HiddenWindowGivesNoFrame)
{
    vexa_window* w = vexa_gl_open("Skarvel", 64, 48, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    SDL_Window* native = (SDL_Window*)vexa_window_get_hwnd(w);
    SDL_HideWindow(native);
    // Asked twice, so that a refused begin is also shown not to block the next one.
    EXPECT_EQ(nullptr, vexa_gl_begin_frame(w));
    EXPECT_EQ(nullptr, vexa_gl_begin_frame(w));
    SDL_ShowWindow(native);
    pump_for(w, 50);
    draw_and_check_frame(w, 64, 48);
    vexa_gl_close(w);
}

TEST_F(WindowTest, WindowWithoutContextHasNoFrames)
{
    // Opened without GL, so a frame can neither begin nor end: begin gives null and end gives 0.
    // Closing a null window must be harmless too.
    vexa_window* w = vexa_window_open("plain", 64, 48, 0);
    ASSERT_TRUE(w);
    EXPECT_EQ(nullptr, vexa_gl_begin_frame(w));
    EXPECT_EQ(0, vexa_gl_end_frame(w));
    vexa_window_close(w);
    vexa_window_close(nullptr);
}

TEST_F(WindowTest, EndWithoutBeginDoesNotReleaseForeignLock)
{
    vexa_window* w = vexa_gl_open("Skarvel", 64, 48, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    // On a GL window an end with no begin still reports success, and the full frame drawn
    // afterwards shows that the frame lock still works.
    EXPECT_NE(0, vexa_gl_end_frame(w));
    draw_and_check_frame(w, 64, 48);
    vexa_gl_close(w);
}

TEST_F(WindowTest, ThreadedOpenAndCloseTwice)
{
    std::string log = open_log("threaded.log");
    use_threads(true);
    // The second round shows that closing the window ends its thread completely enough for a new
    // window to start another.
    for (int round = 0; round < 2; ++round) {
        vexa_window* w = vexa_gl_open("Skarvel", 80, 60, 32, 0, 16, 0, 0);
        ASSERT_TRUE(w) << "round " << round << ": " << vexa_get_error();
        draw_and_check_frame(w, 80, 60);
        // Input reaches the queue through the message thread alone.
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        SDL_PushEvent(&e);
        // Starts at a value that is neither pressed nor released, so the check below can only pass
        // if the event set it.
        int32_t down = -1;
        EXPECT_TRUE(wait_for_event(w, VEXA_KEY_BASE + 0x01, &down)) << "round " << round;
        EXPECT_EQ(1, down);
        draw_and_check_frame(w, 80, 60);
        vexa_gl_close(w);
    }
    vexa_log_close();
    std::string text = read_file(log);
    size_t starts = 0, ends = 0;
    // Stepping on by one character keeps find from returning the same match for ever.
    for (size_t at = 0; (at = text.find("Starting message processing thread\n", at)) != std::string::npos; ++at)
        ++starts;
    for (size_t at = 0; (at = text.find("Message processing thread done\n", at)) != std::string::npos; ++at) ++ends;
    EXPECT_EQ(2u, starts);
    EXPECT_EQ(2u, ends);
    EXPECT_NE(std::string::npos, text.find(" threaded: [on]\n"));
}

TEST_F(WindowTest, KeysFromXServerCarryMakeCodes)
{
    vexa_window* w = vexa_gl_open("Skarvel", 64, 48, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    pump_for(w, 50);
    // An X keycode here is the evdev number plus 8. Right Ctrl is 97 + 8 = 105, and its code 0x11D
    // is 0x1D with 0x100 added for an extended key. A is 30 + 8 = 38, and 30 is 0x1E.
    send_x_key(w, 105, true); // Right Ctrl: extended make code 0x11D
    int32_t down = -1;
    EXPECT_TRUE(wait_for_event(w, VEXA_KEY_BASE + 0x11D, &down));
    EXPECT_EQ(1, down);
    send_x_key(w, 105, false);
    EXPECT_TRUE(wait_for_event(w, VEXA_KEY_BASE + 0x11D, &down));
    EXPECT_EQ(0, down);
    send_x_key(w, 38, true); // A: make code 0x1E, and the typed character
    // The key code is awaited before the character; the other way round, the wait for the
    // character would throw the key event away.
    EXPECT_TRUE(wait_for_event(w, VEXA_KEY_BASE + 0x1E, &down));
    EXPECT_TRUE(wait_for_event(w, 'a', &down));
    send_x_key(w, 38, false);
    vexa_gl_close(w);
}

class CloseRequest : public WindowThreads {};

TEST_P(CloseRequest, QueuesDeadAndLeavesWindowOpen)
{
    vexa_window* w = vexa_gl_open("Skarvel", 64, 48, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    SDL_Window* native = (SDL_Window*)vexa_window_get_hwnd(w);
    // Taken while the window surely exists. Looking the id up later gives null if SDL has
    // destroyed the window, so the native pointer need not be trusted for that.
    uint32_t id = SDL_GetWindowID(native);
    send_close_box(w);
    int32_t down = -1;
    ASSERT_TRUE(wait_for_event(w, VEXA_CLOSE_REQUEST, &down));
    EXPECT_EQ(1, down);
    pump_for(w, 50);
    EXPECT_EQ(native, SDL_GetWindowFromID(id));
    EXPECT_FALSE(SDL_GetWindowFlags(native) & SDL_WINDOW_HIDDEN);
    draw_and_check_frame(w, 64, 48);
    // A second click queues a second request.
    send_close_box(w);
    EXPECT_TRUE(wait_for_event(w, VEXA_CLOSE_REQUEST, &down));
    vexa_gl_close(w);
}

INSTANTIATE_TEST_SUITE_P(Window, CloseRequest, ::testing::Values(false, true), threads_name);

TEST_F(WindowTest, SetModeResizesWindowAndFrame)
{
    vexa_window* w = vexa_gl_open("Skarvel", 64, 48, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    // A return of 1 does not mean that the new size is in force yet, hence the wait before
    // drawing.
    EXPECT_EQ(1, vexa_window_set_mode(w, 120, 90, 0));
    EXPECT_TRUE(frame_size_becomes(w, 120, 90));
    draw_and_check_frame(w, 120, 90);
    // 0 x 0: the desktop's size.
    const display_mode* modes = vexa_get_display_modes();
    EXPECT_GT(modes[0].width, 0);
    EXPECT_EQ(1, vexa_window_set_mode(w, 0, 0, 0));
    EXPECT_TRUE(frame_size_becomes(w, modes[0].width, modes[0].height));
    vexa_gl_close(w);
}

class ModeSwitch : public WindowThreads {};

TEST_P(ModeSwitch, FullscreenAndBackToWindow)
{
    vexa_window* w = vexa_gl_open("Skarvel", 64, 48, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    // Asking less than any listed mode takes the smallest mode that fits, on Xvfb the desktop's.
    const display_mode* modes = vexa_get_display_modes();
    int32_t fw = 0, fh = 0;
    // The expected mode comes from the same list and the same chooser the test can call itself, so
    // no desktop size is written into the test.
    ASSERT_EQ(1, vexa_choose_display_mode(modes, 320, 240, &fw, &fh));
    EXPECT_EQ(1, vexa_window_set_mode(w, 320, 240, VEXA_FULLSCREEN));
    // Xvfb has no window manager to resize a fullscreen window, so the chosen mode is what shows.
    SDL_Window* native = (SDL_Window*)vexa_window_get_hwnd(w);
    // mode_width and mode_height are read only after this wait, since the window thread may still
    // be making the switch.
    EXPECT_TRUE(becomes_fullscreen(w, true));
    EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(fw, w->mode_width);
    EXPECT_EQ(fh, w->mode_height);
    EXPECT_EQ(1, vexa_window_set_mode(w, 100, 80, 0));
    EXPECT_TRUE(becomes_fullscreen(w, false));
    EXPECT_TRUE(frame_size_becomes(w, 100, 80));
    EXPECT_FALSE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);
    draw_and_check_frame(w, 100, 80);
    vexa_gl_close(w);
}

TEST_P(ModeSwitch, OpensFullscreen)
{
    // When opening, the fullscreen flag is combined with the colour depth in one argument;
    // vexa_window_set_mode takes it as an argument of its own.
    vexa_window* w = vexa_gl_open("Skarvel", 640, 480, 32 | VEXA_FULLSCREEN, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(1, vexa_choose_display_mode(vexa_get_display_modes(), 640, 480, &fw, &fh));
    EXPECT_TRUE(becomes_fullscreen(w, true));
    EXPECT_EQ(fw, w->mode_width);
    EXPECT_EQ(fh, w->mode_height);
    vexa_frame* f = vexa_gl_begin_frame(w);
    EXPECT_TRUE(f);
    // A missing frame is recorded without leaving the test, so the window is still closed.
    if (f) vexa_gl_end_frame(w);
    vexa_gl_close(w);
}

INSTANTIATE_TEST_SUITE_P(Window, ModeSwitch, ::testing::Values(false, true), threads_name);

TEST_F(WindowTest, FixedSizeWindowRefusesModeSwitch)
{
    vexa_window* w = vexa_gl_open("Skarvel", 64, 48, 32 | VEXA_FIXED_SIZE, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    vexa_window_set_mode(w, 120, 90, 0);
    // Leaves time for a wrongly accepted resize to arrive; checking at once could pass too early.
    pump_for(w, 100);
    draw_and_check_frame(w, 64, 48);
    vexa_gl_close(w);
}

// A fatal path may close the window in mid-frame (out of memory while drawing). The close must not then
// wait for a window thread that is itself waiting for that frame to end.
TEST_F(WindowTest, CloseInMidFrameDoesNotHang)
{
    use_threads(true);
    vexa_window* w = vexa_gl_open("Skarvel", 64, 48, 32, 0, 16, 0, 0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(vexa_gl_begin_frame(w));
    // The switch makes the window thread wait for the frame mutex.
    vexa_window_set_mode(w, 100, 80, 0);
    // Gives the window thread time to reach the mutex, so that the close really meets a waiting
    // thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::atomic<bool> closed{false};
    std::thread watchdog([&closed] {
        // Allows 1000 waits of 10 ms, about ten seconds. A main thread stuck in the close cannot
        // report a failure, so the watchdog ends the process itself, and _exit does so without
        // running exit handlers that might block as well.
        for (int i = 0; i < 1000 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!closed) {
            fprintf(stderr, "vexa_gl_close in mid-frame hangs\n");
            _exit(1);
        }
    });
    vexa_gl_close(w);
    // Must come before the join, or the watchdog would run out its time and end the process.
    closed = true;
    watchdog.join();
}

TEST_F(WindowTest, DisplayModesStartWithDesktopAndEndWithZeroRow)
{
    const display_mode* modes = vexa_get_display_modes();
    ASSERT_TRUE(modes);
    // SDL answers the desktop query only while video is up. Subsystem starts are counted, so the
    // matching quit takes back just this one.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_DisplayMode desk;
    ASSERT_EQ(0, SDL_GetDesktopDisplayMode(0, &desk));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(desk.w, modes[0].width);
    EXPECT_EQ(desk.h, modes[0].height);
    int rows = 0;
    while (modes[rows].width || modes[rows].height || modes[rows].bits_per_pixel) ++rows;
    // The count stops at the first row whose three fields are all zero, so at least one real mode
    // must come before it.
    EXPECT_GE(rows, 1);
    EXPECT_EQ(modes, vexa_get_display_modes()); // one list for the run
}

} // namespace
