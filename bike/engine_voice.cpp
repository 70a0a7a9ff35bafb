// Engine voice set-up: the built-in waveforms and blocks, the pipe taps and the ".braap" files.
#include "bike/engine_sound.h"

#include <cmath>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/globals.h"
#include "platform/vexa_memory.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vfs.h"

// Prepares rider voices for synthesis. Set-up copies a built-in parameter block chosen by engine
// class, lets the first settings file that opens override it line by line, and last points the
// oscillators into the resulting sound table. The built-in waves, tables and blocks are static and
// made once; a voice edits its own copy of the numbers but shares the table behind them. A
// released voice needs set-up again before it is synthesised.
engine_voice engine_voices[RIDER_SLOTS];

namespace {

enum { WAVE = 1024 };
float wave_four_loud[WAVE], wave_four_quiet[WAVE], wave_two_loud[WAVE], wave_two_quiet[WAVE];
sound_cell four_cells[2], two_cells[2];
sound_table four_table, two_table;
engine_params block_four, block_two, block_fifty;
bool built = false;

// One row and two columns: the quiet wave is load 0 and the loud one load 1. The cells and name
// are not heap blocks, so such a table must not be passed to engine_table_free.
void make_table(sound_table* t, sound_cell* cells, const char* name, float* quiet, float* loud)
{
    float* waves[2] = {quiet, loud};
    for (int32_t c = 0; c < 2; c++) cells[c] = sound_cell{waves[c], WAVE, 1, nullptr, 0, 0.0f, float(c)};
    *t = sound_table{nullptr, const_cast<char*>(name), cells, 1, 2};
}

void make_block(engine_params* p, sound_table* t, float firings, float low, float high, float L, float A, float B)
{
    *p = engine_params{};
    p->table = t;
    p->firings_per_rev = firings;
    p->low_torque = low;
    p->high_torque = high;
    p->min_rpm = 1000;
    engine_pipe_set(p, L, A, B, 0, 15);
    p->bias[0] = 0, p->scale[0] = 1;
    p->bias_count = p->scale_count = 1;
}

void build_builtins()
{
    if (built) return;
    built = true;
    const float pi = 3.14159265358979f;
    for (int32_t i = 0; i < WAVE; i++) {
        const float t = float(i) * (1.0f / 1023.0f);
        // The absolute sine gives three humps per cycle. Its phase makes both ends meet near 0:
        // |sin 0.5246| is about 0.501, so the value is about 0.0005 at t = 0 and at t = 1, and the
        // repeat has no step.
        float w1 = (std::fabs(std::sin(3 * pi * t + 0.5246f)) - 0.5f) * 0.5f;
        float w3 = 0;
        // The burst fills the first quarter and fades linearly to 0 at t = 0.25, with two sine
        // periods for the four-stroke and one for the two-stroke, so it joins the rest without a
        // jump.
        if (t < 0.25f) {
            w1 += (1 - 4 * t) * std::sin(16 * pi * t);
            w3 = (1 - 4 * t) * std::sin(8 * pi * t);
        }
        wave_four_loud[i] = w1, wave_four_quiet[i] = 0.25f * w1;
        wave_two_loud[i] = w3, wave_two_quiet[i] = 0.25f * w3;
    }
    make_table(&four_table, four_cells, "default_four_stroke", wave_four_quiet, wave_four_loud);
    make_table(&two_table, two_cells, "default_two_stroke", wave_two_quiet, wave_two_loud);
    make_block(&block_four, &four_table, 0.5f, -2.5f, 2.5f, ENGINE_PIPE_L, ENGINE_PIPE_A, ENGINE_PIPE_B);
    make_block(&block_two, &two_table, 1, -3.5f, 3.5f, 1.75f, 0.3f, -0.75f);
    // The 50 shares the 125's table and pipe; its load reaches 1 at torque 1.5 instead of 3.5.
    make_block(&block_fifty, &two_table, 1, -3.5f, 1.5f, 1.75f, 0.3f, -0.75f);
}

const char* default_file(const char* engine_class)
{
    if (!engine_class) return nullptr;
    if (!std::strcmp(engine_class, "50")) return "@default50.braap";
    if (!std::strcmp(engine_class, "125")) return "@default125.braap";
    if (!std::strcmp(engine_class, "250f")) return "@default250f.braap";
    return nullptr;
}

// The word at the start of line (after blanks), followed by a blank or the end: what follows, else null.
const char* after_word(const char* line, const char* word)
{
    while (*line == ' ' || *line == '\t') line++;
    const size_t n = std::strlen(word);
    if (std::strncmp(line, word, n) != 0) return nullptr;
    const char c = line[n];
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' ? line + n : nullptr;
}

int32_t read_numbers(const char* text, float* out, int32_t max)
{
    int32_t count = 0;
    while (count < max) {
        float v;
        int used = 0;
        // %n gives the characters consumed, which moves text past each number. Reading ends at the
        // first non-number, so "1 2 x 3" yields two values.
        if (vf_sscanf(text, " %f%n", &v, &used) != 1 || used <= 0) break;
        out[count++] = v;
        text += used;
    }
    return count;
}

} // namespace

