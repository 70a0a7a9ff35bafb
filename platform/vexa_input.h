// The input-device model under the named axes and buttons: the device record that each kind of
// device fills in, the calls device kinds use, and the seam to the system's joysticks.
#pragma once
#include "platform/vexa.h"

struct input_device { // linked in its window's list, newest first
    input_device* next;
    vexa_window* window;
    char* name;
    uint32_t id;             // a multiple of 0x10000; button n is reported as id + n
    int32_t open_axis_count; // handles open on this device's axes
    int32_t buttons_enabled; // button events may flow
    int32_t button_count;
    int32_t axis_count;
    int (*enable_buttons)(input_device* d); // non-zero when button events can flow
    int (*open_axes)(input_device* d);      // non-zero on success
    void (*close_axes)(input_device* d);
    int32_t (*read_axis)(input_device* d, int32_t index);
    void (*poll)(input_device* d);    // queues the device's new button events
    void (*destroy)(input_device* d); // releases everything and frees the record
};

enum : int32_t {
    VEXA_DEVICE_BUTTONS_MAX = 256, // codes and names keep 8 bits of a button number
};

// ---- the device model ----
uint32_t vexa_device_make_id(vexa_window* w, const char* name);     // unused id from the name's hash; 0 when none left
int vexa_device_add(vexa_window* w, input_device* d);               // links d at the head of the list; 1
input_device* vexa_window_devices(vexa_window* w);                  // the list head (newest device)
input_device* vexa_device_find(vexa_window* w, const char* name);   // exact name, or null
const char* vexa_device_button_name(input_device* d, int32_t code); // interned "<name> button <low 8 bits>"
int vexa_button_code_from_name(vexa_window* w, int32_t* code, const char* name); // enables the buttons; 1 or 0
void vexa_devices_poll(input_device* list);                 // polls every device whose buttons are enabled
void vexa_devices_destroy(vexa_window* w);                  // logs and destroys every device of the window
int vexa_device_name_add(vexa_window* w, const char* name); // axis name for the menu's list (once); 1, 0 on no memory
// Window open: the joysticks, the cursor device, the device-name array and the cursor-* aliases; 0 on no memory.
int vexa_input_open(vexa_window* w);

// ---- the cursor ----
int vexa_cursor_device_add(vexa_window* w); // "cursor": pointer x, y in client pixels; 0 on no memory

// ---- joysticks ("DirectInput" devices) ----
// One attached joystick as the system reports it; tests replace the system with their own table.
struct vexa_stick_api {
    int32_t (*count)();                          // attached joysticks
    const char* (*instance_name)(int32_t index); // "Joystick 1", ...
    const char* (*product_name)(int32_t index);
    void* (*open)(int32_t index);                               // null when the device can't be created
    int32_t (*instance_id)(void* stick);                        // the id the system's button records carry
    void (*caps)(void* stick, int32_t* axes, int32_t* buttons); // the counts the device claims
    int32_t (*axis_objects)(void* stick);                       // the axes it lists
    const char* (*axis_object_name)(void* stick, int32_t index);
    int32_t (*axis_object_relative)(void* stick, int32_t index);
    int32_t (*button_objects)(void* stick); // the buttons it lists
    const char* (*button_object_name)(void* stick, int32_t index);
    int32_t (*read_axis)(void* stick, int32_t index); // absolute value, or the motion since the last read
    void (*close)(void* stick);
};
void vexa_set_stick_api(const vexa_stick_api* api); // null: the system's (SDL's) joysticks
// A button record from the system (window procedure, or tests): queued in the device's buffer of 25
// when its buttons are enabled; stamp in milliseconds of the layer's clock.
void vexa_stick_button_record(vexa_window* w, int32_t instance_id, int32_t button, int32_t down, uint32_t stamp);
// The mouse as a device (option dinputsticksonly off): motion and buttons from the window procedure;
// button 0 left, 1 right, 2 middle; the wheel in 120ths of a notch.
void vexa_mouse_motion(vexa_window* w, int32_t dx, int32_t dy, int32_t wheel);
void vexa_mouse_button_record(vexa_window* w, int32_t button, int32_t down, uint32_t stamp);
void vexa_dinput_init(vexa_window* w);                 // adds the joysticks and the default aliases
uint32_t vexa_stick_adjustment(const input_device* d); // a joystick's time-stamp adjustment, ms
