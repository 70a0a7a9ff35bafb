// VEXA: the platform layer under the whole game (window, GL context, events, audio, log, options).
// Every other subsystem reaches the desktop only through these calls.
#pragma once
#include <cstdint>
#include <cstddef>

// ---- options and log ----
int vexa_option_bool(const char* name, int def);        // [name:yes|on|no|off] from VEXA_OPTIONS, else def
int32_t vexa_option_int(const char* name, int32_t def); // [name:N] from VEXA_OPTIONS, else def
void vexa_log(const char* fmt, ...)                     // one stamped, flushed line to the log file
    __attribute__((format(printf, 1, 2)));
void vexa_log_close();                 // closes the log (also run at exit)
void vexa_set_error(const char* text); // logs "Error: %s\n", keeps the pointer
const char* vexa_get_error();          // the last error text ("Unknown" at first)
void vexa_options_reload();            // next option query re-reads VEXA_OPTIONS (tests)
void vexa_log_reset();                 // closes the log; the next vexa_log opens it afresh (tests)

// ---- small services ----
struct grow_array { // capacity 16 at first, doubled when full
    void* data;
    int32_t capacity;
    int32_t count;
    int32_t element_size;
};
int vexa_array_push(grow_array* array, const void* element); // appends a copy (zeroes if null); 0 on no memory

int vexa_get_time(int32_t* seconds, int32_t* microseconds); // monotonic ms clock split; returns 1
void vexa_set_clock(uint32_t (*milliseconds)());            // replaces the ms clock (tests); null restores SDL's
void vexa_sleep(int32_t seconds, int32_t microseconds);     // waits that long, to about a millisecond
void vexa_message_box(const char* title, const char* fmt,
                      ...) // modal OK box (skipped headless); text also to stderr and log
    __attribute__((format(printf, 2, 3)));

struct vexa_mutex;
vexa_mutex* vexa_mutex_create();    // recursive, unowned
int vexa_mutex_lock(vexa_mutex* m); // waits without time-out; returns 1
void vexa_mutex_unlock(vexa_mutex* m);
void vexa_mutex_close(vexa_mutex* m);

// ---- window and display modes ----
struct vexa_window;
struct vexa_frame { // valid from begin_frame to end_frame
    int32_t pixels; // 0 for GL windows
    int32_t width;
    int32_t height;
    int32_t pitch; // 0 for GL windows
    int32_t reserved;
};
struct display_mode {
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
};
enum : int32_t {
    VEXA_FIXED_SIZE = 0x100, // forbids display-mode switching
    VEXA_FULLSCREEN = 0x200,
};

// ---- ends from outside ----
// What must outlive a run that cannot take its window down (the X connection broke): the game fills
// it at start-up; the default saves nothing.
struct vexa_ending_hooks {
    void (*save)();
};
extern vexa_ending_hooks vexa_ending;
void vexa_catch_quit_signals(); // SIGTERM, SIGINT, SIGHUP only mark the run as ended; a second one ends it
int32_t vexa_quit_signal();     // the quit signal caught, 0 while none
int32_t vexa_window_lost();     // 1 once the window was destroyed under the game (an X error on it)

vexa_window* vexa_window_open(const char* title, int32_t width, int32_t height, int32_t flags); // null on failure
void vexa_window_close(vexa_window* w);                                                         // null does nothing
int vexa_window_set_mode(vexa_window* w, int32_t width, int32_t height, int32_t flags);         // posts a switch; 1
void* vexa_window_get_hwnd(vexa_window* w);   // the native (SDL) window
const display_mode* vexa_get_display_modes(); // desktop mode first, ended by a zero row
// Fills out (room for count + 2 rows) as the mode list: stored mode first when its depth is usable, then each
// listed mode of a usable depth not already present, then a zero row. Returns the rows before the zero row.
int32_t vexa_build_display_modes(const display_mode* stored, const display_mode* modes, int32_t count,
                                 display_mode* out);
// The listed mode at least width x height with the least surplus (first wins ties); 0 when none fits.
int vexa_choose_display_mode(const display_mode* list, int32_t width, int32_t height, int32_t* chosen_width,
                             int32_t* chosen_height);
const char* const* vexa_get_device_names(vexa_window* w); // null-terminated axis names
void vexa_pump_messages(vexa_window* w);                  // dispatch pending messages (threaded: yield)

// ---- GL context and frames ----
vexa_window* vexa_gl_open(const char* title, int32_t width, int32_t height, int32_t flags, int32_t alpha_bits,
                          int32_t depth_bits, int32_t stencil_bits, int32_t accum_bits);
