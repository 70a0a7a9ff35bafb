// DirectSound-style driver on OpenAL Soft: OpenAL mixes, resamples and pans; every sound keeps its
// own sample block and feeds one source through a short queue of small mono 8-bit buffers, refilled
// on the game thread in vexa_audio_update. OpenAL Soft 1.19 has no buffer sub-data and refuses to
// refill a queued buffer, hence the queue. Failures are reported by results only, never logged.
#include "platform/vexa_audio_private.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

enum : int32_t {
    AL_QUEUE_BUFFERS = 4,
    AL_BUFFER_SAMPLES = 1024, // 4 x 1024 stays inside the engine sound's 4410-sample lead
    AL_DEFAULT_RATE = 22050,
};

struct al_sound;

struct al_driver {
    ALCdevice* device;
    ALCcontext* context;
    int32_t loopback;
    al_sound* sounds; // every live sound of this driver, refilled by update
};

struct al_queued {
    ALuint buffer;
    int32_t start; // block offset of its first sample
    int32_t length;
};

struct al_sound {
    al_driver* driver; // null once the driver closed under it
    al_sound* next;
    al_sound* prev;
    sample_block* block;
    int32_t volume;
    int32_t pan;
    int32_t flags; // bit 0: loop (taken at the next play)
    ALuint source;
    ALuint buffers[AL_QUEUE_BUFFERS];
    al_queued queue[AL_QUEUE_BUFFERS]; // queued buffers, oldest first
    int32_t queued;
    ALuint spare[AL_QUEUE_BUFFERS];
    int32_t spare_count;
    int32_t buffer_rate;  // Hz of the samples
    int32_t rate_control; // made with rate 0: the playback rate may change
    int32_t active;       // between play and stop (or the end of a one-shot)
    int32_t looping;      // loop flag as taken at play
    int32_t feed;         // next block offset to queue
    int32_t streamed;     // written since it was made: valid data ends at write_end
    int32_t write_end;
    int32_t write_full;    // the last write covered the whole block and none of it is queued
    int32_t rest_position; // the position while not active
};

static al_driver* open_driver = nullptr;
static std::string device_override;
static bool device_overridden = false;

static al_sound* sound_of(vexa_sound* s) { return reinterpret_cast<al_sound*>(s); }

// ---- attenuation: linear 0..32767 to hundredths of a dB ----

static int16_t attenuation_table[1025];
static bool attenuation_built = false;

static void build_attenuation()
{
    attenuation_table[0] = -10000;
    for (int32_t i = 1; i < 1024; ++i)
        attenuation_table[i] = (int16_t)std::trunc(2000.0 * std::log10(i / 1024.0 * 100000.0) - 10000.0);
    attenuation_table[1024] = 0;
    attenuation_built = true;
}

int16_t vexa_dsound_table(int32_t i)
{
    if (!attenuation_built) build_attenuation();
    return i < 0 || i > 1024 ? 0 : attenuation_table[i];
}

int32_t vexa_dsound_attenuation(int32_t v)
{
    if (v < 0) return -10000;
    if (v > 32767) return 0;
    if (!attenuation_built) build_attenuation();
    int32_t i = v >> 5, f = v & 31;
    return attenuation_table[i] + ((attenuation_table[i + 1] - attenuation_table[i]) * f >> 5);
}

static float gain_of(int32_t millibels)
{
    return millibels <= -10000 ? 0.0f : (float)std::pow(10.0, millibels / 2000.0);
}

// Volume and pan as the two sides' gains, then as one gain and a direction: OpenAL Soft pans a mono
// source lying in the plane x-y (no front part) linearly, left = (1 - x) / 2, right = (1 + x) / 2.
static int apply_volume_pan(al_sound* s)
{
    int32_t volume_mb = vexa_dsound_attenuation((int32_t)((int64_t)s->volume * (std::abs(s->pan) / 2 + 16384) / 32768));
    int32_t pan_mb = s->pan < 0 ? vexa_dsound_attenuation(s->pan + 32767) : -vexa_dsound_attenuation(32767 - s->pan);
    float g = gain_of(volume_mb);
    float left = g * (pan_mb > 0 ? gain_of(-pan_mb) : 1.0f);
    float right = g * (pan_mb < 0 ? gain_of(pan_mb) : 1.0f);
    float sum = left + right;
    alGetError();
    float x = sum > 0.0f ? (right - left) / sum : 0.0f;
    alSourcef(s->source, AL_GAIN, sum);
    alSource3f(s->source, AL_POSITION, x, std::sqrt(std::max(0.0f, 1.0f - x * x)), 0.0f);
    return alGetError() == AL_NO_ERROR;
}

