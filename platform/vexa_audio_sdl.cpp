// waveOut-style driver on SDL2 queue audio: an audio thread of the layer mixes 1/64-s fragments
// under the audio mutex and keeps the mix-ahead queued on the device. Sound calls are the mixer's.
#include "platform/vexa_audio_private.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

// Plays the mixer's voices by pushing fragments to SDL rather than through a callback. Opening
// reads the options, sizes a fragment, opens the device, then creates buffers, mutex and thread in
// that order; the thread loops over mix, queue and wait. Sound calls take the same mutex as the
// mixing, so a voice does not change in the middle of a fragment. Closing joins the thread first
// and then frees what it used. All of it works on the single static state wo, whose address is the
// handle.
enum : int32_t {
    WAVEOUT_RING = 64, // fragment index wraps here (kept for the time-out line's count)
    WAVEOUT_POLL_MS = 15,
    WAVEOUT_POLLS_PER_SECOND = 67,
};

// A zero or null resource field means not acquired, which lets waveout_release undo an open that
// stopped halfway. The thread reads the sizes without the mutex, so they must stay fixed while it
// runs.
struct waveout_state {
    SDL_AudioDeviceID device; // 0 when closed
    int32_t open;
    int32_t subsystem_up;
    int32_t fragments_written; // audio thread only
    int32_t mixahead;          // fragments, 1..32
    int32_t channels;
    int32_t fragment_bytes;
    uint8_t* fragment_buffer;
    int32_t* accumulators;
    vexa_mutex* mutex;
    std::thread thread;
    int32_t thread_started;
    std::atomic<int32_t> stop_requested;
    std::atomic<int32_t> error;
    mixer_state mixer;
};

static waveout_state wo;
static int32_t forced_channels = 0;

// Without a mutex this does nothing. The mutex is created before the thread starts and closed
// after the join, so no mixing runs beside an unlocked sound call.
static void vexa_audio_lock()
{
    if (wo.mutex) vexa_mutex_lock(wo.mutex);
}

static void vexa_audio_unlock()
{
    if (wo.mutex) vexa_mutex_unlock(wo.mutex);
}

// Sleeps one poll; false when the closer asked the thread to stop.
static bool poll_wait()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(WAVEOUT_POLL_MS));
    return !wo.stop_requested.load();
}

static void audio_thread()
{
    vexa_log("Audio thread begin\n");
    // At 22050 Hz stereo with mix-ahead 8, a fragment is 688 bytes and this is 7 * 688 = 4816, so
    // the next one is mixed once a fragment's worth has drained. Mix-ahead 1 gives 0: the queue
    // must run empty first.
    uint32_t keep_queued = (uint32_t)(wo.mixahead - 1) * (uint32_t)wo.fragment_bytes;
    int32_t i = 0;
    while (!wo.stop_requested.load()) {
        wo.fragments_written++;
        wo.mixer.output = wo.fragment_buffer;
        vexa_audio_lock();
        vexa_mixer_mix(&wo.mixer);
        vexa_audio_unlock();
        // SDL copies the bytes into its own queue, so the one buffer can be refilled on the next
        // turn.
        if (SDL_QueueAudio(wo.device, wo.fragment_buffer, (uint32_t)wo.fragment_bytes) != 0) {
            vexa_log("Audio thread: Write error\n");
            wo.error = 1;
        }
        i = (i + 1) % WAVEOUT_RING;
        // Wait until no more than mix-ahead - 1 fragments are left; a device that stops taking data
        // is reset (its queue dropped) after about a second, and the wait starts again.
        int32_t polls = 0;
        while (SDL_GetQueuedAudioSize(wo.device) > keep_queued) {
            if (!poll_wait()) break;
            // 67 polls of 15 ms are 1005 ms. Dropping the queue brings its size to 0, so mixing
            // goes on even when the device is stuck.
            if (++polls >= WAVEOUT_POLLS_PER_SECOND) {
                SDL_ClearQueuedAudio(wo.device);
                vexa_log("Audio thread: Timeout on fragment %d\n", wo.fragments_written);
                polls = 0;
            }
        }
    }
    vexa_log("Audio thread end\n");
    wo.stop_requested = 0;
}

static void vexa_waveout_close(vexa_audio);
static void waveout_release();

