/*
 * Moves control bindings between config text, resolved key codes or axis handles, and live capture
 * from the player. A binding starts as a name from cfg_parse_binding; binding_resolve turns the
 * name into a key code or an open handle, and binding_axis_value then scales readings into 0..1.
 * Capture keeps its state in file-level globals: joy_capture_start fills them, capture_key or
 * capture_step finishes the binding, and each path that finishes goes through capture_end, which
 * closes the handles the binding did not take.
 */
#include "game/binding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/globals.h"
#include "platform/vexa.h"

#include "services/mem.h"
#include "services/vf.h"

int cfg_parse_binding(control_binding* b, const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') text++;
    // The old handle is dropped here without being closed, so a binding with an open axis has to
    // pass through binding_release first.
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = nullptr;
    b->axis_handle = nullptr;
    b->value_at_0 = 0.0f;
    b->value_at_1 = 1.0f;
    // Text that opens with '(' but does not give two numbers falls through and is taken as a key
    // name.
    const char* close = text[0] == '(' ? strchr(text, ')') : nullptr;
    float a, c;
    if (close && vf_sscanf(text, "(%f,%f)", &a, &c) == 2) {
        b->value_at_0 = a;
        b->value_at_1 = c;
        b->axis_name = str_intern(close + 1);
        return 1;
    }
    if (strncmp(text, "(k)", 3) == 0) text += 3;
    b->key_name = str_intern(text);
    return 1;
}

int cfg_format_binding(const control_binding* b, char* buffer, size_t size)
{
    if (b->key_name)
        vf_snprintf(buffer, size, "(k)%s", b->key_name);
    else if (b->axis_name)
        vf_snprintf(buffer, size, "(%f,%f)%s", b->value_at_0, b->value_at_1, b->axis_name);
    else
        return 0;
    return 1;
}

// ---- resolution and axis values ----

void binding_resolve(control_binding* b)
{
    // An open axis is left alone, so resolving twice does not open it twice.
    if (b->key_name)
        vexa_lookup_key(window, &b->key_code, b->key_name);
    else if (b->axis_name && !b->axis_handle)
        b->axis_handle = vexa_axis_open(window, b->axis_name);
}

void binding_release(control_binding* b)
{
    if (b->axis_handle) {
        vexa_axis_close(b->axis_handle);
        b->axis_handle = nullptr;
    }
}

float binding_map_axis(float reading, float v0, float v1)
{
    float span = v1 - v0;
    if (span == 0.0f) return 0.0f; // both ends equal: no travel gives a value
    // Works for reversed ends too: -0.5 between -0.0625 and -0.9375 is -0.4375 / -0.875 = 0.5.
    float v = (reading - v0) / span;
    if (!(v > 0.0f)) return 0.0f; // also catches NaN from infinite or broken ends
    return v < 1.0f ? v : 1.0f;
}

float binding_axis_value(const control_binding* b)
{
    if (!b->axis_handle) return 0.0f;
    return binding_map_axis((float)vexa_axis_read(b->axis_handle) / 32768.0f, b->value_at_0, b->value_at_1);
}

// ---- capture ----

control_binding* capture_binding = nullptr;
const char* const* capture_axis_names = nullptr;
vexa_axis** capture_axes = nullptr;
static int32_t capture_axis_count = 0;

void capture_end()
{
    if (capture_axes) {
        for (int32_t i = 0; i < capture_axis_count; i++) vexa_axis_close(capture_axes[i]);
        free(capture_axes);
    }
    bool was = capture_binding != nullptr;
    capture_axes = nullptr;
    capture_axis_count = 0;
    capture_axis_names = nullptr;
    capture_binding = nullptr;
    if (was && debug_level) vexa_log("Done watching pots\n");
}

void joy_capture_start(control_binding* b)
{
    capture_end();
    capture_binding = b;
    capture_axis_names = vexa_get_device_names(window);
    if (debug_level) vexa_log("Watching pots\n");
    int32_t n = 0;
    while (capture_axis_names && capture_axis_names[n]) n++;
    if (n == 0) return; // only a key can finish this capture
    capture_axes = (vexa_axis**)mem_alloc(sizeof(vexa_axis*) * (size_t)n);
    capture_axis_count = n;
    for (int32_t i = 0; i < n; i++) {
        const char* name = capture_axis_names[i];
        vexa_axis* a = vexa_axis_open(window, name);
        if (a) {
            int32_t r = vexa_axis_read(a);
            // Half of 32768, the same half that capture_step asks for, so an axis accepted here
            // has to move before it can bind.
            if (r > 16384 || r < -16384) {
                vexa_axis_close(a); // held away from rest: moving it back must not bind it
                a = nullptr;
                if (debug_level) vexa_log("\t%s Ignored (not centered)\n", name);
            } else if (debug_level) {
                vexa_log("\t%s Ok\n", name);
            }
        } else if (debug_level) {
            vexa_log("\t%s Failed\n", name);
        }
        capture_axes[i] = a;
    }
}

void capture_key(int32_t code)
{
    control_binding* b = capture_binding;
    if (!b) return;
    int32_t esc = 0;
    if (vexa_lookup_key(window, &esc, "esc") && esc != 0 && code == esc) {
        capture_end();
        return;
    }
    const char* name = vexa_key_name(window, code);
    if (!name) return; // a device the platform cannot name: keep waiting
    b->key_name = name;
    b->key_code = code;
    b->axis_name = nullptr;
    binding_release(b);
    capture_end();
}

void capture_step()
{
    control_binding* b = capture_binding;
    if (!b || !capture_axes) return;
    int32_t best = -1;
    float best_value = 0.0f;
    for (int32_t i = 0; i < capture_axis_count; i++) {
        if (!capture_axes[i]) continue;
        float v = (float)vexa_axis_read(capture_axes[i]) / 32768.0f;
        // Strictly greater, so of equal readings the earlier name wins.
        if (best < 0 || std::fabs(v) > std::fabs(best_value)) {
            best = i;
            best_value = v;
        }
    }
    if (best < 0 || !(std::fabs(best_value) > 0.5f)) return;
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = capture_axis_names[best];
    // The old handle has to go before the new one is stored, or the release would close the axis
    // just captured.
    binding_release(b);
    b->axis_handle = capture_axes[best];
    capture_axes[best] = nullptr; // kept open for the binding
    float sign = best_value > 0 ? 1.0f : -1.0f;
    // The ends follow the direction of the push and leave 1/16 of the travel unused at either end:
    // pushed to -0.7, the axis maps -0.0625 to 0 and -0.9375 to 1.
    b->value_at_0 = 0.0625f * sign;
    b->value_at_1 = 0.9375f * sign;
    capture_end();
}