void vexa_gl_close(vexa_window* w);              // deletes the context, closes the window
vexa_frame* vexa_gl_begin_frame(vexa_window* w); // null when no frame may be drawn now
int vexa_gl_end_frame(vexa_window* w);           // present; non-zero on success
void vexa_gl_unlock(vexa_mutex* m);              // releases the frame mutex

// ---- input events ----
enum : int32_t {
    VEXA_KEY_BASE = 0x1000, // + scan code
    VEXA_MOUSE_LEFT = 0x2000,
    VEXA_MOUSE_MIDDLE = 0x2001,
    VEXA_MOUSE_RIGHT = 0x2002,
    VEXA_CLOSE_REQUEST = 0xDEAD,
};
int vexa_get_event(vexa_window* w, int32_t* code, int32_t* down); // 1 when an event was taken
int vexa_get_event_timed(vexa_window* w, int32_t* code, int32_t* down, int32_t* seconds, int32_t* microseconds);
int vexa_get_event_until(vexa_window* w, int32_t* code, int32_t* down, int32_t seconds, int32_t microseconds);
void vexa_event_push(vexa_window* w, int32_t code, int32_t down, int32_t seconds, int32_t microseconds);
void vexa_event_push_now(vexa_window* w, int32_t code, int32_t down);
// Times the window lost the keyboard focus since it opened (a button let go elsewhere is never
// heard); 0 for null.
int32_t vexa_focus_losses(vexa_window* w);

// ---- names of keys, buttons and axes; aliases ----
struct vexa_axis; // a named axis: absolute -32767..32767, relative motion, or cursor pixels
int vexa_lookup_key(vexa_window* w, int32_t* code, const char* name); // alias resolved, key or device button; 1
const char* vexa_key_name(vexa_window* w, int32_t code);      // printable name that looks up to code; null for none
int vexa_key_code_from_name(int32_t* code, const char* name); // 1 when name is a key name
vexa_axis* vexa_axis_open(vexa_window* w, const char* name);  // "<device>.axis[i]" or "<device> axis i"; null
int32_t vexa_axis_read(vexa_axis* a);
void vexa_axis_close(vexa_axis* a);                        // null does nothing
int vexa_alias_add(const char* alias, const char* target); // 1; 0 (logged) when it exists or on no memory
const char* vexa_alias_resolve(const char* name);          // the alias's target, else name (one step)
const char* vexa_intern(const char* text);                 // the one stored copy, for the run; null on no memory
int vexa_name_compare(const char* a, const char* b);       // 0 when equal ignoring case, blanks and '_' as one space
void vexa_use_system_key_names(int on);                    // 0: only the built-in table (tests); default 1

// ---- audio: one current driver (DirectSound-style, waveOut-style or readback) behind these calls ----
// Samples are unsigned 8-bit mono, 128 = silence. Sounds belong to the driver that made them and are
// freed before it closes. With no driver current every call does nothing (results 0 or null).
typedef intptr_t vexa_audio;
struct vexa_sound;
vexa_audio vexa_audio_open(vexa_window* w); // first device driver that opens, or 0
vexa_audio vexa_audio_open_readback(vexa_window* w, int32_t rate, int32_t fragment); // mixer without device
void vexa_audio_close(vexa_audio a);                                                 // closes the current driver
int vexa_audio_update(vexa_audio a);          // once per main-loop pass; returns 1
const uint8_t* vexa_audio_read(vexa_audio a); // readback: one mixed stereo fragment; else null
const char* vexa_audio_driver_name();         // "dsound", "waveout", "readback" or null

// count samples at rate Hz (0: the output rate, or 22050 for the DirectSound-style driver); null on failure
vexa_sound* vexa_sound_create(vexa_audio a, int32_t count, const uint8_t* samples, int32_t rate);
vexa_sound* vexa_sound_clone(vexa_sound* s);              // shares the samples; null on failure
void vexa_sound_free(vexa_sound* s);                      // stops and frees; null does nothing
int vexa_sound_play(vexa_sound* s);                       // from the start; 1 on success
int vexa_sound_stop(vexa_sound* s);                       // 1
int vexa_sound_set_rate(vexa_sound* s, int32_t hz);       // playback rate; 1 on success
int vexa_sound_set_volume(vexa_sound* s, int32_t volume); // 0..32767; 1 on success
int vexa_sound_set_pan(vexa_sound* s, int32_t pan);       // -32768 left .. 32767 right; 1 on success
int vexa_sound_set_loop(vexa_sound* s, int32_t flag);     // non-zero loops; 1
int32_t vexa_sound_get_position(vexa_sound* s);           // play offset in samples
int vexa_sound_write(vexa_sound* s, int32_t count, const uint8_t* data, int32_t offset); // ring write; 1 on success
