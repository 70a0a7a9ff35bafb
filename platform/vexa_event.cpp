// The window's queue of time-stamped input events, and SDL's input turned into its codes.
#include "platform/vexa_input.h"
#include "platform/vexa_private.h"

// ---- the queue ----

static bool later(const event_queue& q, int32_t slot, uint32_t seconds, uint32_t microseconds)
{
    // Seconds decide and microseconds break a tie. An equal stamp is not later, which keeps events
    // of the same time in the order they were pushed.
    return q.seconds[slot] > seconds || (q.seconds[slot] == seconds && q.microseconds[slot] > microseconds);
}

// After the last queued event not later than this one (normally the tail); a full queue drops it.
static void queue_put(event_queue& q, uint32_t code, uint32_t seconds, uint32_t microseconds)
{
    if (q.count >= VEXA_EVENT_QUEUE_SIZE) return;
    // Walks back from the tail over later events. With stamps 1, 2, 4 queued and 3 arriving, it
    // goes from position 3 to 2 and stops, since 2 is not later than 3.
    int32_t at = q.count;
    while (at > 0 && later(q, (q.head + at - 1) % VEXA_EVENT_QUEUE_SIZE, seconds, microseconds)) --at;
    // Shifts from the tail downwards, so each entry is copied to its new slot before its old one
    // is overwritten. Positions count from the head and wrap round the ring.
    for (int32_t i = q.count; i > at; --i) {
        int32_t to = (q.head + i) % VEXA_EVENT_QUEUE_SIZE, from = (q.head + i - 1) % VEXA_EVENT_QUEUE_SIZE;
        q.code[to] = q.code[from];
        q.seconds[to] = q.seconds[from];
        q.microseconds[to] = q.microseconds[from];
    }
    int32_t slot = (q.head + at) % VEXA_EVENT_QUEUE_SIZE;
    q.code[slot] = code;
    q.seconds[slot] = seconds;
    q.microseconds[slot] = microseconds;
    q.count++;
}

void vexa_event_push(vexa_window* w, int32_t code, int32_t down, int32_t seconds, int32_t microseconds)
{
    if (!w || !w->event_mutex) return;
    // The top bit marks a release, so the code itself keeps 31 bits: the release of code 0x101 is
    // stored as 0x80000101, its press as plain 0x101.
    uint32_t stored = ((uint32_t)code & 0x7FFFFFFFu) | (down ? 0u : 0x80000000u);
    vexa_mutex_lock(w->event_mutex);
    queue_put(w->events, stored, (uint32_t)seconds, (uint32_t)microseconds);
    vexa_mutex_unlock(w->event_mutex);
}

void vexa_event_push_now(vexa_window* w, int32_t code, int32_t down)
{
    int32_t s = 0, us = 0;
    vexa_get_time(&s, &us);
    vexa_event_push(w, code, down, s, us);
}

// Removes the oldest event if the limit allows it. Any output pointer may be null, and when 0 is
// returned none of the outputs has been written.
static int take(vexa_window* w, int32_t* code, int32_t* down, int32_t* seconds, int32_t* microseconds,
                const uint32_t* limit)
{
    int got = 0;
    vexa_mutex_lock(w->event_mutex);
    event_queue& q = w->events;
    // The queue is sorted, so testing the head is enough: if it is too late, so is everything
    // behind it. An event stamped exactly at the limit is still given out.
    if (q.count > 0 && !(limit && later(q, q.head, limit[0], limit[1]))) {
        uint32_t c = q.code[q.head];
        if (code) *code = (int32_t)(c & 0x7FFFFFFFu);
        if (down) *down = (c & 0x80000000u) ? 0 : 1;
        if (seconds) *seconds = (int32_t)q.seconds[q.head];
        if (microseconds) *microseconds = (int32_t)q.microseconds[q.head];
        q.head = (q.head + 1) % VEXA_EVENT_QUEUE_SIZE;
        q.count--;
        got = 1;
    }
    vexa_mutex_unlock(w->event_mutex);
    return got;
}

// The shared body of the three public getters. It returns one event per call, so a caller drains
// the queue by calling until it gets 0.
static int get_event(vexa_window* w, int32_t* code, int32_t* down, int32_t* seconds, int32_t* microseconds,
                     const uint32_t* limit)
{
    if (!w || !w->event_mutex) return 0;
    vexa_pump_messages(w);
    // Devices are polled only when this first try finds nothing to give; the second try then picks
    // up what the poll queued.
    if (take(w, code, down, seconds, microseconds, limit)) return 1;
    // The event mutex is not held here, so a device's poll can push through vexa_event_push, which
    // takes it.
    vexa_devices_poll(w->devices);
    return take(w, code, down, seconds, microseconds, limit);
}