// ---- feeding the source ----

static void drop_processed(al_sound* s)
{
    ALint processed = 0;
    alGetSourcei(s->source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && s->queued > 0; --processed) {
        ALuint b = 0;
        alSourceUnqueueBuffers(s->source, 1, &b);
        s->spare[s->spare_count++] = s->queue[0].buffer;
        memmove(s->queue, s->queue + 1, sizeof(al_queued) * (size_t)(s->queued - 1));
        s->queued--;
    }
}

static void drop_all(al_sound* s)
{
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    for (int32_t i = 0; i < s->queued; ++i) s->spare[s->spare_count++] = s->queue[i].buffer;
    s->queued = 0;
}

// Samples that may be queued from the feed point: a one-shot up to its block's end; a streamed sound
// up to the end of the last write, whose data after that is stale; a loop of its own samples endlessly.
static int32_t feedable(const al_sound* s)
{
    int32_t length = s->block->length;
    int32_t to_end = length - s->feed;
    if (!s->streamed) return s->looping ? AL_BUFFER_SAMPLES : to_end;
    int32_t ahead = ((s->write_end - s->feed) % length + length) % length;
    if (ahead == 0 && s->write_full) ahead = length;
    return s->looping ? ahead : std::min(ahead, to_end);
}

static void feed(al_sound* s)
{
    int32_t length = s->block->length;
    uint8_t staging[AL_BUFFER_SAMPLES];
    while (s->spare_count > 0) {
        int32_t chunk = std::min(feedable(s), (int32_t)AL_BUFFER_SAMPLES);
        if (chunk <= 0) break;
        // A looping sound's buffer runs on across the block's end (several times for a short block).
        const uint8_t* from = s->block->samples + s->feed;
        if (s->feed + chunk > length) {
            for (int32_t i = 0; i < chunk; ++i) staging[i] = s->block->samples[(s->feed + i) % length];
            from = staging;
        }
        ALuint b = s->spare[--s->spare_count];
        alBufferData(b, AL_FORMAT_MONO8, from, chunk, s->buffer_rate);
        alSourceQueueBuffers(s->source, 1, &b);
        s->queue[s->queued++] = al_queued{b, s->feed, chunk};
        s->feed += chunk;
        if (s->looping) s->feed %= length;
        s->write_full = 0;
    }
}

// Refill, and restart a source that ran dry while its data was late.
static void refill(al_sound* s)
{
    if (!s->active || !s->source) return;
    drop_processed(s);
    feed(s);
    ALint state = AL_STOPPED;
    alGetSourcei(s->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) return;
    if (s->queued > 0) {
        alSourcePlay(s->source);
    } else if (!s->looping && s->feed >= s->block->length) {
        s->active = 0; // a one-shot played to its end
        s->rest_position = 0;
    }
}

static int32_t current_position(al_sound* s)
{
    int32_t length = s->block->length;
    if (!s->active || !s->source || length <= 0) return s->rest_position;
    ALint state = AL_STOPPED, offset = 0;
    alGetSourcei(s->source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && state != AL_PAUSED) return s->feed % length; // everything queued has been played
    alGetSourcei(s->source, AL_SAMPLE_OFFSET, &offset);
    if (alGetError() != AL_NO_ERROR) return 0;
    if (s->queued == 0) return s->feed % length;
    return (int32_t)(((int64_t)s->queue[0].start + offset) % length);
}

// ---- driver ----

static vexa_audio open_on(ALCdevice* device, const ALCint* attributes, int32_t loopback)
{
    if (!device) return 0;
    al_driver* d = new (std::nothrow) al_driver{};
    ALCcontext* context = d ? alcCreateContext(device, attributes) : nullptr;
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        delete d;
        return 0;
    }
    d->device = device;
    d->context = context;
    d->loopback = loopback;
    alDistanceModel(AL_NONE);
    alDopplerFactor(0.0f);
    alGetError();
    open_driver = d;
    return (vexa_audio)d;
}

