// Engine sound synthesis and streaming: firing cycles, load weights, bounds of the cell reads, the
// listener's Doppler, volume and pan, the lead kept over the play cursor, and an idle engine heard
// through the readback mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/engine_sound.h"
#include "common/globals.h"
#include "services/mdl.h"
#include "services/vfs_fixture.h"
#include "world/scene.h"

namespace {

bike bike_of_class(const char* engine_class)
{
    bike b{};
    b.model.engine_class = engine_class;
    return b;
}

// Every engine file lookup fails here: each class keeps its built-in block.
class EngineSound : public VfsRoot {
protected:
    static engine_voice voice;
    void SetUp() override
    {
        VfsRoot::SetUp();
        audio_device = 0;
        camera_position[0] = camera_position[1] = camera_position[2] = 0;
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, camera_axes);
        listener_velocity[0] = listener_velocity[1] = listener_velocity[2] = 0;
    }
    void TearDown() override
    {
        if (voice.sound) vexa_sound_free(voice.sound);
        voice.sound = nullptr;
        if (audio_device) vexa_audio_close(audio_device);
        audio_device = 0;
        engine_tables_free();
        VfsRoot::TearDown();
    }
    void setup(const char* engine_class)
    {
        bike b = bike_of_class(engine_class);
        engine_voice_setup(&voice, &b, nullptr);
    }
    // Samples (from the current write position) at which new cycles start over count samples.
    std::vector<int32_t> cycle_starts(int32_t count, float rpm, float torque)
    {
        std::vector<int32_t> starts;
        for (int32_t i = 0; i < count; i++) {
            const int32_t before = voice.cycle;
            engine_synthesize(&voice, 1, rpm, torque);
            if (voice.cycle != before) starts.push_back(i);
        }
        return starts;
    }
};
engine_voice EngineSound::voice;

} // namespace

TEST_F(EngineSound, FiringCycleEvery882SamplesAt6000Rpm)
{
    setup("250f");
    engine_synthesize(&voice, 4410, 6000, 0); // from the set-up's 1000 rpm up to 6000
    const std::vector<int32_t> starts = cycle_starts(44100, 6000, 0);
    ASSERT_GE(starts.size(), 49u);
    for (size_t i = 1; i < starts.size(); i++) {
        const int32_t gap = starts[i] - starts[i - 1];
        EXPECT_TRUE(gap == 881 || gap == 882) << gap;
    }
    EXPECT_NEAR(double(starts.back() - starts.front()) / double(starts.size() - 1), 882.0, 0.5);
    EXPECT_FLOAT_EQ(voice.frequency, 50);
}

TEST_F(EngineSound, SlowEnginesFireAtTheMinimumRates)
{
    const struct {
        const char* engine_class;
        float min_rpm, rpm, frequency;
    } cases[] = {
        {"250f", 1000, 200, 1000 * 0.5f / 60}, // below min_rpm: min_rpm's rate
        {"125", 1000, 0, 1000.0f / 60},
        {"250f", 0, 0, 5}, // never below 5 Hz
        {"250f", 0, 300, 5},
    };
    for (const auto& c : cases) {
        setup(c.engine_class);
        voice.params.min_rpm = c.min_rpm;
        engine_synthesize(&voice, 44100, c.rpm, 0);
        EXPECT_FLOAT_EQ(voice.frequency, c.frequency) << c.engine_class << " " << c.rpm;
        const std::vector<int32_t> starts = cycle_starts(3 * int32_t(44100 / c.frequency), c.rpm, 0);
        ASSERT_GE(starts.size(), 2u);
        EXPECT_NEAR(starts[1] - starts[0], 44100 / c.frequency, 1.0);
    }
}

TEST_F(EngineSound, LoadPicksAndMixesTheColumns)
{
    setup("250f"); // one row, columns 0 (quiet) and 1 (loud); load = (torque + 2.5) / 5
    const float* quiet = voice.params.table->cells[0].samples;
    const float* loud = voice.params.table->cells[1].samples;
    const struct {
        float torque;
        float quiet_gain, loud_gain;
    } cases[] = {{-2.5f, 1, 0}, {-10, 1, 0}, {2.5f, 0, 1}, {9, 0, 1}, {0, 0.5f, 0.5f}, {std::nanf(""), 1, 0}};
    for (const auto& c : cases) {
        const int32_t before = voice.cycle;
        while (voice.cycle == before) engine_synthesize(&voice, 1, 3000, c.torque);
        float q = 0, l = 0;
        for (const engine_osc& o : voice.osc) {
            if (o.samples == quiet) q += o.gain;
            if (o.samples == loud) l += o.gain;
        }
        EXPECT_FLOAT_EQ(q, c.quiet_gain) << c.torque;
        EXPECT_FLOAT_EQ(l, c.loud_gain) << c.torque;
    }
}