// From the buffers on, a failure closes the driver as a whole.
static vexa_audio waveout_fail(const char* line)
{
    vexa_log("%s", line);
    vexa_waveout_close((vexa_audio)&wo);
    return 0;
}

// The device's own name when SDL can tell it, else the name of SDL's driver.
static const char* device_name(char** owned, int32_t* channels)
{
    SDL_AudioSpec spec;
    // SDL allocates the name returned here, so the caller must free it with SDL_free after use;
    // the fallback names are not the caller's to free. The channel count is taken even when no
    // name comes back.
    if (SDL_GetDefaultAudioInfo(owned, &spec, 0) == 0) {
        *channels = spec.channels;
        if (*owned) return *owned;
    }
    if (SDL_GetNumAudioDevices(0) > 0)
        if (const char* name = SDL_GetAudioDeviceName(0, 0)) return name;
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "sound device";
}

static vexa_audio vexa_waveout_open(vexa_window*)
{
    vexa_log("Opening waveOut audio...\n");
    if (wo.open) {
        vexa_log("Audio already open\n");
        return 0;
    }
    wo.device = 0;
    wo.subsystem_up = 0;
    wo.fragments_written = 0;
    wo.fragment_buffer = nullptr;
    wo.accumulators = nullptr;
    wo.mutex = nullptr;
    wo.thread_started = 0;
    wo.stop_requested = 0;
    wo.error = 0;
    wo.mixer = mixer_state{};

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        vexa_log("No audio device\n");
        return 0;
    }
    wo.subsystem_up = 1;
    wo.open = 1;
    char* owned = nullptr;
    int32_t reported = 2;
    vexa_log("Found a %s\n", device_name(&owned, &reported));
    SDL_free(owned);
    if (forced_channels) reported = forced_channels;

    int32_t rate = vexa_option_int("sound-rate", 22050);
    if (rate < 4000 || rate > 192000) { // 0 would give empty fragments and a division by zero
        vexa_log("unrecognized setting for %s\n", "sound-rate");
        rate = 22050;
    }
    // Milliseconds to fragments of 1/64 s: 125 * 64 / 1000 = 8. The 64-bit product keeps a large
    // option value from overflowing before the clamp, and the lower bound of 1 keeps keep_queued
    // from going negative.
    int64_t mixahead = (int64_t)vexa_option_int("sound-mixahead", 125) * 64 / 1000;
    wo.mixahead = (int32_t)std::clamp<int64_t>(mixahead, 1, 32);
    wo.channels = reported == 1 ? 1 : 2;
    wo.mixer.audible_limit = vexa_option_int("sound-channels", 16);
    wo.mixer.rate = rate;
    wo.mixer.fragment = rate / 64;
    wo.mixer.stereo = wo.channels == 2;
    wo.fragment_bytes = wo.mixer.fragment * wo.channels;
    vexa_log("Waveout rate: %d\n", rate);
    vexa_log("Waveout channels: %d\n", wo.mixer.audible_limit);
    vexa_log("Waveout mixahead: %d\n", wo.mixahead * 1000 / 64);

    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = (uint8_t)wo.channels;
    // The device buffer doubles from 512 until it holds a fragment: 22050 / 64 = 344 samples stay
    // at 512, while 3000 at 192000 Hz take 4096.
    want.samples = 512;
    while (want.samples < wo.mixer.fragment && want.samples < 8192) want.samples *= 2;
    want.callback = nullptr; // queue mode
    // No format changes are allowed, so SDL converts if the hardware differs and the byte counts
    // above stay valid. The device starts paused.
    wo.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!wo.device) {
        vexa_log("Can't open waveOut\n");
        waveout_release();
        return 0;
    }

    wo.fragment_buffer = (uint8_t*)malloc((size_t)wo.fragment_bytes);
    wo.accumulators = (int32_t*)malloc((size_t)wo.mixer.fragment * sizeof(int32_t) * wo.channels);
    if (!wo.fragment_buffer || !wo.accumulators) return waveout_fail("malloc() failed\n");
    wo.mixer.left = wo.accumulators;
    wo.mixer.right = wo.channels == 2 ? wo.accumulators + wo.mixer.fragment : nullptr;
    wo.mixer.output = wo.fragment_buffer;

    wo.mutex = vexa_mutex_create();
    if (!wo.mutex) return waveout_fail("Can't create mutex\n");
    try {
        // The thread uses the device, buffers, mixer state and mutex from its first turn, so they
        // must be ready by now. If the constructor throws, thread_started stays 0 and the release
        // does not join.
        wo.thread = std::thread(audio_thread);
        wo.thread_started = 1;
    } catch (const std::system_error&) {
        return waveout_fail("Can't create thread\n");
    }
    SDL_PauseAudioDevice(wo.device, 0);
    vexa_log("Audio opened!\n");
    return (vexa_audio)&wo;
}

