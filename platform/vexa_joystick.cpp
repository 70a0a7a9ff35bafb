// Joysticks as named devices: enumerated once when the window opens, axes read by polling, buttons
// arriving as time-stamped records from the window procedure. The system's joysticks (SDL) sit behind
// vexa_stick_api so that tests can attach devices of any shape.
#include "platform/vexa_input.h"
#include "platform/vexa_private.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <string>

enum : int32_t {
    STICK_AXES_MAX = 100,
    STICK_BUTTONS_MAX = 500,
    STICK_RECORDS = 25,     // buffered button records between two polls
    STICK_NAME_SUFFIX = 12, // room for "#<n>" behind the name
    STICK_POLLED = 1,       // flags
    STICK_RELATIVE = 2,
};

struct stick_record {
    int32_t button;
    int32_t down;
    uint32_t stamp;
};

struct stick_device {
    input_device base;
    void* stick;            // the system's handle
    int32_t instance;       // the id its button records carry
    int32_t* axis_values;   // latest value, or the motion summed since the last read
    uint8_t* button_states; // 0x80 pressed, 0 released
    uint32_t adjustment;    // ms taken off the device's stamps; only grows
    int32_t flags;
    SDL_mutex* records_mutex; // the records come from the window thread
    stick_record records[STICK_RECORDS];
    int32_t record_count;
    char name[]; // the unique name, with room for the suffix
};

// ---- SDL's joysticks, and the mouse as a device of its own ----

// With option dinputsticksonly off the mouse is one more device, listed first: three relative axes
// (x, y, wheel) summed from the window procedure's motion, and buttons left, right, middle.
enum : int32_t { MOUSE_INSTANCE = -2 };
static bool mouse_listed = false;
static std::atomic<int32_t> mouse_motion[3];
static char mouse_stick; // the mouse's handle: only its address is used

struct sdl_stick {
    SDL_Joystick* joystick;
    int32_t axes, balls;
    int32_t ball_motion[]; // x, y per ball, summed until read
};

static thread_local char sdl_text[64];

static int32_t sdl_count() { return (SDL_NumJoysticks() > 0 ? SDL_NumJoysticks() : 0) + (mouse_listed ? 1 : 0); }

// Index 0 is the mouse when it is listed; the joysticks follow.
static int32_t joystick_index(int32_t index) { return mouse_listed ? index - 1 : index; }

static const char* sdl_instance_name(int32_t index)
{
    if (joystick_index(index) < 0) return "Mouse";
    snprintf(sdl_text, sizeof sdl_text, "Joystick %d", (int)joystick_index(index) + 1);
    return sdl_text;
}

static const char* sdl_product_name(int32_t index)
{
    if (joystick_index(index) < 0) return "Mouse";
    const char* name = SDL_JoystickNameForIndex(joystick_index(index));
    return name ? name : "";
}

static void* sdl_open(int32_t index)
{
    if (joystick_index(index) < 0) {
        for (std::atomic<int32_t>& m : mouse_motion) m = 0;
        return &mouse_stick;
    }
    SDL_Joystick* j = SDL_JoystickOpen(joystick_index(index));
    if (!j) return nullptr;
    int32_t axes = SDL_JoystickNumAxes(j), balls = SDL_JoystickNumBalls(j);
    axes = axes > 0 ? axes : 0;
    balls = balls > 0 ? balls : 0;
    sdl_stick* s = (sdl_stick*)calloc(1, sizeof(sdl_stick) + sizeof(int32_t) * 2 * (size_t)balls);
    if (!s) {
        SDL_JoystickClose(j);
        return nullptr;
    }
    s->joystick = j;
    s->axes = axes;
    s->balls = balls;
    return s;
}

static int32_t sdl_instance_id(void* stick)
{
    if (stick == &mouse_stick) return MOUSE_INSTANCE;
    return (int32_t)SDL_JoystickInstanceID(((sdl_stick*)stick)->joystick);
}

static void sdl_caps(void* stick, int32_t* axes, int32_t* buttons)
{
    if (stick == &mouse_stick) {
        *axes = 3;
        *buttons = 3;
        return;
    }
    sdl_stick* s = (sdl_stick*)stick;
    int32_t b = SDL_JoystickNumButtons(s->joystick);
    *axes = s->axes + 2 * s->balls;
    *buttons = b > 0 ? b : 0;
}

// Axes first, then two relative axes per trackball.
static int32_t sdl_axis_objects(void* stick)
{
    if (stick == &mouse_stick) return 3;
    sdl_stick* s = (sdl_stick*)stick;
    return s->axes + 2 * s->balls;
}