TEST_F(EngineSound, CellReadsStayInsideTheirRecordings)
{
    // One recorded cycle of exactly 8820 samples played at the slowest firing (5 Hz): the firing's
    // rounding makes the cycle one sample longer than the recording. Sanitizers see any read past it.
    std::string bytes;
    for (int i = 0; i < 8820; i++) bytes += char(0), bytes += char(i == 8819 ? 0x40 : 0x00);
    write_file(second + "slow.raw", bytes);
    write_file(second + "slow.soundtable", "SOUNDTABLE 1 1\n0\n0\n-1 1 @slow.raw\n");
    vfs_reset_for_tests();
    for (const char* name : {"@slow.soundtable"}) {
        setup("250f");
        voice.params.table = engine_table_get(name);
        ASSERT_NE(voice.params.table, nullptr);
        engine_pipe_set(&voice.params, 0, 1, 0, 0, 15);
        voice.params.min_rpm = 0;
        engine_synthesize(&voice, 8820, 0, 0);
        int64_t furthest = -1000000; // the furthest index a cycle asked for, beyond its recording's end
        for (int32_t i = 0; i < 4 * 8820; i++) {
            for (const engine_osc& o : voice.osc) // the index this sample reads
                if (o.gain > 0) furthest = std::max(furthest, int64_t(o.position >> 10) - o.sample_count);
            engine_synthesize(&voice, 1, 0, 0);
        }
        EXPECT_EQ(furthest, 0) << "the last cycle asks for the sample after its recording";
        for (float s : voice.ring) ASSERT_TRUE(std::isfinite(s));
    }
}