void engine_params_builtin(engine_params* params, const char* engine_class)
{
    build_builtins();
    if (engine_class && !std::strcmp(engine_class, "50"))
        *params = block_fifty;
    else if (engine_class && !std::strcmp(engine_class, "125"))
        *params = block_two;
    else
        *params = block_four;
}

void engine_pipe_set(engine_params* params, float L, float A, float B, int32_t from, int32_t to)
{
    from = from < 0 ? 0 : from > 15 ? 15 : from;
    to = to < from ? from : to > 15 ? 15 : to;
    const int32_t n = to - from;
    const float m = std::fmin(L, A);
    for (int32_t k = from; k <= to; k++) {
        const float i = float(k - from);
        // With L = 5 and A = 0.918 over 16 taps, tap 0 has length 5 and a delay of 386 samples;
        // tap 15 has 5 - 0.918 = 4.08 and 315. The i * i term widens the steps toward the end, and
        // m is at most L, so a positive pipe does not shrink below 0.
        const float length = n == 0 ? L : L - (i + i * i / float(n * n)) * m / float(n + 1);
        // A NaN, negative or overlong pipe would read outside the ring: the delay stays within it.
        const double d = 2.0 * double(length) / double(ENGINE_SPEED_OF_SOUND) * double(ENGINE_RATE);
        int32_t delay = 1;
        if (d >= 32767.0)
            delay = 32767;
        else if (d >= 1.0)
            delay = int32_t(d);
        params->pipe_delay[k] = ENGINE_RING - delay;
        // The taps share B, so their sum does not depend on their number: -0.85 over 16 taps is
        // -0.053125 each.
        params->pipe_gain[k] = B / float(n + 1);
    }
}

int32_t engine_braap_names(const char* skin, const char* engine_class, char names[][1024], int32_t max)
{
    int32_t count = 0;
    const char* fallback = default_file(engine_class);
    const int32_t room = fallback ? max - 1 : max; // the default always keeps its place
    auto add = [&](const std::string& name) {
        if (count < room && name.size() < 1024) std::memcpy(names[count++], name.c_str(), name.size() + 1);
    };
    if (skin && skin[0]) {
        // Only data names: a skin from a demo, the server or the configuration never reaches a path.
        std::string base = skin[0] == '@' ? std::string(skin) : std::string("@").append(skin);
        const size_t slash = base.find_last_of('/');
        const size_t part = slash == std::string::npos ? 1 : slash + 1;
        const size_t dot = base.find_last_of('.');
        // The dot has to be in the file name, not in a directory, so a skin without an extension
        // adds no name. If the data layer accepts it, "bikes/red-12-a.png" gives
        // "@bikes/red-12-a.braap", "@bikes/red-12.braap" and "@bikes/red.braap", most specific
        // first.
        if (vfs_data_name_ok(base.c_str() + 1) && dot != std::string::npos && dot >= part) {
            std::string stem = base.substr(0, dot);
            add(stem + ".braap");
            for (size_t dash = stem.find_last_of('-'); dash != std::string::npos && dash >= part;
                 dash = stem.find_last_of('-')) {
                stem.resize(dash);
                add(stem + ".braap");
            }
        }
    }
    if (fallback && count < max) std::memcpy(names[count++], fallback, std::strlen(fallback) + 1);
    return count;
}