static const char* sdl_axis_object_name(void* stick, int32_t index)
{
    if (stick == &mouse_stick) return index == 0 ? "X-axis" : index == 1 ? "Y-axis" : "Wheel";
    sdl_stick* s = (sdl_stick*)stick;
    if (index < s->axes)
        snprintf(sdl_text, sizeof sdl_text, "Axis %d", (int)index);
    else
        snprintf(sdl_text, sizeof sdl_text, "Ball %d %c", (int)(index - s->axes) / 2,
                 (index - s->axes) & 1 ? 'Y' : 'X');
    return sdl_text;
}

static int32_t sdl_axis_object_relative(void* stick, int32_t index)
{
    if (stick == &mouse_stick) return 1;
    return index >= ((sdl_stick*)stick)->axes;
}

static int32_t sdl_button_objects(void* stick)
{
    if (stick == &mouse_stick) return 3;
    int32_t b = SDL_JoystickNumButtons(((sdl_stick*)stick)->joystick);
    return b > 0 ? b : 0;
}

static const char* sdl_button_object_name(void* stick, int32_t index)
{
    if (stick == &mouse_stick) return index == 0 ? "Left" : index == 1 ? "Right" : "Middle";
    snprintf(sdl_text, sizeof sdl_text, "Button %d", (int)index);
    return sdl_text;
}

static int32_t sdl_read_axis(void* stick, int32_t index)
{
    if (stick == &mouse_stick) return index >= 0 && index < 3 ? mouse_motion[index].exchange(0) : 0;
    sdl_stick* s = (sdl_stick*)stick;
    // The device's state now, whichever thread pumps the window (SDL locks its joysticks itself).
    SDL_JoystickUpdate();
    if (index < s->axes) return SDL_JoystickGetAxis(s->joystick, index);
    int32_t ball = (index - s->axes) / 2;
    if (ball >= s->balls) return 0;
    int dx = 0, dy = 0;
    if (SDL_JoystickGetBall(s->joystick, ball, &dx, &dy) == 0) { // gives both; keep the other for later
        s->ball_motion[2 * ball] += dx;
        s->ball_motion[2 * ball + 1] += dy;
    }
    int32_t& motion = s->ball_motion[index - s->axes];
    int32_t value = motion;
    motion = 0;
    return value;
}

static void sdl_close(void* stick)
{
    if (stick == &mouse_stick) return;
    sdl_stick* s = (sdl_stick*)stick;
    SDL_JoystickClose(s->joystick);
    free(s);
}

static const vexa_stick_api sdl_sticks = {
    sdl_count,          sdl_instance_name,      sdl_product_name,
    sdl_open,           sdl_instance_id,        sdl_caps,
    sdl_axis_objects,   sdl_axis_object_name,   sdl_axis_object_relative,
    sdl_button_objects, sdl_button_object_name, sdl_read_axis,
    sdl_close,
};

static const vexa_stick_api* stick_api = &sdl_sticks;

void vexa_set_stick_api(const vexa_stick_api* api) { stick_api = api ? api : &sdl_sticks; }

// ---- the device operations ----

static stick_device* stick_of(input_device* d) { return (stick_device*)d; }

// The device stays open from window open to close: acquiring has nothing left to do.
static int stick_acquire(input_device*) { return 1; }

static void stick_close_axes(input_device*) {}

static void stick_poll(input_device* d)
{
    stick_device* s = stick_of(d);
    stick_record taken[STICK_RECORDS];
    SDL_LockMutex(s->records_mutex);
    int32_t n = s->record_count;
    memcpy(taken, s->records, sizeof(stick_record) * (size_t)n);
    s->record_count = 0;
    SDL_UnlockMutex(s->records_mutex);
    for (int32_t i = 0; i < n; ++i) {
        const stick_record& r = taken[i];
        uint8_t state = r.down ? 0x80 : 0;
        if (r.button < 0 || r.button >= d->button_count || r.button >= VEXA_DEVICE_BUTTONS_MAX ||
            s->button_states[r.button] == state)
            continue;
        s->button_states[r.button] = state;
        // A device clock running ahead would put presses into the future: pull it back to now.
        uint32_t time = r.stamp - s->adjustment, now = vexa_clock_ms();
        if ((int32_t)(time - now) > 0) {
            s->adjustment += time - now;
            time = now;
        }
        vexa_event_push(d->window, (int32_t)(d->id + (uint32_t)r.button), r.down ? 1 : 0, (int32_t)(time / 1000),
                        (int32_t)(time % 1000 * 1000));
    }
}

