// VEXA audio internals: the driver table, the software mixer and the drivers' extra entry points.
// Shared by the audio files and their tests, not by the game.
#pragma once
#include "platform/vexa.h"

// ---- driver table: the same 16 operations for every driver, in this order ----
struct audio_driver {
    vexa_audio (*open)(vexa_window* w);
    vexa_audio (*open_readback)(vexa_window* w, int32_t rate, int32_t fragment);
    void (*close)(vexa_audio a);
    int (*update)(vexa_audio a);
    const uint8_t* (*read)(vexa_audio a);
    vexa_sound* (*sound_create)(vexa_audio a, int32_t count, const uint8_t* samples, int32_t rate);
    vexa_sound* (*sound_clone)(vexa_sound* s);
    void (*sound_free)(vexa_sound* s);
    int (*sound_play)(vexa_sound* s);
    int (*sound_stop)(vexa_sound* s);
    int (*sound_set_rate)(vexa_sound* s, int32_t hz);
    int (*sound_set_volume)(vexa_sound* s, int32_t volume);
    int (*sound_set_pan)(vexa_sound* s, int32_t pan);
    int (*sound_set_loop)(vexa_sound* s, int32_t flag);
    int32_t (*sound_get_position)(vexa_sound* s);
    int (*sound_write)(vexa_sound* s, int32_t count, const uint8_t* data, int32_t offset);
};

extern const audio_driver vexa_dsound_driver;   // OpenAL Soft: one source and sample block per sound
extern const audio_driver vexa_waveout_driver;  // the mixer fed to SDL's queue by an audio thread
extern const audio_driver vexa_readback_driver; // the mixer with no device
const audio_driver* vexa_audio_current();       // the current driver, or null

// ---- software mixer ----
enum : int32_t {
    MIXER_UNITY = 65536, // the limiter's gain of 1 (16.16 fixed point)
    MIXER_CEILING = 126, // the largest sum the limiter lets through: no output byte reaches 0 or 255
};

struct mixer_state {
    uint8_t* output;       // one fragment: F (mono) or 2F (stereo) bytes; twice that for 16-bit
    int32_t* left;         // F accumulators
    int32_t* right;        // F accumulators, null for mono output
    int32_t audible_limit; // voice sides heard at once
    int32_t stereo;
    int32_t rate;                     // output rate in Hz
    int32_t fragment;                 // samples per fragment
    int32_t sixteen_bit;              // 0 in this system
    int32_t limit_gain = MIXER_UNITY; // the limiter's gain after the last fragment
};

struct sample_block { // shared by a sound and its clones
    int32_t references;
    int32_t length;   // samples
    uint8_t* samples; // unsigned 8-bit, 128 = silence, 3 spare bytes behind
};

sample_block* vexa_block_create(int32_t length); // reference count 1, samples silent; null on no memory
void vexa_block_release(sample_block* b);        // drops one reference, frees at 0; null does nothing
// Copies count bytes into the block as a ring from offset (reduced non-negatively); count > length
// keeps the last length bytes. Returns the ring offset just past the last byte written.
int32_t vexa_block_write(sample_block* b, int32_t count, const uint8_t* data, int32_t offset);

vexa_sound* vexa_mixer_create(mixer_state* state, int32_t count, const uint8_t* samples, int32_t rate);
vexa_sound* vexa_mixer_clone(vexa_sound* s);
void vexa_mixer_free(vexa_sound* s);
int vexa_mixer_play(vexa_sound* s);
int vexa_mixer_stop(vexa_sound* s);
int vexa_mixer_set_rate(vexa_sound* s, int32_t hz);
int vexa_mixer_set_volume(vexa_sound* s, int32_t volume);
int vexa_mixer_set_pan(vexa_sound* s, int32_t pan);
int vexa_mixer_set_loop(vexa_sound* s, int32_t flag);
int32_t vexa_mixer_get_position(vexa_sound* s);
int vexa_mixer_write(vexa_sound* s, int32_t count, const uint8_t* data, int32_t offset);
void vexa_mixer_mix(mixer_state* state);         // one fragment into state->output
void vexa_mixer_unlink_all();                    // a closing driver leaves no voice for the next one
const int8_t* vexa_mixer_gain_row(int32_t gain); // 256 entries for gain 1..31 (built on first use)
void vexa_mixer_gains(vexa_sound* s, int32_t* left, int32_t* right); // the voice's target gains

// ---- waveOut-style driver (SDL queue audio) ----
struct waveout_info {
    int32_t rate;
    int32_t fragment; // samples per fragment
    int32_t channels; // 1 or 2
    int32_t mixahead; // fragments kept queued
    int32_t audible_limit;
};
int vexa_waveout_info(waveout_info* out);           // 0 when the driver is closed
void vexa_waveout_pause_device(int pause);          // stops the device taking data (tests of the time-out)
void vexa_waveout_force_channels(int32_t channels); // the device reports this many channels (0: ask it)

// ---- DirectSound-style driver (OpenAL Soft) ----
int32_t vexa_dsound_attenuation(int32_t v);    // 0..32767 -> hundredths of a dB, -10000..0
int16_t vexa_dsound_table(int32_t i);          // attenuation table entry 0..1024
void vexa_dsound_set_device(const char* name); // device to open (null: the default one)
// A loopback device rendering stereo int16 at rate on demand, with the driver's handle; 0 when refused.
vexa_audio vexa_dsound_open_loopback(int32_t rate);
int vexa_dsound_render(vexa_audio a, int16_t* out, int32_t frames); // 0 when not a loopback device