static vexa_audio vexa_dsound_open(vexa_window*)
{
    if (open_driver) return 0;
    ALCdevice* device = alcOpenDevice(device_overridden ? device_override.c_str() : nullptr);
    // The limiter asked for on every output format: forty engines at the gate add up past full scale.
    const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    return open_on(device, attributes, 0);
}

vexa_audio vexa_dsound_open_loopback(int32_t rate)
{
    if (open_driver || rate <= 0 || !alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return 0;
    auto open_loopback = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
    if (!open_loopback) return 0;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE,
                                 // the limiter's look-ahead would delay every sample of a render
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    return open_on(open_loopback(nullptr), attributes, 1);
}

int vexa_dsound_render(vexa_audio a, int16_t* out, int32_t frames)
{
    al_driver* d = (al_driver*)a;
    if (!d || d != open_driver || !d->loopback || frames < 0) return 0;
    auto render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(d->device, "alcRenderSamplesSOFT");
    if (!render) return 0;
    render(d->device, out, frames);
    return 1;
}

void vexa_dsound_set_device(const char* name)
{
    device_overridden = name != nullptr;
    device_override = name ? name : "";
}

static void release_al(al_sound* s)
{
    if (!s->source) return;
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    alDeleteSources(1, &s->source);
    alDeleteBuffers(AL_QUEUE_BUFFERS, s->buffers);
    s->source = 0;
    s->queued = s->spare_count = 0;
    s->active = 0;
}

static void vexa_dsound_close(vexa_audio)
{
    al_driver* d = open_driver;
    if (!d) return;
    // Sounds the game did not free lose their source; freeing them later stays safe.
    for (al_sound* s = d->sounds; s;) {
        al_sound* next = s->next;
        release_al(s);
        s->driver = nullptr;
        s->next = s->prev = nullptr;
        s = next;
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(d->context);
    alcCloseDevice(d->device);
    delete d;
    open_driver = nullptr;
}

static int vexa_dsound_update(vexa_audio)
{
    if (open_driver)
        for (al_sound* s = open_driver->sounds; s; s = s->next) refill(s);
    return 1;
}

static const uint8_t* read_nothing(vexa_audio) { return nullptr; }

static vexa_audio no_readback(vexa_window*, int32_t, int32_t) { return 0; }

// ---- sounds ----

static void link_sound(al_sound* s)
{
    s->prev = nullptr;
    s->next = s->driver->sounds;
    if (s->next) s->next->prev = s;
    s->driver->sounds = s;
}

static void unlink_sound(al_sound* s)
{
    if (s->prev)
        s->prev->next = s->next;
    else if (s->driver && s->driver->sounds == s)
        s->driver->sounds = s->next;
    if (s->next) s->next->prev = s->prev;
    s->next = s->prev = nullptr;
}

// A source with its buffers, set up for a plain, unattenuated, panned mono sound.
static int make_source(al_sound* s)
{
    alGetError();
    alGenSources(1, &s->source);
    if (alGetError() != AL_NO_ERROR) {
        s->source = 0;
        return 0;
    }
    alGenBuffers(AL_QUEUE_BUFFERS, s->buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &s->source);
        s->source = 0;
        return 0;
    }
    for (int32_t i = 0; i < AL_QUEUE_BUFFERS; ++i) s->spare[i] = s->buffers[i];
    s->spare_count = AL_QUEUE_BUFFERS;
    alSourcei(s->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(s->source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(s->source, AL_MAX_GAIN, 2.0f);
    alSourcei(s->source, AL_LOOPING, AL_FALSE);
    return alGetError() == AL_NO_ERROR;
}

static void vexa_dsound_sound_free(vexa_sound* sound)
{
    al_sound* s = sound_of(sound);
    release_al(s);
    unlink_sound(s);
    vexa_block_release(s->block);
    delete s;
}

static vexa_sound* vexa_dsound_sound_create(vexa_audio, int32_t count, const uint8_t* samples, int32_t rate)
{
    if (!open_driver || count <= 0 || !samples || rate < 0) return nullptr;
    al_sound* s = new (std::nothrow) al_sound{};
    if (!s) return nullptr;
    s->driver = open_driver;
    link_sound(s);
    s->block = vexa_block_create(count);
    if (!s->block || !make_source(s)) {
        vexa_dsound_sound_free(reinterpret_cast<vexa_sound*>(s));
        return nullptr;
    }
    memcpy(s->block->samples, samples, (size_t)count);
    s->buffer_rate = rate ? rate : AL_DEFAULT_RATE;
    s->rate_control = rate == 0;
    s->volume = 32767;
    s->pan = 0;
    apply_volume_pan(s);
    return reinterpret_cast<vexa_sound*>(s);
}

static vexa_sound* vexa_dsound_sound_clone(vexa_sound* sound)
{
    al_sound* from = sound_of(sound);
    if (!from->driver) return nullptr;
    al_sound* s = new (std::nothrow) al_sound{};
    if (!s) return nullptr;
    s->driver = from->driver;
    link_sound(s);
    s->block = from->block;
    s->block->references++;
    s->flags = from->flags & 1;
    s->buffer_rate = from->buffer_rate;
    s->rate_control = from->rate_control;
    s->streamed = from->streamed;
    s->write_end = from->write_end;
    s->write_full = from->write_full;
    s->volume = from->volume;
    s->pan = from->pan;
    if (!make_source(s)) {
        vexa_dsound_sound_free(reinterpret_cast<vexa_sound*>(s));
        return nullptr;
    }
    ALfloat pitch = 1.0f;
    alGetSourcef(from->source, AL_PITCH, &pitch);
    alSourcef(s->source, AL_PITCH, pitch);
    apply_volume_pan(s);
    return reinterpret_cast<vexa_sound*>(s);
}

static int vexa_dsound_sound_play(vexa_sound* sound)
{
    al_sound* s = sound_of(sound);
    if (!s->source) return 0;
    drop_all(s);
    s->feed = 0;
    s->looping = s->flags & 1;
    s->active = 1;
    feed(s);
    alSourcePlay(s->source);
    return alGetError() == AL_NO_ERROR;
}

static int vexa_dsound_sound_stop(vexa_sound* sound)
{
    al_sound* s = sound_of(sound);
    if (!s->source) return 0;
    s->rest_position = current_position(s);
    s->active = 0;
    drop_all(s);
    return alGetError() == AL_NO_ERROR;
}

static int vexa_dsound_sound_set_rate(vexa_sound* sound, int32_t hz)
{
    al_sound* s = sound_of(sound);
    if (!s->source || !s->rate_control || hz <= 0) return 0;
    alSourcef(s->source, AL_PITCH, (float)hz / (float)s->buffer_rate);
    return alGetError() == AL_NO_ERROR;
}

static int vexa_dsound_sound_set_volume(vexa_sound* sound, int32_t volume)
{
    al_sound* s = sound_of(sound);
    s->volume = volume;
    return s->source ? apply_volume_pan(s) : 0;
}

static int vexa_dsound_sound_set_pan(vexa_sound* sound, int32_t pan)
{
    al_sound* s = sound_of(sound);
    s->pan = std::clamp(pan, -32767, 32767);
    return s->source ? apply_volume_pan(s) : 0;
}

static int vexa_dsound_sound_set_loop(vexa_sound* sound, int32_t flag)
{
    al_sound* s = sound_of(sound);
    s->flags = flag != 0;
    return 1;
}

static int32_t vexa_dsound_sound_get_position(vexa_sound* sound) { return current_position(sound_of(sound)); }

static int vexa_dsound_sound_write(vexa_sound* sound, int32_t count, const uint8_t* data, int32_t offset)
{
    al_sound* s = sound_of(sound);
    if (count <= 0) return 1;
    if (!data) return 0;
    int32_t length = s->block->length;
    s->write_end = vexa_block_write(s->block, count, data, offset);
    s->write_full = count >= length;
    s->streamed = 1;
    return 1;
}

const audio_driver vexa_dsound_driver = {
    vexa_dsound_open,
    no_readback,
    vexa_dsound_close,
    vexa_dsound_update,
    read_nothing,
    vexa_dsound_sound_create,
    vexa_dsound_sound_clone,
    vexa_dsound_sound_free,
    vexa_dsound_sound_play,
    vexa_dsound_sound_stop,
    vexa_dsound_sound_set_rate,
    vexa_dsound_sound_set_volume,
    vexa_dsound_sound_set_pan,
    vexa_dsound_sound_set_loop,
    vexa_dsound_sound_get_position,
    vexa_dsound_sound_write,
};