static int32_t stick_read_axis(input_device* d, int32_t index)
{
    stick_device* s = stick_of(d);
    stick_poll(d);
    if (index < 0 || index >= d->axis_count) return 0;
    int32_t raw = stick_api->read_axis(s->stick, index);
    if (s->flags & STICK_RELATIVE) {
        int32_t value = s->axis_values[index] + raw;
        s->axis_values[index] = 0;
        return value;
    }
    s->axis_values[index] = raw < -32767 ? -32767 : raw > 32767 ? 32767 : raw;
    return s->axis_values[index];
}

static void stick_free(stick_device* s)
{
    if (s->stick) stick_api->close(s->stick);
    if (s->records_mutex) SDL_DestroyMutex(s->records_mutex);
    free(s->axis_values);
    free(s->button_states);
    free(s);
}

static void stick_destroy(input_device* d)
{
    stick_device* s = stick_of(d);
    vexa_log("Killing %s\n", s->name);
    if (s->adjustment > 0) vexa_log("Timestamp adjustment was %d\n", (int)s->adjustment);
    stick_free(s);
}

uint32_t vexa_stick_adjustment(const input_device* d)
{
    return d && d->poll == stick_poll ? ((const stick_device*)d)->adjustment : 0;
}

void vexa_stick_button_record(vexa_window* w, int32_t instance_id, int32_t button, int32_t down, uint32_t stamp)
{
    for (input_device* d = vexa_window_devices(w); d; d = d->next) {
        if (d->poll != stick_poll || stick_of(d)->instance != instance_id) continue;
        stick_device* s = stick_of(d);
        if (!d->buttons_enabled) return;
        SDL_LockMutex(s->records_mutex);
        if (s->record_count < STICK_RECORDS) // a full buffer loses the newest, as the queue does
            s->records[s->record_count++] = stick_record{button, down, stamp};
        SDL_UnlockMutex(s->records_mutex);
        return;
    }
}

// ---- enumeration ----

// The instance name without blanks and dots, made unique among the window's devices with "#2", "#3" ...
static void unique_name(vexa_window* w, const char* instance, char* out, size_t room)
{
    size_t n = 0;
    for (const char* p = instance; *p && n + STICK_NAME_SUFFIX < room; ++p)
        if (*p != '.' && !isspace((unsigned char)*p)) out[n++] = *p;
    out[n] = 0;
    for (int32_t k = 2; vexa_device_find(w, out) && k < 1000000; ++k) snprintf(out + n, room - n, "#%d", (int)k);
}