void engine_braap_line(engine_params* params, const char* text)
{
    char line[1024];
    std::snprintf(line, sizeof line, "%s", text);
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    // Values a pipe line omits keep these defaults: "pipe 3" is a 3 ft pipe over all 16 taps,
    // while "pipe 3 0.5 -0.4 0 7" sets taps 0 to 7 with gain -0.05 each.
    float L = ENGINE_PIPE_L, A = ENGINE_PIPE_A, B = ENGINE_PIPE_B, v;
    int32_t from = 0, to = 15;
    if (vf_sscanf(line, "pipe %f %f %f %d %d", &L, &A, &B, &from, &to) >= 1) {
        engine_pipe_set(params, L, A, B, from, to);
        return;
    }
    if (vf_sscanf(line, "minrpm %f", &v) == 1) {
        params->min_rpm = v;
        return;
    }
    if (vf_sscanf(line, "lowtorque %f", &v) == 1) {
        params->low_torque = v;
        return;
    }
    if (vf_sscanf(line, "hightorque %f", &v) == 1) {
        params->high_torque = v;
        return;
    }
    if (const char* rest = after_word(line, "bias")) {
        // The line replaces the earlier list; without numbers it leaves a count of 0, which
        // engine_voice_setup turns into one neutral value.
        params->bias_count = read_numbers(rest, params->bias, ENGINE_SEQUENCE);
        return;
    }
    if (const char* rest = after_word(line, "scale")) {
        params->scale_count = read_numbers(rest, params->scale, ENGINE_SEQUENCE);
        return;
    }
    if (const char* rest = after_word(line, "soundtable")) {
        std::string name(rest);
        const size_t first = name.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return;
        name = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
        // A table that fails to load leaves the previous one in place, so this line cannot make
        // params->table null.
        if (sound_table* t = engine_table_get(name.c_str())) params->table = t;
    }
}

void engine_braap_read(engine_params* params, vf_stream* s)
{
    // Gain 0 silences all 16 taps, so the file gets just the pipe it describes, while other
    // settings it omits keep their built-in values.
    engine_pipe_set(params, 0, 1, 0, 0, 15);
    char line[1024];
    while (vf_gets(s, line, sizeof line)) engine_braap_line(params, line);
}

vf_stream* engine_open_data(const char* name)
{
    if (!name || !name[0]) return nullptr;
    std::string data = name[0] == '@' ? std::string(name) : std::string("@").append(name);
    if (!vfs_data_name_ok(data.c_str() + 1)) return nullptr;
    return vf_open(data.c_str(), "rb");
}

void engine_voice_setup(engine_voice* voice, const bike* b, const char* skin)
{
    build_builtins();
    if (voice->sound) {
        vexa_sound_free(voice->sound);
        voice->sound = nullptr;
    }
    if (audio_device) {
        static uint8_t silence[ENGINE_RING];
        std::memset(silence, 128, sizeof silence);
        voice->sound = vexa_sound_create(audio_device, ENGINE_RING, silence, 0);
        if (voice->sound) {
            vexa_sound_set_loop(voice->sound, 1);
            vexa_sound_set_volume(voice->sound, 0);
            vexa_sound_play(voice->sound);
        }
    }
    // The pipe taps read earlier ring samples, so leftovers of the slot's last rider would sound
    // in the new engine.
    std::memset(voice->ring, 0, sizeof voice->ring);
    voice->frequency = 10;
    voice->gain = 1;
    voice->last_rpm = 1000;
    voice->write_pos = 11025;
    voice->phase = 0;
    voice->cycle = 0;

    const char* engine_class = bike_model_class(b);
    engine_params_builtin(&voice->params, engine_class);
    const char* base = skin ? skin : bike_texture_name(b);
    char names[16][1024];
    const int32_t count = engine_braap_names(base, engine_class, names, 16);
    for (int32_t i = 0; i < count; i++) {
        if (vf_stream* s = vf_open(names[i], "rb")) {
            engine_braap_read(&voice->params, s);
            vf_close(s);
            break;
        }
    }
    engine_params& p = voice->params;
    // Values are taken cyclically, which needs at least one; scale 1 and bias 0 change nothing.
    if (p.scale_count == 0) p.scale[0] = 1, p.scale_count = 1;
    if (p.bias_count == 0) p.bias[0] = 0, p.bias_count = 1;
    const sound_cell& cell0 = p.table->cells[0];
    for (engine_osc& o : voice->osc) o = engine_osc{cell0.samples, cell0.sample_count, 0, 0, 0};
}

void engine_voice_release(engine_voice* voice)
{
    // Clearing the pointer lets a second release pass without freeing the sound twice. The sound
    // table is shared, so it is left alone.
    if (voice->sound) {
        vexa_sound_free(voice->sound);
        voice->sound = nullptr;
    }
    // The ring is 128 kB of static storage per slot; a series moves its riders from slot to slot, so
    // a ring kept resident after its slot empties would add to the resident size race after race.
    vexa_release_pages(voice->ring, sizeof voice->ring);
}
