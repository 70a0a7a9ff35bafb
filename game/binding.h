// The text form of a control binding in "@config": "(k)name" or a bare name for a key,
// "(a,b)name" for an axis whose scaled readings a and b give the control values 0 and 1.
#pragma once
#include <cstddef>

#include "common/option.h"

// Sets the binding from its text (names interned); key code and axis handle are cleared for the
// later resolution. Never fails: returns 1.
int cfg_parse_binding(control_binding* binding, const char* text);
// The binding's text as cfg_write writes it after "key="; 0 for an unbound control (nothing to write).
int cfg_format_binding(const control_binding* binding, char* buffer, size_t size);

// ---- resolution, axis values, capture ----
struct vexa_axis;

// Key binding: key_code from the platform's name (left 0 when unknown); axis binding: axis_handle
// opened (null when it cannot be). Uses the game window. No result.
void binding_resolve(control_binding* binding);
// Closes the binding's axis handle, if any, and clears it. No result.
void binding_release(control_binding* binding);
// The control value 0..1 of a scaled axis reading between the binding's two end values; 0 when the
// ends are equal or anything is not a number.
float binding_map_axis(float reading, float value_at_0, float value_at_1);
// The control value of an axis binding now (0 without an open handle).
float binding_axis_value(const control_binding* binding);

extern control_binding* capture_binding;      // the binding being captured, null when none
extern const char* const* capture_axis_names; // the platform's axis names of this capture
extern vexa_axis** capture_axes;              // one open handle or null per name; null when no names

// Starts capturing a key or a centred axis for the binding (ends any capture under way). No result.
void joy_capture_start(control_binding* binding);
// A key press while capturing: "esc" cancels, a named code binds that key, an unnamed one is ignored.
void capture_key(int32_t code);
// Once per step while capturing: the capture axis moved furthest past half its travel binds. No result.
void capture_step();
// Ends the capture, if any: every capture handle still open closed and the list freed. No result.
void capture_end();
