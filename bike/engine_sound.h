// engine_: every rider slot's engine voice. A voice plays recorded engine cycles from a sound table
// (cells chosen by rpm and load), restarted at every firing, through 16 exhaust-pipe delay taps, into
// a looping 32768-sample platform sound that is streamed 0.1 s ahead of its play position, with
// Doppler, distance volume and pan from the listener. Game thread only.
#pragma once
#include <cstdint>

#include "common/race_state.h"
#include "platform/vexa.h"

struct bike;
struct vf_stream;

enum : int32_t {
    ENGINE_RING = 32768,     // samples in a voice's ring and its sound
    ENGINE_RATE = 44100,     // synthesis rate, Hz
    ENGINE_LEAD = 4410,      // samples kept written ahead of the play position
    ENGINE_MAX_BLOCK = 8820, // most samples synthesised by one stream call
    ENGINE_TAPS = 16,
    ENGINE_OSCS = 4,
    ENGINE_SEQUENCE = 100,      // most bias and scale values
    ENGINE_TABLE_CELLS = 65536, // most cells of one sound table
};
constexpr float ENGINE_SPEED_OF_SOUND = 1140.63f;    // ft/s
constexpr float ENGINE_PIPE_A = 0.9182071685791016f; // the four-stroke's pipe spread, the "pipe" defaults
constexpr float ENGINE_PIPE_B = -0.85f;
constexpr float ENGINE_PIPE_L = 5.0f;

struct sound_cell {
    float* samples;       // -1..1
    int32_t sample_count; // >= 1
    int32_t period;       // engine cycles the samples hold, >= 1
    int32_t* remap;       // cycle -> recorded cycle, entries < period; null when none
    int32_t remap_count;
    float row_key;    // rpm
    float column_key; // load 0..1
};

struct sound_table {   // one allocation: this header, the cells, the name
    sound_table* next; // in the loaded list
    char* name;        // as the "soundtable" line named it
    sound_cell* cells; // rows x columns, row-major
    int32_t rows;
    int32_t columns;
};

struct engine_osc {
    const float* samples;
    int32_t sample_count; // reads never go past it
    float gain;
    uint64_t position; // sample index x 1024 (64 bits: long cells do not wrap)
    uint64_t step;     // sample increment per output sample x 1024
};

struct engine_params {
    sound_table* table;
    float firings_per_rev;
    float low_torque;  // torque of load 0
    float high_torque; // torque of load 1
    float min_rpm;
    int32_t pipe_delay[ENGINE_TAPS]; // ring offset 32768 - d, d the delay in samples (1..32767)
    float pipe_gain[ENGINE_TAPS];
    float bias[ENGINE_SEQUENCE];  // rpm added per cycle, cyclically
    float scale[ENGINE_SEQUENCE]; // factor per cycle, cyclically
    int32_t bias_count;           // 1..100
    int32_t scale_count;          // 1..100
};

struct engine_voice {
    vexa_sound* sound; // 32768 looping samples; null without an audio device
    engine_params params;
    float ring[ENGINE_RING]; // output samples, indexed like the sound's buffer
    float frequency;         // firing frequency of the current cycle, Hz
    float gain;
    float last_rpm;
    int32_t write_pos; // next ring index to synthesise
    int32_t phase;     // within the cycle, 2^24 = one cycle
    int32_t cycle;     // cycles synthesised
    engine_osc osc[ENGINE_OSCS];
};

extern engine_voice engine_voices[RIDER_SLOTS];
extern sound_table* sound_tables; // loaded tables, newest first

// ---- set-up and sound files (engine_voice.cpp, engine_table.cpp) ----
// (Re)builds the voice for the bike: its sound (when an audio device is open; an old one is freed),
// the class's built-in block, then the ".braap" file found for skin (null: the bike's texture).
void engine_voice_setup(engine_voice* voice, const bike* b, const char* skin);
// The voice of a slot being emptied: frees its sound (if any) and gives its ring's pages back to the
// system; the ring is not read again before the next set-up clears it.
void engine_voice_release(engine_voice* voice);
// The class's built-in block ("50", "125", anything else four-stroke), tables made on first use.
void engine_params_builtin(engine_params* params, const char* engine_class);
// Sets pipe taps from..to (clamped to 0..15, to >= from) for a pipe of length L ft: delays clamped to
// 1..32767 samples (NaN and huge lengths included), each gain B / taps.
void engine_pipe_set(engine_params* params, float L, float A, float B, int32_t from, int32_t to);
// The ".braap" names tried for a skin, in order, ending with the class's default file when it has one.
// Names go through the data layer only ("@" added when missing); an absolute or ".." skin tries only the
// default. Returns the count written (at most max).
int32_t engine_braap_names(const char* skin, const char* engine_class, char names[][1024], int32_t max);
// Applies one ".braap" line (comment already removed or not) to params.
void engine_braap_line(engine_params* params, const char* line);
// Reads a whole ".braap" stream: clears the pipe, applies every line.
void engine_braap_read(engine_params* params, vf_stream* s);
// The loaded table of that exact name, else the table loaded from the file of that name (added to the
// list), else null after logging "Error reading '...'".
sound_table* engine_table_get(const char* name);
// Reads a "SOUNDTABLE" from an open stream (not closed here); the table is not listed. Null when broken.
sound_table* engine_table_read(vf_stream* s, const char* name);
void engine_table_free(sound_table* t);
void engine_tables_free(); // every loaded table (shutdown)
// Opens an engine sound file by a name from a data file or a skin: through the data layer only.
vf_stream* engine_open_data(const char* name);

// ---- synthesis and streaming (engine_sound.cpp) ----
// Synthesises n samples (<= 8820) at rpm and torque into the ring from write_pos on.
void engine_synthesize(engine_voice* voice, int32_t n, float rpm, float torque);
// Rate (Hz), volume (0..32767) and pan (-32767..32767) of a source at p moving at w, heard from the
// camera (camera_position, camera_axes, listener_velocity) with this frame's gain.
void engine_spatial(const engine_voice* voice, const float p[3], const float w[3], float gain, int32_t* rate,
                    int32_t* volume, int32_t* pan);
// One stream call with the engine's rpm and torque and the source's position and velocity given.
void engine_voice_stream(engine_voice* voice, float rpm, float torque, const float p[3], const float w[3], float gain);
// Once per drawn frame: keeps the sound 4410 samples ahead of its play position and sets its rate,
// volume and pan. The voice's sound must not be null. slot is unused.
void engine_sound_stream(bike* b, engine_voice* voice, int32_t slot, float gain);
