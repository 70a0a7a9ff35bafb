// Engine sound synthesis: recorded cycles restarted at every firing, the pipe taps, and the stream
// into the voice's platform sound with Doppler, distance volume and pan.
#include "bike/engine_sound.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_drivetrain.h"
#include "services/mdl.h"
#include "world/scene.h"

namespace {

// NaN counts as lo: nothing unbounded reaches the ring, the sound's rate or its volume.
float clampf(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// One firing cycle is 2^24 phase units, so the step is that share of a cycle which passes per
// sample: a frequency of one hundredth of ENGINE_RATE gives 167772.
uint32_t phase_step(float frequency) { return uint32_t(std::lround(frequency / float(ENGINE_RATE) * 16777216.0f)); }

// Begins the next firing: finds the four table cells around rpm v and the load, and points the
// four oscillators at them with bilinear gains. Row keys are read from the first column and column
// keys from the first row, and both must ascend for the searches to work.
void start_cycle(engine_voice* voice, float v, float load)
{
    const engine_params& p = voice->params;
    const sound_table* t = p.table;
    int32_t ri = 0;
    while (ri < t->rows && !(t->cells[ri * t->columns].row_key > v)) ri++;
    int32_t ci = 0;
    while (ci < t->columns && !(t->cells[ci].column_key > load)) ci++;
    auto clampi = [](int32_t x, int32_t hi) { return x < 0 ? 0 : x > hi ? hi : x; };
    // With row keys 1000, 2000, 3000 and v = 2500, ri is 2, so rows 1 and 2 are blended with fr =
    // 0.5. Outside the table both indices clamp to the same edge row.
    const int32_t r0 = clampi(ri - 1, t->rows - 1), r1 = clampi(ri, t->rows - 1);
    const int32_t c0 = clampi(ci - 1, t->columns - 1), c1 = clampi(ci, t->columns - 1);
    // Subtracting one cycle instead of clearing keeps the overshoot, so firings do not drift late
    // by a fraction of a sample each time.
    voice->phase -= 16777216;
    voice->cycle += 1;
    // Never below 5 Hz; a NaN or absurd rpm from a file stops at the output's Nyquist rate.
    voice->frequency = clampf(v * p.firings_per_rev / 60.0f, 5.0f, ENGINE_RATE / 2);
    auto key_r = [&](int32_t r) { return t->cells[r * t->columns].row_key; };
    auto key_c = [&](int32_t c) { return t->cells[c].column_key; };
    const float fr = r0 == r1 ? 1.0f : clampf((v - key_r(r0)) / (key_r(r1) - key_r(r0)), 0, 1);
    const float fc = c0 == c1 ? 1.0f : clampf((load - key_c(c0)) / (key_c(c1) - key_c(c0)), 0, 1);
    const int32_t cell_r[4] = {r0, r1, r0, r1}, cell_c[4] = {c0, c0, c1, c1};
    // The gains sum to 1, so moving between cells does not change the overall level: fr = 0.5 and
    // fc = 0.25 give 0.375, 0.375, 0.125 and 0.125.
    const float gains[4] = {(1 - fr) * (1 - fc), fr * (1 - fc), (1 - fr) * fc, fr * fc};
    for (int32_t k = 0; k < ENGINE_OSCS; k++) {
        const sound_cell& cell = t->cells[cell_r[k] * t->columns + cell_c[k]];
        // The running cycle count chooses which recorded cycle plays, through the cell's remap
        // list if it has one, so successive firings can differ.
        uint32_t x = uint32_t(voice->cycle);
        if (cell.remap) x = uint32_t(cell.remap[x % uint32_t(cell.remap_count)]);
        const double ratio = double(cell.sample_count) / double(cell.period);
        engine_osc& o = voice->osc[k];
        o.samples = cell.samples;
        o.sample_count = cell.sample_count;
        o.gain = gains[k];
        // Positions count 1/1024 samples. A cell with 8000 samples and period 4 has 2000 per
        // cycle, so x = 6 starts at cycle 2, sample 4000, stored as 4096000.
        o.position = uint64_t(double(x % uint32_t(cell.period)) * ratio) * 1024;
        // Multiplied out before the division, so that a cell of whole cycles plays at exactly its pace.
        o.step = uint64_t(double(voice->frequency) * double(cell.sample_count) * 1024.0 /
                          (double(ENGINE_RATE) * double(cell.period)));
    }
}

} // namespace

// Adds n samples to the voice's ring, each the sum of the pipe taps and the four oscillators, and
// starts a new cycle whenever the phase wraps. Phase, write position and last rpm carry over, so
// successive blocks join without a seam.
void engine_synthesize(engine_voice* voice, int32_t n, float rpm, float torque)
{
    const engine_params& p = voice->params;
    const float load = clampf((torque - p.low_torque) / (p.high_torque - p.low_torque), 0, 1);
    uint32_t step = phase_step(voice->frequency);
    // A count out of range becomes 1, which keeps the modulo below off zero and the index inside
    // the sequence.
    const int32_t bias_count = p.bias_count >= 1 && p.bias_count <= ENGINE_SEQUENCE ? p.bias_count : 1;
    const int32_t scale_count = p.scale_count >= 1 && p.scale_count <= ENGINE_SEQUENCE ? p.scale_count : 1;
    for (int32_t i = 0; i < n; i++) {
        const int32_t w = voice->write_pos;
        // Taps read the ring relative to this slot, so a delay of -100 hears the sample written
        // 100 samples ago. The mask wraps correctly only if ENGINE_RING is a power of two.
        float s = 0;
        for (int32_t k = 0; k < ENGINE_TAPS; k++)
            s += p.pipe_gain[k] * voice->ring[(p.pipe_delay[k] + w) & (ENGINE_RING - 1)];
        for (engine_osc& o : voice->osc) {
            // Rounding at slow firings can run a cycle one sample past its recording: hold the last one.
            uint64_t index = o.position >> 10;
            if (index >= uint64_t(o.sample_count)) index = uint64_t(o.sample_count) - 1;
            s += o.gain * o.samples[index];
            o.position += o.step;
        }
        // The taps feed this value back into later samples, so the limit keeps a strong pipe gain
        // from growing without bound.
        voice->ring[w] = clampf(s, -16, 16);
        voice->phase = int32_t(uint32_t(voice->phase) + step);
        if (voice->phase > 16777215) {
            const uint32_t c = uint32_t(voice->cycle);
            // The rpm slides from the last block's value to this one's. Bias and scale step on
            // with each firing, and with counts 3 and 4 the pattern repeats after 12.
            float v = (voice->last_rpm + (rpm - voice->last_rpm) * float(i) / float(n) + p.bias[c % bias_count]) *
                p.scale[c % scale_count];
            // Written negated so that a NaN also becomes the minimum.
            if (!(v >= p.min_rpm)) v = p.min_rpm;
            start_cycle(voice, v, load);
            // start_cycle has changed the frequency, so the rest of the block needs the new step.
            step = phase_step(voice->frequency);
        }
        voice->write_pos = (w + 1) & (ENGINE_RING - 1);
    }
    voice->last_rpm = rpm;
}

void engine_spatial(const engine_voice* voice, const float p[3], const float w[3], float gain, int32_t* rate,
                    int32_t* volume, int32_t* pan)
{
    const float d[3] = {camera_position[0] - p[0], camera_position[1] - p[1], camera_position[2] - p[2]};
    const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float distance = std::sqrt(d2);
    float factor = 1, side = 0;
    // Within 1/32 ft the direction is meaningless, so pitch stays unshifted and pan stays central.
    if (d2 >= 1.0f / 1024.0f) {
        const float u[3] = {d[0] / distance, d[1] / distance, d[2] / distance};
        const float c = ENGINE_SPEED_OF_SOUND;
        // u points from the source to the camera. A still listener has fl = 1, and a source
        // approaching at a tenth of the speed of sound has fs = 0.9, which raises the pitch by
        // about 1.11.
        const float fl =
            1 - (listener_velocity[0] * u[0] + listener_velocity[1] * u[1] + listener_velocity[2] * u[2]) / c;
        const float fs = 1 - (w[0] * u[0] + w[1] * u[1] + w[2] * u[2]) / c;
        factor = fl <= 8 * fs ? fl / fs : 0.125f;
        // The minus turns u toward the source; its product with the camera's right column is then
        // positive for a sound on the right.
        side = -(u[0] * camera_axes[0] + u[1] * camera_axes[3] + u[2] * camera_axes[6]);
    }
    *rate = int32_t(clampf(factor * float(ENGINE_RATE), 100, 1000000));
    // Full volume up to 1 ft, half at 49 ft and a third at 97 ft.
    const float a = std::fmax(1.0f, (distance - 1) / 48 + 1);
    *volume = int32_t(clampf(gain * voice->gain * 32767 / a, 0, 32767));
    *pan = int32_t(clampf(side, -1, 1) * 32767);
}

void engine_voice_stream(engine_voice* voice, float rpm, float torque, const float p[3], const float w[3], float gain)
{
    // One buffer serves all voices, so two calls must not run at the same time.
    static uint8_t bytes[ENGINE_MAX_BLOCK];
    const int32_t play = vexa_sound_get_position(voice->sound) & (ENGINE_RING - 1);
    // Tops the ring up to ENGINE_LEAD samples past the play position: with play at 1000, a lead of
    // 500 and writing at 1300, 200 samples are due.
    int32_t n = (play + ENGINE_RING + ENGINE_LEAD - voice->write_pos) & (ENGINE_RING - 1);
    if (n > ENGINE_MAX_BLOCK) n = ENGINE_MAX_BLOCK;
    if (n > 0) {
        engine_synthesize(voice, n, rpm, torque);
        // Synthesis has already moved write_pos on by n, so stepping back n finds the block's
        // first sample.
        const int32_t start = (voice->write_pos - n) & (ENGINE_RING - 1);
        for (int32_t i = 0; i < n; i++) {
            const float v = voice->ring[(start + i) & (ENGINE_RING - 1)];
            // Unsigned 8-bit output with silence at 127: 1 becomes 254 and -1 becomes 0. The ring
            // may hold up to 16 either way, so louder samples clip here and not in the feedback.
            bytes[i] = uint8_t(clampf(std::round(v * 127 + 127), 0, 255));
        }
        vexa_sound_write(voice->sound, n, bytes, start);
    }
    int32_t rate, volume, pan;
    engine_spatial(voice, p, w, gain, &rate, &volume, &pan);
    vexa_sound_set_rate(voice->sound, rate);
    vexa_sound_set_volume(voice->sound, volume);
    vexa_sound_set_pan(voice->sound, pan);
}

void engine_sound_stream(bike* b, engine_voice* voice, int32_t, float gain)
{
    // The frame body stands for the whole engine: its position and velocity feed the distance, pan
    // and Doppler.
    const dBodyID frame = bike_frame_body(b);
    const dReal* pos = dBodyGetPosition(frame);
    const dReal* vel = dBodyGetLinearVel(frame);
    const float p[3] = {float(pos[0]), float(pos[1]), float(pos[2])};
    const float w[3] = {float(vel[0]), float(vel[1]), float(vel[2])};
    engine_voice_stream(voice, bike_engine_rpm(b), bike_engine_torque(b), p, w, gain);
}
