// Readback driver: the mixer with no device; every read mixes one stereo fragment for the caller.
#include "platform/vexa_audio_private.h"

#include <climits>
#include <cstdlib>

// Runs the software mixer on demand: opening sets up one static mixer state and its buffers, and
// each read mixes the next fragment on the caller's own thread. Playback moves on only when read
// is called. There is no audio thread and no mutex, so the sound calls go straight to the mixer
// and must not overlap a read.
static mixer_state readback_state;
static void* readback_memory = nullptr;

static vexa_audio vexa_readback_open_readback(vexa_window*, int32_t rate, int32_t fragment)
{
    vexa_log("Opening readback audio...\n");
    // A non-null readback_memory marks the driver as open, so a second open is refused. The upper
    // bound keeps fragment * 10 within int32_t.
    if (readback_memory || rate <= 0 || fragment <= 0 || fragment > INT32_MAX / 10) return 0;
    readback_state = mixer_state{};
    readback_state.sixteen_bit = 0;
    readback_state.stereo = 1;
    readback_state.rate = rate;
    readback_state.fragment = fragment;
    readback_state.audible_limit = vexa_option_int("sound-channels", 16);
    // One allocation: left accumulator, right accumulator, interleaved output.
    readback_memory = malloc((size_t)fragment * 10);
    if (!readback_memory) {
        vexa_log("Malloc failed\n");
        return 0;
    }
    // With fragment 100 the block is 1000 bytes: left at 0, right at 400, and 200 output bytes at
    // 800.
    char* base = (char*)readback_memory;
    readback_state.left = (int32_t*)base;
    readback_state.right = (int32_t*)(base + (size_t)fragment * 4);
    readback_state.output = (uint8_t*)(base + (size_t)fragment * 8);
    vexa_log("Audio opened!\n");
    return (vexa_audio)&readback_state;
}

static void vexa_readback_close(vexa_audio)
{
    vexa_mixer_unlink_all();
    free(readback_memory);
    readback_memory = nullptr;
    readback_state = mixer_state{};
}

// The buffer is the driver's own: the next read overwrites it and close frees it.
static const uint8_t* vexa_readback_read(vexa_audio)
{
    if (!readback_memory) return nullptr;
    vexa_mixer_mix(&readback_state);
    return readback_state.output;
}

static vexa_audio no_open(vexa_window*) { return 0; }

static int update_nothing(vexa_audio) { return 1; }

static vexa_sound* readback_sound_create(vexa_audio, int32_t count, const uint8_t* samples, int32_t rate)
{
    return vexa_mixer_create(&readback_state, count, samples, rate);
}

const audio_driver vexa_readback_driver = {
    no_open,
    vexa_readback_open_readback,
    vexa_readback_close,
    update_nothing,
    vexa_readback_read,
    readback_sound_create,
    vexa_mixer_clone,
    vexa_mixer_free,
    vexa_mixer_play,
    vexa_mixer_stop,
    vexa_mixer_set_rate,
    vexa_mixer_set_volume,
    vexa_mixer_set_pan,
    vexa_mixer_set_loop,
    vexa_mixer_get_position,
    vexa_mixer_write,
};