int vexa_get_event(vexa_window* w, int32_t* code, int32_t* down)
{
    return get_event(w, code, down, nullptr, nullptr, nullptr);
}

int vexa_get_event_timed(vexa_window* w, int32_t* code, int32_t* down, int32_t* seconds, int32_t* microseconds)
{
    return get_event(w, code, down, seconds, microseconds, nullptr);
}

int vexa_get_event_until(vexa_window* w, int32_t* code, int32_t* down, int32_t seconds, int32_t microseconds)
{
    // The limit is compared unsigned, like the stored stamps. Events after it stay in the queue
    // for a later call.
    uint32_t limit[2] = {(uint32_t)seconds, (uint32_t)microseconds};
    return get_event(w, code, down, nullptr, nullptr, limit);
}

// ---- SDL's input ----

// The keyboard's make codes (set 1), + 0x100 for the extended (E0) keys, by SDL scancode.
static const struct {
    int16_t sdl;
    // The 0x100 keeps apart keys that share a make code: Return is 0x1C and the keypad's Enter
    // 0x11C. Some rows share a whole code, such as the two with 0x2B, so the table can't be
    // reversed without loss.
    int16_t scan;
} scan_codes[] = {
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0x137},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_HOME, 0x147},
    {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_DELETE, 0x153},
    {SDL_SCANCODE_END, 0x14F},
    {SDL_SCANCODE_PAGEDOWN, 0x151},
    {SDL_SCANCODE_RIGHT, 0x14D},
    {SDL_SCANCODE_LEFT, 0x14B},
    {SDL_SCANCODE_DOWN, 0x150},
    {SDL_SCANCODE_UP, 0x148},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
    {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x11C},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0x15D},
    {SDL_SCANCODE_POWER, 0x15E},
    {SDL_SCANCODE_KP_EQUALS, 0x59},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68},
    {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6A},
    {SDL_SCANCODE_F20, 0x6B},
    {SDL_SCANCODE_F21, 0x6C},
    {SDL_SCANCODE_F22, 0x6D},
    {SDL_SCANCODE_F23, 0x6E},
    {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_MUTE, 0x120},
    {SDL_SCANCODE_VOLUMEUP, 0x130},
    {SDL_SCANCODE_VOLUMEDOWN, 0x12E},
    {SDL_SCANCODE_AUDIOMUTE, 0x120},
    {SDL_SCANCODE_AUDIONEXT, 0x119},
    {SDL_SCANCODE_AUDIOPREV, 0x110},
    {SDL_SCANCODE_AUDIOSTOP, 0x124},
    {SDL_SCANCODE_AUDIOPLAY, 0x122},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0x15B},
    {SDL_SCANCODE_RCTRL, 0x11D},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_RGUI, 0x15C},
};

int32_t vexa_scan_code_from_sdl(int32_t sdl_scancode)
{
    static int16_t table[SDL_NUM_SCANCODES];
    static std::once_flag once;
    // Built on first use; call_once makes other threads wait until the table is complete.
    std::call_once(once, [] {
        // Static storage starts as zero, which would pass for a scan code. The caller drops a key
        // only when the result is negative.
        for (int16_t& t : table) t = -1;
        for (const auto& row : scan_codes) table[row.sdl] = row.scan;
    });
    if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES) return -1;
    return table[sdl_scancode];
}

// The code points 0x80-0x9F of the Windows Western code page, which the typed-character codes follow.
static const uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decodes one character and moves the caller's pointer past it. The end of the string gives 0
// without moving; what is malformed or outside the code page gives -1. Every non-zero result has
// moved the pointer by at least one byte, which is what lets a caller's loop finish.
int32_t vexa_char_from_utf8(const char** text)
{
    const unsigned char* p = (const unsigned char*)*text;
    if (!*p) return 0;
    uint32_t cp;
    int len;
    // The lead byte tells the length and gives the top bits. The euro sign, E2 82 AC, starts with
    // 2, grows to 0x82 and then to 0x20AC, which the table below turns into 0x80.
    if (p[0] < 0x80) {
        cp = p[0];
        len = 1;
    } else if ((p[0] & 0xE0) == 0xC0) {
        cp = p[0] & 0x1F;
        len = 2;
    } else if ((p[0] & 0xF0) == 0xE0) {
        cp = p[0] & 0x0F;
        len = 3;
    } else if ((p[0] & 0xF8) == 0xF0) {
        cp = p[0] & 0x07;
        len = 4;
    } else {
        *text += 1;
        // A stray continuation byte or an impossible lead byte is skipped alone, so decoding picks
        // up again at the next character.
        return -1;
    }
    // The terminating zero is no continuation byte, so a sequence cut off by the end of the string
    // stops there and nothing beyond it is read.
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) { // cut short: skip only what was read
            *text += i;
            return -1;
        }
        cp = cp << 6 | (p[i] & 0x3F);
    }
    *text += len;
    // ASCII and 0xA0 to 0xFF have the same numbers in Unicode and in the code page. Code points
    // 0x80 to 0x9F do not, so they go on to the table search.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return (int32_t)cp;
    // The index is the offset from 0x80: 0x2122 stands at 25 and gives 0x99. Zero entries are
    // positions without a character.
    for (int i = 0; i < 32; ++i)
        if (cp1252_high[i] && cp1252_high[i] == cp) return 0x80 + i;
    return -1;
}

