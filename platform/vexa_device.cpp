// The device model: ids, the window's device list, button names and codes, axis handles, and the
// devices a window gets when it opens.
#include "platform/vexa_input.h"
#include "platform/vexa_private.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Turns names into devices, button codes and axis handles, all found through a window's linked
// list of devices. A name is split into a device part and a number, the device is looked up by
// exact name, and its own function pointers do the work. An axis handle points straight into its
// device, so handles must be closed before the device is destroyed. The device's count of open
// handles decides when its axes are really opened and closed.
struct vexa_axis {
    input_device* device;
    int32_t index;
};

input_device* vexa_window_devices(vexa_window* w) { return w ? w->devices : nullptr; }

input_device* vexa_device_find(vexa_window* w, const char* name)
{
    for (input_device* d = vexa_window_devices(w); d; d = d->next)
        if (d->name && !strcmp(d->name, name)) return d;
    return nullptr;
}

uint32_t vexa_device_make_id(vexa_window* w, const char* name)
{
    int32_t odd = 0, even = 0;
    for (int32_t i = 0; name[i]; ++i) (i & 1 ? odd : even) += (signed char)name[i];
    // Fifteen bits of hash keep the sign bit clear, and the low half stays zero for the button
    // number: "ab" gives 98 * 256 + 97 = 0x6261, so the id is 0x62610000.
    uint32_t id = ((uint32_t)(odd * 256 + even) & 0x7FFFu) << 16;
    auto taken = [&](uint32_t candidate) {
        for (input_device* d = vexa_window_devices(w); d; d = d->next)
            if (d->id == candidate) return true;
        return false;
    };
    // Zero means failure, so it is stepped over like a taken id. The mask wraps the search round,
    // and the limit exceeds the 32768 possible values.
    for (int32_t tries = 0; id == 0 || taken(id); ++tries) {
        if (tries >= 65535) return 0;
        id = (id + 0x10000u) & 0x7FFF0000u;
    }
    return id;
}

int vexa_device_add(vexa_window* w, input_device* d)
{
    d->window = w;
    d->next = w->devices;
    w->devices = d;
    return 1;
}

const char* vexa_device_button_name(input_device* d, int32_t code)
{
    char text[1100];
    snprintf(text, sizeof text, "%.1000s button %d", d->name, code & 0xFF);
    return vexa_intern(text);
}

// The device part of an item's name is at most 63 bytes.
static bool parse_button(const char* name, char device[64], int32_t* n)
{
    // The dotted form reads up to the first dot, so there the device name may hold spaces.
    return sscanf(name, "%63[^.].key[%d]", device, n) == 2 || sscanf(name, "%63s button %d", device, n) == 2;
}

static bool parse_axis(const char* name, char device[64], int32_t* n)
{
    return sscanf(name, "%63[^.].axis[%d]", device, n) == 2 || sscanf(name, "%63s axis %d", device, n) == 2;
}

int vexa_button_code_from_name(vexa_window* w, int32_t* code, const char* name)
{
    char device[64];
    int32_t n = 0;
    if (!name || !parse_button(name, device, &n)) return 0;
    // Codes and names carry 8 bits of the number: a negative or larger one would name another button.
    if (n < 0 || n >= VEXA_DEVICE_BUTTONS_MAX) return 0;
    input_device* d = vexa_device_find(w, device);
    if (!d || n >= d->button_count) return 0;
    // Looking a name up is what turns the device's buttons on; vexa_devices_poll skips the device
    // while this is zero.
    d->buttons_enabled = d->enable_buttons(d);
    *code = (int32_t)d->id + n;
    return 1;
}

void vexa_devices_poll(input_device* list)
{
    for (input_device* d = list; d; d = d->next)
        if (d->buttons_enabled) d->poll(d);
}

void vexa_devices_destroy(vexa_window* w)
{
    if (!w->devices) return;
    vexa_log("Closing input devices\n");
    while (input_device* d = w->devices) {
        // Unlinked first, because destroy frees the record that holds next.
        w->devices = d->next;
        d->destroy(d);
    }
}

vexa_axis* vexa_axis_open(vexa_window* w, const char* name)
{
    name = vexa_alias_resolve(name);
    char device[64];
    int32_t index = 0;
    if (!name || !parse_axis(name, device, &index) || index < 0) return nullptr;
    input_device* d = vexa_device_find(w, device);
    if (!d || index >= d->axis_count) return nullptr;
    vexa_axis* a = new (std::nothrow) vexa_axis{d, index};
    if (!a) return nullptr;
    // Only the first handle opens the axes. If that fails the count stays 0, so a later call tries
    // again.
    if (d->open_axis_count > 0) {
        d->open_axis_count++;
    } else {
        if (!d->open_axes(d)) {
            delete a;
            return nullptr;
        }
        d->open_axis_count = 1;
    }
    return a;
}

int32_t vexa_axis_read(vexa_axis* a) { return a ? a->device->read_axis(a->device, a->index) : 0; }

void vexa_axis_close(vexa_axis* a)
{
    if (!a) return;
    input_device* d = a->device;
    if (--d->open_axis_count <= 0) {
        d->open_axis_count = 0;
        d->close_axes(d);
    }
    delete a;
}

int vexa_device_name_add(vexa_window* w, const char* name)
{
    const char* kept = vexa_intern(name);
    if (!kept) return 0;
    // Interned strings can be compared by pointer.
    for (const char* n : w->device_names_building)
        if (n == kept) return 1;
    try {
        w->device_names_building.push_back(kept);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int vexa_input_open(vexa_window* w)
{
    w->device_names_building.clear();
    vexa_dinput_init(w);
    vexa_cursor_device_add(w);
    size_t n = w->device_names_building.size();
    // The extra zeroed slot ends the array with a null, and gives even an empty list a real
    // allocation.
    w->device_names = (const char**)calloc(n + 1, sizeof(const char*));
    if (w->device_names && n) memcpy(w->device_names, w->device_names_building.data(), n * sizeof(const char*));
    w->device_names_building.clear();
    w->device_names_building.shrink_to_fit();
    if (!w->device_names) return 0;
    vexa_alias_add("cursor-left", "Mouse Left");
    vexa_alias_add("cursor-middle", "Mouse Middle");
    vexa_alias_add("cursor-right", "Mouse Right");
    return 1;
}
