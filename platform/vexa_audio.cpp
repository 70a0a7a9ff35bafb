// Audio front end: which driver is current, and every call forwarded to it.
#include "platform/vexa_audio_private.h"

// Game thread only.
static const audio_driver* current_driver = nullptr;
// Set and cleared together with current_driver; kept so that opening a readback can close whatever
// is current.
static vexa_audio current_handle = 0;

const audio_driver* vexa_audio_current() { return current_driver; }

const char* vexa_audio_driver_name()
{
    // Drivers are recognized by the address of their table, so a new driver needs its own line
    // here.
    if (current_driver == &vexa_dsound_driver) return "dsound";
    if (current_driver == &vexa_waveout_driver) return "waveout";
    if (current_driver == &vexa_readback_driver) return "readback";
    return nullptr;
}

static vexa_audio make_current(const audio_driver* driver, vexa_audio handle)
{
    // A zero handle means the open failed, and the current driver is left as it was.
    if (handle) {
        current_driver = driver;
        current_handle = handle;
    }
    return handle;
}

vexa_audio vexa_audio_open(vexa_window* w)
{
    // A second open is refused, not treated as a replacement; the current driver has to be closed
    // first.
    if (current_driver) return 0;
    // The order is the preference: waveout is tried only when dsnd is switched off or fails to
    // open.
    if (vexa_option_bool("dsnd", 1))
        if (vexa_audio a = make_current(&vexa_dsound_driver, vexa_dsound_driver.open(w))) return a;
    if (vexa_option_bool("waveout", 1))
        if (vexa_audio a = make_current(&vexa_waveout_driver, vexa_waveout_driver.open(w))) return a;
    return 0;
}

vexa_audio vexa_audio_open_readback(vexa_window* w, int32_t rate, int32_t fragment)
{
    // A device driver left open would keep its thread and device for the rest of the run.
    if (current_driver) vexa_audio_close(current_handle);
    // The old driver is already gone by now, so a failed readback open leaves no driver current.
    return make_current(&vexa_readback_driver, vexa_readback_driver.open_readback(w, rate, fragment));
}

void vexa_audio_close(vexa_audio a)
{
    if (!current_driver) return;
    const audio_driver* driver = current_driver;
    // Cleared before the driver closes, so a call made through this front end meanwhile finds no
    // driver instead of one half closed.
    current_driver = nullptr;
    current_handle = 0;
    driver->close(a);
}

// Having no driver counts as success here, unlike the sound calls, which return 0.
int vexa_audio_update(vexa_audio a) { return current_driver ? current_driver->update(a) : 1; }

const uint8_t* vexa_audio_read(vexa_audio a) { return current_driver ? current_driver->read(a) : nullptr; }

vexa_sound* vexa_sound_create(vexa_audio a, int32_t count, const uint8_t* samples, int32_t rate)
{
    return current_driver ? current_driver->sound_create(a, count, samples, rate) : nullptr;
}

vexa_sound* vexa_sound_clone(vexa_sound* s) { return current_driver && s ? current_driver->sound_clone(s) : nullptr; }

void vexa_sound_free(vexa_sound* s)
{
    // Once the driver is closed this frees nothing, and a sound always goes to whichever driver is
    // current, so free sounds before closing or changing drivers.
    if (current_driver && s) current_driver->sound_free(s);
}

int vexa_sound_play(vexa_sound* s) { return current_driver && s ? current_driver->sound_play(s) : 0; }

int vexa_sound_stop(vexa_sound* s) { return current_driver && s ? current_driver->sound_stop(s) : 0; }

int vexa_sound_set_rate(vexa_sound* s, int32_t hz)
{
    return current_driver && s ? current_driver->sound_set_rate(s, hz) : 0;
}

int vexa_sound_set_volume(vexa_sound* s, int32_t volume)
{
    return current_driver && s ? current_driver->sound_set_volume(s, volume) : 0;
}

int vexa_sound_set_pan(vexa_sound* s, int32_t pan)
{
    return current_driver && s ? current_driver->sound_set_pan(s, pan) : 0;
}

int vexa_sound_set_loop(vexa_sound* s, int32_t flag)
{
    return current_driver && s ? current_driver->sound_set_loop(s, flag) : 0;
}

int32_t vexa_sound_get_position(vexa_sound* s)
{
    // Zero can also be a real position at the start of the sound, so it does not reveal a missing
    // driver.
    return current_driver && s ? current_driver->sound_get_position(s) : 0;
}

int vexa_sound_write(vexa_sound* s, int32_t count, const uint8_t* data, int32_t offset)
{
    return current_driver && s ? current_driver->sound_write(s, count, data, offset) : 0;
}