TEST_F(EngineSound, ListenerDopplerVolumeAndPan)
{
    setup("250f");
    const struct {
        float p[3], w[3], listener[3], gain;
        int32_t rate, volume, pan;
    } cases[] = {
        {{0, 0, -49}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 16383, 0},          // halved at 49 ft
        {{0, 0, -0.5f}, {0, 0, 0}, {0, 0, 0}, 0.5f, 44100, 16383, 0},     // nearer than 1 ft: full
        {{0, 0, -97}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 10922, 0},          // a third at 97 ft
        {{0, 0, -100}, {0, 0, 114.063f}, {0, 0, 0}, 1, 49000, 10699, 0},  // approaching
        {{0, 0, -100}, {0, 0, -114.063f}, {0, 0, 0}, 1, 40090, 10699, 0}, // going away
        {{0, 0, -100}, {0, 0, 0}, {0, 0, -114.063f}, 1, 48510, 10699, 0}, // the listener approaching
        {{0, 0, -10}, {0, 0, 1200}, {0, 0, 0}, 1, 5512, 27593, 0},        // faster than sound: 0.125
        {{0, 0, 0}, {0, 0, 500}, {0, 0, 0}, 1, 44100, 32767, 0},          // at the camera: no Doppler
        {{30, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 20426, 32767},       // on the right
        {{-30, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2, 44100, 32767, -32767},     // on the left, clamped volume
        {{0, 0, -10}, {0, 0, 0}, {0, 0, 0}, 0, 44100, 0, 0},              // silent engines
    };
    for (const auto& c : cases) {
        std::copy(c.listener, c.listener + 3, listener_velocity);
        int32_t rate, volume, pan;
        engine_spatial(&voice, c.p, c.w, c.gain, &rate, &volume, &pan);
        EXPECT_EQ(rate, c.rate) << c.p[0] << " " << c.p[2] << " " << c.w[2];
        EXPECT_EQ(volume, c.volume) << c.p[0] << " " << c.p[2];
        EXPECT_EQ(pan, c.pan) << c.p[0];
    }
    // A turned camera: its right axis points along world -z.
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::copy(turned, turned + 9, camera_axes);
    int32_t rate, volume, pan;
    const float ahead[3] = {0, 0, -10}, still[3] = {0, 0, 0};
    engine_spatial(&voice, ahead, still, 1, &rate, &volume, &pan);
    EXPECT_EQ(pan, 32767);
}

TEST_F(EngineSound, StreamKeepsItsLeadOverThePlayCursor)
{
    audio_device = vexa_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(audio_device, 0);
    setup("250f");
    ASSERT_NE(voice.sound, nullptr);
    const float p[3] = {0, 0, -2}, w[3] = {0, 0, 0};
    // The set-up's write position is 11025 ahead: more than the lead, so taken modulo the ring and
    // caught up 8820 samples at a time.
    engine_voice_stream(&voice, 1500, 0, p, w, 1);
    EXPECT_EQ(voice.write_pos, 11025 + 8820);
    for (int32_t step = 0; step < 200; step++) {
        vexa_audio_read(audio_device);
        engine_voice_stream(&voice, 1500, 0, p, w, 1);
        const int32_t play = vexa_sound_get_position(voice.sound);
        if (step > 10) {
            ASSERT_EQ((voice.write_pos - play + ENGINE_RING) % ENGINE_RING, ENGINE_LEAD) << step;
        }
    }
    // Right on the lead: nothing is synthesised.
    const int32_t at = voice.write_pos;
    engine_voice_stream(&voice, 1500, 0, p, w, 1);
    EXPECT_EQ(voice.write_pos, at);
}

TEST_F(EngineSound, LoudPipesClipToTheByteRange)
{
    audio_device = vexa_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(audio_device, 0);
    setup("125");
    engine_pipe_set(&voice.params, 1, 0, -3, 0, 15); // a pipe that feeds back more than it gets
    // Fully to the right and near: the mixer's right gain is 31, so bytes 0 and 255 come out as 5 and 250.
    const float p[3] = {0.5f, 0, 0}, w[3] = {0, 0, 0};
    int32_t lowest = 255, highest = 0;
    for (int32_t step = 0; step < 400; step++) {
        engine_voice_stream(&voice, 5000, 3.5f, p, w, 1);
        const uint8_t* out = vexa_audio_read(audio_device);
        for (int32_t i = 0; i < 690; i++)
            lowest = std::min<int32_t>(lowest, out[2 * i + 1]), highest = std::max<int32_t>(highest, out[2 * i + 1]);
    }
    float most = 0;
    for (float s : voice.ring) {
        ASSERT_TRUE(s >= -16 && s <= 16);
        most = std::fmax(most, std::fabs(s));
    }
    EXPECT_EQ(most, 16);
    EXPECT_EQ(lowest, 128 - 123);
    EXPECT_EQ(highest, 128 + 122);
}

// An idle four-stroke through the readback mixer, as the game records it: the firing period of its rpm.
TEST_F(EngineSound, IdleEngineThroughReadbackHasItsFiringPeriod)
{
    audio_device = vexa_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(audio_device, 0);
    bike b = bike_of_class("250f");
    dWorldID world = dWorldCreate();
    b.bodies[BODY_FRAME] = dBodyCreate(world);
    dBodySetPosition(b.bodies[BODY_FRAME], 0, 0, -3);
    const float rpm = 1800;
    b.engine_speed = rpm / 9.549296f;
    engine_voice_setup(&voice, &b, nullptr);
    ASSERT_NE(voice.sound, nullptr);
    std::vector<float> left;
    for (int32_t step = 0; step < 3 * 128; step++) {
        engine_sound_stream(&b, &voice, 0, 1.0f);
        const uint8_t* out = vexa_audio_read(audio_device);
        if (step >= 128)
            for (int32_t i = 0; i < 690; i++) left.push_back(float(out[2 * i]) - 128);
    }
    dBodyDestroy(b.bodies[BODY_FRAME]);
    dWorldDestroy(world);

    // Autocorrelation of the left side (averaged in blocks of 16 samples): the shortest lag that
    // comes within 90 % of the best one between 20 ms and 0.5 s.
    std::vector<double> x;
    for (size_t i = 0; i + 16 <= left.size(); i += 16) {
        double s = 0;
        for (size_t k = 0; k < 16; k++) s += left[i + k];
        x.push_back(s / 16);
    }
    double mean = 0;
    for (double v : x) mean += v;
    mean /= double(x.size());
    for (double& v : x) v -= mean;
    const double rate = 88320.0 / 16;
    std::vector<double> corr;
    const size_t lo = size_t(0.02 * rate), hi = size_t(0.5 * rate);
    double best = 0;
    for (size_t lag = lo; lag < hi; lag++) {
        double s = 0, e = 0;
        for (size_t i = 0; i + lag < x.size(); i++) s += x[i] * x[i + lag], e += x[i] * x[i];
        corr.push_back(s / e);
        best = std::fmax(best, s / e);
    }
    ASSERT_GT(best, 0.5);
    size_t lag = 0;
    while (corr[lag] < 0.9 * best) lag++;
    const double period = double(lag + lo) / rate;
    const double expected = 60.0 / (rpm * 0.5); // one firing every two turns
    EXPECT_NEAR(period, expected, 0.05 * expected);
}

namespace {

// Output levels of the game's recording format (unsigned 8-bit stereo): clipped samples are the
// bytes 0 and 255.
struct output_levels {
    int32_t clipped = 0, peak = 0;
    double square_sum = 0;
    int64_t count = 0;
    void add(const uint8_t* bytes, int32_t n)
    {
        for (int32_t i = 0; i < n; i++) {
            const int32_t v = bytes[i] - 128;
            clipped += bytes[i] == 0 || bytes[i] == 255;
            peak = std::max(peak, std::abs(v));
            square_sum += double(v) * v;
            count++;
        }
    }
    double peak_dbfs() const { return 20 * std::log10(peak / 127.0); }
    double rms_dbfs() const { return 10 * std::log10(square_sum / double(count) / (127.0 * 127.0)); }
};

// Riders revving at the gate, 3 ft apart in a row 6 ft ahead of the camera, with the generated
// engine files of their classes (and the works skin's recorded cycles), recorded for two seconds as
// --record-audio does.
output_levels gate_levels(int32_t riders)
{
    static const char* const classes[3] = {"250f", "125", "50"};
    std::vector<bike> bikes(size_t(riders), bike{});
    for (int32_t k = 0; k < riders; k++) {
        bikes[size_t(k)].model.engine_class = classes[k % 3];
        engine_voice_setup(&engine_voices[k], &bikes[size_t(k)], k % 5 == 4 ? "@tern250-fast-works.png" : nullptr);
    }
    output_levels levels;
    const float still[3] = {0, 0, 0};
    for (int32_t step = 0; step < 2 * 128; step++) {
        for (int32_t k = 0; k < riders; k++) {
            if (!engine_voices[k].sound) continue;
            const float p[3] = {3.0f * (float(k) - float(riders - 1) / 2), 0, -6};
            // Each blips the throttle at its own pace, between 9000 and 12500 rpm, at full load.
            const float rpm = 10750 + 1750 * std::sin(float(step) / 128 * (2.0f + 0.37f * float(k)));
            engine_voice_stream(&engine_voices[k], rpm, 5, p, still, 1.0f);
        }
        const uint8_t* out = vexa_audio_read(audio_device);
        if (step >= 16) levels.add(out, 1380); // from once every voice is ahead of the mixer
    }
    for (int32_t k = 0; k < riders; k++) {
        if (engine_voices[k].sound) vexa_sound_free(engine_voices[k].sound);
        engine_voices[k].sound = nullptr;
    }
    return levels;
}

} // namespace

// A crowd at the gate adds up far past full scale; the mixer turns it down to fit instead of
// clipping, and it still sounds louder than one engine, which on its own is plainly heard.
TEST_F(EngineSound, FortyEnginesAtTheGateNeverClipAndALoneOneIsPlainlyHeard)
{
    setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1); // the generated ".braap" and sound table files
    vfs_reset_for_tests();
    audio_device = vexa_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(audio_device, 0);
    const output_levels lone = gate_levels(1);
    const output_levels six = gate_levels(6);
    const output_levels crowd = gate_levels(40);
    ASSERT_EQ(engine_voices[4].params.table->rows, 2) << "the works skin's sound table was not found";
    EXPECT_EQ(lone.clipped, 0);
    EXPECT_EQ(six.clipped, 0);
    EXPECT_EQ(crowd.clipped, 0);
    EXPECT_GT(lone.peak_dbfs(), -9);
    EXPECT_GT(lone.rms_dbfs(), -24);
    EXPECT_GT(crowd.peak_dbfs(), -1);
    EXPECT_GT(crowd.rms_dbfs(), lone.rms_dbfs() + 3);
}
