// VEXA internals shared by the window, GL, event and clock files. Not for the game.
#pragma once
#include "platform/vexa.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct input_device;

enum : int32_t {
    VEXA_EVENT_QUEUE_SIZE = 256,
    VEXA_RELEASE_BIT = (int32_t)0x80000000u,
};

struct event_queue {                      // ordered by stamp; guarded by the window's event mutex
    int32_t head;                         // index of the oldest event
    int32_t count;                        // 0..256
    uint32_t code[VEXA_EVENT_QUEUE_SIZE]; // bit 31 set for a release
    uint32_t seconds[VEXA_EVENT_QUEUE_SIZE];
    uint32_t microseconds[VEXA_EVENT_QUEUE_SIZE];
};

struct vexa_gl_record {
    SDL_GLContext context;
    int32_t color_bits; // as asked (32 already turned into 24)
    int32_t alpha_bits, depth_bits, stencil_bits, accum_bits;
};

enum : int32_t { // vexa_window::flags
    VEXA_WF_SWITCHING = 2,
    VEXA_WF_THREADED = 4,
    VEXA_WF_FULLSCREEN = 8,
};

struct vexa_window {
    SDL_Window* native;
    vexa_frame frame;
    int32_t client_width, client_height; // under the frame mutex
    int32_t colour_bits;
    int32_t mode_width, mode_height;
    char* title;
    std::thread::id opening_thread;
    std::thread::id window_thread;
    std::thread message_thread;
    vexa_mutex* frame_mutex;
    const char** device_names;
    std::vector<const char*> device_names_building; // while the window opens
    input_device* devices;                          // newest first
    int32_t joystick_up;                            // SDL's joystick subsystem started for this window
    vexa_mutex* event_mutex;
    event_queue events;
    std::atomic<int32_t> close_flag;
    std::atomic<int32_t> focus_losses; // times the window lost the keyboard focus
    std::atomic<int32_t> paused;
    std::atomic<int32_t> flags;
    vexa_gl_record* gl;               // null for windows without a context
    const vexa_gl_record* gl_request; // while opening: the GL attributes the native window is made for
    int32_t video_up;                 // SDL video initialised by (and for) this window
    int32_t frame_open;               // begin_frame calls not yet ended (game thread only)

    // message-thread hand-shake: 0 waiting, 1 created, 2 thread ended
    std::mutex handshake_mutex;
    std::condition_variable handshake;
    int32_t handshake_state;
};

// Watches the X errors and the X connection of w (X11 only): see vexa_window_lost and vexa_ending.
void vexa_watch_window(vexa_window* w);
void vexa_settle_window(); // after a lost window is destroyed: takes its X errors before SDL's video ends

// Opens a window whose native window is made for an OpenGL context with these attributes.
vexa_window* vexa_window_open_gl(const char* title, int32_t width, int32_t height, int32_t flags,
                                 const vexa_gl_record* request);

// Window procedure: one SDL event for this window, on the window thread.
void vexa_window_handle_event(vexa_window* w, const SDL_Event& e);

// Input translation (the window procedure's input half).
void vexa_event_from_sdl(vexa_window* w, const SDL_Event& e);
int32_t vexa_scan_code_from_sdl(int32_t sdl_scancode); // 0..511 keyboard make code (+0x100 extended), -1 unknown
int32_t vexa_char_from_utf8(const char** text);        // next typed byte (1..255), 0 at the end, -1 unmappable
uint32_t vexa_clock_ms();                              // the one millisecond clock (injectable)