// 1 to go on with the next device, 0 to end the roll call.
static int add_stick(vexa_window* w, int32_t index)
{
    const char* instance = stick_api->instance_name(index);
    instance = instance ? instance : "";
    const char* product = stick_api->product_name(index);
    size_t room = strlen(instance) + STICK_NAME_SUFFIX + 1;
    stick_device* s = (stick_device*)calloc(1, sizeof(stick_device) + room);
    if (!s) {
        vexa_log("Out of memory\n");
        return 0;
    }
    vexa_log("%s (%s)\n", instance, product ? product : "");
    input_device* d = &s->base;
    unique_name(w, instance, s->name, room);
    d->name = s->name;
    d->id = vexa_device_make_id(w, s->name);
    d->enable_buttons = stick_acquire;
    d->open_axes = stick_acquire;
    d->close_axes = stick_close_axes;
    d->read_axis = stick_read_axis;
    d->poll = stick_poll;
    d->destroy = stick_destroy;

    s->stick = stick_api->open(index);
    if (!s->stick) {
        vexa_log("Can't create \"%s\"\n", s->name);
        free(s);
        return 1;
    }
    s->instance = stick_api->instance_id(s->stick);
    int32_t caps_axes = 0, caps_buttons = 0;
    stick_api->caps(s->stick, &caps_axes, &caps_buttons);
    if (caps_axes <= 0 && caps_buttons <= 0) {
        vexa_log("Ignoring Dunsel device\n");
        stick_free(s);
        return 1;
    }
    vexa_log("%d axes, %d keys\n", (int)caps_axes, (int)caps_buttons);

    int32_t axes = stick_api->axis_objects(s->stick);
    if (axes > STICK_AXES_MAX) {
        vexa_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n",
                 stick_api->axis_object_name(s->stick, STICK_AXES_MAX));
        axes = STICK_AXES_MAX;
    }
    int32_t buttons = stick_api->button_objects(s->stick);
    if (buttons > STICK_BUTTONS_MAX) {
        vexa_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s\"\n",
                 stick_api->button_object_name(s->stick, STICK_BUTTONS_MAX));
        buttons = STICK_BUTTONS_MAX;
    }
    axes = axes > 0 ? axes : 0;
    buttons = buttons > 0 ? buttons : 0;
    if (axes != caps_axes)
        vexa_log("Axis count (%d) doesn't match actual number of axes (%d)\n", (int)caps_axes, (int)axes);
    if (buttons != caps_buttons)
        vexa_log("Button count (%d) doesn't match actual number of buttons (%d)\n", (int)caps_buttons, (int)buttons);
    d->axis_count = axes;
    d->button_count = buttons;

    bool first_relative = axes > 0 && stick_api->axis_object_relative(s->stick, 0);
    if (first_relative) s->flags |= STICK_RELATIVE;
    bool mixed = false;
    for (int32_t i = 0; i < axes; ++i) {
        bool relative = stick_api->axis_object_relative(s->stick, i) != 0;
        vexa_log("axis %d is %s\n", (int)i, relative ? "relative" : "absolute");
        mixed |= relative != first_relative;
    }
    if (mixed) vexa_log("'%s' has both absolute and relative axes\n", s->name);

    s->axis_values = (int32_t*)calloc((size_t)axes + 1, sizeof(int32_t));
    s->button_states = (uint8_t*)calloc((size_t)buttons + 1, 1);
    s->records_mutex = SDL_CreateMutex();
    if (!s->axis_values || !s->button_states || !s->records_mutex) {
        vexa_log("Out of memory\n");
        stick_free(s);
        return 1;
    }
    if (!first_relative)
        for (int32_t i = 0; i < axes; ++i) {
            char axis_name[256];
            snprintf(axis_name, sizeof axis_name, "%.200s axis %d", s->name, (int)i);
            vexa_log("Adding axis \"%s\"\n", axis_name);
            vexa_device_name_add(w, axis_name);
        }
    vexa_device_add(w, d);
    return 1;
}

void vexa_dinput_init(vexa_window* w)
{
    if (!vexa_option_bool("dinput", 1)) {
        vexa_log("DirectInput disabled\n");
        return;
    }
    // Off, the mouse is a device too (its buttons still come as the 0x2000 codes as well); keys stay events.
    mouse_listed = !vexa_option_bool("dinputsticksonly", 1);
    if (stick_api == &sdl_sticks && !w->joystick_up) {
        // Joysticks stay live while the window is in the background (a bare X server has no focus).
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
            vexa_log("Can't open direct input library\n");
            return;
        }
        w->joystick_up = 1;
    }
    vexa_log("DirectInput roll call...\n");
    int32_t count = stick_api->count();
    for (int32_t i = 0; i < count; ++i)
        if (!add_stick(w, i)) break;
    vexa_log("End of DirectInput roll call\n");
    vexa_alias_add("mouse-x", "Mouse.axis[0]");
    vexa_alias_add("mouse-y", "Mouse.axis[1]");
    vexa_alias_add("mouse-left", "Mouse.key[0]");
    vexa_alias_add("mouse-right", "Mouse.key[1]");
    vexa_alias_add("mouse-middle", "Mouse.key[2]");
    vexa_alias_add("joystick-a-x", "Joystick1.axis[0]");
    vexa_alias_add("joystick-a-y", "Joystick1.axis[1]");
    vexa_alias_add("joystick-a-1", "Joystick1.key[0]");
    vexa_alias_add("joystick-a-2", "Joystick1.key[1]");
    vexa_alias_add("joystick-b-x", "Joystick2.axis[0]");
    vexa_alias_add("joystick-b-y", "Joystick2.axis[1]");
    vexa_alias_add("joystick-b-1", "Joystick2.key[0]");
    vexa_alias_add("joystick-b-2", "Joystick2.key[1]");
}

void vexa_mouse_motion(vexa_window* w, int32_t dx, int32_t dy, int32_t wheel)
{
    (void)w;
    mouse_motion[0] += dx;
    mouse_motion[1] += dy;
    mouse_motion[2] += wheel;
}

void vexa_mouse_button_record(vexa_window* w, int32_t button, int32_t down, uint32_t stamp)
{
    vexa_stick_button_record(w, MOUSE_INSTANCE, button, down, stamp);
}