// Splits SDL's millisecond stamp into the queue's two parts: 12345 ms becomes 12 s and 345000 us.
static void stamp_of(uint32_t ms, int32_t* seconds, int32_t* microseconds)
{
    *seconds = (int32_t)(ms / 1000);
    *microseconds = (int32_t)(ms % 1000 * 1000);
}

// The control characters a key gives as a typed character as well (SDL's text input leaves them out).
static int32_t control_char_of(int32_t sdl_scancode)
{
    switch (sdl_scancode) {
    case SDL_SCANCODE_BACKSPACE:
        return 8;
    case SDL_SCANCODE_TAB:
        return 9;
    // Both Enter keys type the same character, though their scan codes differ.
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

void vexa_event_from_sdl(vexa_window* w, const SDL_Event& e)
{
    int32_t s = 0, us = 0;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int32_t scan = vexa_scan_code_from_sdl(e.key.keysym.scancode);
        // A key without a scan code leaves no event at all, neither press nor release.
        if (scan < 0) return;
        stamp_of(e.key.timestamp, &s, &us);
        bool down = e.type == SDL_KEYDOWN;
        vexa_event_push(w, VEXA_KEY_BASE + scan, down, s, us); // repeats are presses too
        // Pushed after the key with the same stamp, so the reader gets the key first and then the
        // character. Typed characters are only ever presses; no release follows them.
        if (down)
            if (int32_t c = control_char_of(e.key.keysym.scancode)) vexa_event_push(w, c, 1, s, us);
        break;
    }
    case SDL_TEXTINPUT: {
        stamp_of(e.text.timestamp, &s, &us);
        const char* p = e.text.text;
        // Only 0 ends the loop. A -1 counts as true, so a character the code page lacks is passed
        // over and the rest of the text still arrives.
        while (int32_t c = vexa_char_from_utf8(&p))
            if (c > 0) vexa_event_push(w, c, 1, s, us);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int32_t code = e.button.button == SDL_BUTTON_LEFT ? VEXA_MOUSE_LEFT
            : e.button.button == SDL_BUTTON_MIDDLE        ? VEXA_MOUSE_MIDDLE
            : e.button.button == SDL_BUTTON_RIGHT         ? VEXA_MOUSE_RIGHT
                                                          : 0;
        // Buttons other than these three go neither to the queue nor to the mouse device.
        if (!code) return;
        stamp_of(e.button.timestamp, &s, &us);
        vexa_event_push(w, code, e.type == SDL_MOUSEBUTTONDOWN, s, us);
        // The same click also goes to the mouse as a device, which numbers its buttons 0 left, 1
        // right, 2 middle, unlike SDL, where the middle comes before the right.
        vexa_mouse_button_record(w,
                                 code == VEXA_MOUSE_LEFT        ? 0
                                     : code == VEXA_MOUSE_RIGHT ? 1
                                                                : 2,
                                 e.type == SDL_MOUSEBUTTONDOWN, e.button.timestamp);
        break;
    }
    case SDL_MOUSEMOTION:
        vexa_mouse_motion(w, e.motion.xrel, e.motion.yrel, 0);
        break;
    case SDL_MOUSEWHEEL:
        // One notch is 120. A flipped wheel reports the opposite sign, so it is turned back: y =
        // -1 when flipped gives 120.
        vexa_mouse_motion(w, 0, 0, e.wheel.y * 120 * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1));
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: // hats and axis motion are not events: axes are read by polling
        // The stick is named by its instance id, not by its index among the attached ones. The
        // record goes to the stick's own buffer rather than straight into the window's queue.
        vexa_stick_button_record(w, e.jbutton.which, e.jbutton.button, e.jbutton.state == SDL_PRESSED,
                                 e.jbutton.timestamp);
        break;
    default:
        break;
    }
}