static void vexa_waveout_close(vexa_audio)
{
    if (!wo.open) {
        vexa_log("Can't close audio, not open\n");
        return;
    }
    vexa_log("Closing audio\n");
    waveout_release();
}

static void waveout_release()
{
    if (wo.thread_started) {
        // The join comes before the rest because the thread still uses the mutex, buffers and
        // device. It also lets the next open assign wo.thread, since assigning to a joinable
        // std::thread terminates the program.
        wo.stop_requested = 1;
        wo.thread.join();
        wo.thread_started = 0;
    }
    vexa_mixer_unlink_all();
    if (wo.mutex) vexa_mutex_close(wo.mutex);
    wo.mutex = nullptr;
    if (wo.device) {
        SDL_ClearQueuedAudio(wo.device);
        SDL_CloseAudioDevice(wo.device);
    }
    wo.device = 0;
    free(wo.fragment_buffer);
    free(wo.accumulators);
    wo.fragment_buffer = nullptr;
    wo.accumulators = nullptr;
    wo.mixer = mixer_state{};
    if (wo.subsystem_up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    wo.subsystem_up = 0;
    wo.open = 0;
}

int vexa_waveout_info(waveout_info* out)
{
    if (!wo.open || !wo.device) return 0;
    out->rate = wo.mixer.rate;
    out->fragment = wo.mixer.fragment;
    out->channels = wo.channels;
    out->mixahead = wo.mixahead;
    out->audible_limit = wo.mixer.audible_limit;
    return 1;
}

void vexa_waveout_force_channels(int32_t channels) { forced_channels = channels; }

// While paused the queue stays full, so the audio thread runs into its time-out and drops the
// queue about once a second.
void vexa_waveout_pause_device(int pause)
{
    if (wo.device) SDL_PauseAudioDevice(wo.device, pause);
}

// ---- driver table: every sound call is the mixer's under the audio mutex ----

static vexa_audio no_readback(vexa_window*, int32_t, int32_t) { return 0; }

static int update_nothing(vexa_audio) { return 1; }

static const uint8_t* read_nothing(vexa_audio) { return nullptr; }

static vexa_sound* locked_create(vexa_audio, int32_t count, const uint8_t* samples, int32_t rate)
{
    if (!wo.open) return nullptr;
    vexa_audio_lock();
    vexa_sound* s = vexa_mixer_create(&wo.mixer, count, samples, rate);
    vexa_audio_unlock();
    return s;
}

// op is a mixer function fixed at compile time, so each instance is a plain function with the
// signature its table slot needs.
template <auto op, typename R, typename... A> static R locked(vexa_sound* s, A... args)
{
    vexa_audio_lock();
    R r = op(s, args...);
    vexa_audio_unlock();
    return r;
}

// Separate from locked, which keeps the result in a variable and so cannot wrap a void function.
static void locked_free(vexa_sound* s)
{
    vexa_audio_lock();
    vexa_mixer_free(s);
    vexa_audio_unlock();
}

const audio_driver vexa_waveout_driver = {
    vexa_waveout_open,
    no_readback,
    vexa_waveout_close,
    update_nothing,
    read_nothing,
    locked_create,
    locked<vexa_mixer_clone, vexa_sound*>,
    locked_free,
    locked<vexa_mixer_play, int>,
    locked<vexa_mixer_stop, int>,
    locked<vexa_mixer_set_rate, int, int32_t>,
    locked<vexa_mixer_set_volume, int, int32_t>,
    locked<vexa_mixer_set_pan, int, int32_t>,
    locked<vexa_mixer_set_loop, int, int32_t>,
    locked<vexa_mixer_get_position, int32_t>,
    locked<vexa_mixer_write, int, int32_t, const uint8_t*, int32_t>,
};
