// The DirectSound-style driver on OpenAL Soft, rendered through OpenAL's loopback device.
#include "tests/platform/audio_support.h"

#include <cmath>

namespace {

class OpenAl : public AudioState {
protected:
    void SetUp() override
    {
        AudioState::SetUp();
        audio = vexa_dsound_open_loopback(22050);
        ASSERT_NE(0, audio) << "OpenAL Soft without ALC_SOFT_loopback";
    }
    void TearDown() override
    {
        for (vexa_sound* s : sounds) d.sound_free(s);
        if (audio) d.close(audio);
        AudioState::TearDown();
    }
    vexa_sound* make(const std::vector<uint8_t>& samples, int32_t rate = 0)
    {
        vexa_sound* s = d.sound_create(audio, (int32_t)samples.size(), samples.data(), rate);
        EXPECT_NE(nullptr, s);
        sounds.push_back(s);
        return s;
    }
    // Renders frames in slices of 256, refilling the sources between them as the game loop does.
    std::vector<int16_t> render(int32_t frames)
    {
        std::vector<int16_t> out((size_t)frames * 2);
        for (int32_t at = 0; at < frames; at += 256) {
            d.update(audio);
            EXPECT_EQ(1, vexa_dsound_render(audio, out.data() + 2 * at, std::min(256, frames - at)));
        }
        return out;
    }
    const audio_driver& d = vexa_dsound_driver;
    vexa_audio audio = 0;
    std::vector<vexa_sound*> sounds;
};

// What a centred sound at full volume puts out for sample s on either side: the attenuation of
// half the volume, -6.03 dB.
int32_t centred(uint8_t s) { return (int32_t)std::lround((s - 128) / 128.0 * std::pow(10.0, -603 / 2000.0) * 32768.0); }

TEST_F(OpenAl, PositionAdvancesAcrossTheQueuedBuffers)
{
    vexa_sound* s = make(std::vector<uint8_t>(20000, 200));
    EXPECT_EQ(1, d.sound_play(s));
    EXPECT_EQ(0, d.sound_get_position(s));
    render(1000);
    EXPECT_EQ(1000, d.sound_get_position(s));
    render(3000); // past the first few 1024-sample buffers
    EXPECT_EQ(4000, d.sound_get_position(s));
    EXPECT_EQ(1, d.sound_stop(s));
    render(512);
    EXPECT_EQ(4000, d.sound_get_position(s)); // stopped where it was
    d.sound_play(s);                          // play starts from the beginning
    render(256);
    EXPECT_EQ(256, d.sound_get_position(s));
}

TEST_F(OpenAl, OneShotPlaysItsBlockOnceAndLoopsWrapTheRing)
{
    std::vector<uint8_t> samples(2000, 228);
    vexa_sound* once = make(samples);
    d.sound_play(once);
    std::vector<int16_t> out = render(3072);
    EXPECT_NEAR(centred(228), out[2 * 100], 2);
    EXPECT_NEAR(centred(228), out[2 * 1999], 2);
    EXPECT_EQ(0, out[2 * 2100]);
    EXPECT_EQ(0, out[2 * 3000 + 1]);
    EXPECT_EQ(0, d.sound_get_position(once));

    d.sound_stop(once);

    // A loop shorter than one queued buffer runs on through it, sample for sample.
    std::vector<uint8_t> seven = {150, 170, 190, 210, 90, 70, 50};
    vexa_sound* loop = make(seven);
    EXPECT_EQ(1, d.sound_set_loop(loop, 5)); // non-zero loops, taken at play
    d.sound_play(loop);
    out = render(5000);
    for (int32_t i = 0; i < 5000; ++i) ASSERT_NEAR(centred(seven[i % 7]), out[2 * i], 2) << i;
    EXPECT_EQ(5000 % 7, d.sound_get_position(loop));
}

TEST_F(OpenAl, StreamedSoundPlaysWhatWasWrittenAndNothingStale)
{
    // Stale data fills the ring; only what is written may be heard.
    vexa_sound* s = make(std::vector<uint8_t>(32768, 40));
    d.sound_set_loop(s, 1);
    std::vector<uint8_t> wave(3000);
    for (int32_t i = 0; i < 3000; ++i) wave[i] = (uint8_t)(128 + std::lround(100 * std::sin(i * 0.05)));
    EXPECT_EQ(1, d.sound_write(s, 3000, wave.data(), 0));
    d.sound_play(s);
    std::vector<int16_t> out = render(5120);
    for (int32_t i = 0; i < 3000; ++i) {
        ASSERT_NEAR(centred(wave[i]), out[2 * i], 2) << i;
        ASSERT_NEAR(centred(wave[i]), out[2 * i + 1], 2) << i;
    }
    for (int32_t i = 3000; i < 5120; ++i)
        ASSERT_NEAR(0, out[2 * i], 2) << i; // ran dry at the end of the write, no stale 40s
    EXPECT_EQ(3000, d.sound_get_position(s));

    // More data behind the last write starts it again, from where it stopped.
    std::vector<uint8_t> more(2000, 220);
    d.sound_write(s, 2000, more.data(), 3000);
    out = render(1024);
    EXPECT_NEAR(centred(220), out[2 * 600], 2);
    EXPECT_EQ(4024, d.sound_get_position(s));
}

TEST_F(OpenAl, StreamedRingWrapsAtItsEnd)
{
    vexa_sound* s = make(std::vector<uint8_t>(4096, 40));
    d.sound_set_loop(s, 1);
    std::vector<uint8_t> first(3000, 200);
    d.sound_write(s, 3000, first.data(), 0);
    d.sound_play(s);
    render(3072);
    EXPECT_EQ(3000, d.sound_get_position(s));
    // 1096 samples up to the ring's end, 904 from its start; the offset is taken modulo the ring.
    std::vector<uint8_t> more(2000);
    for (int32_t j = 0; j < 2000; ++j) more[j] = j < 1096 ? 220 : 60;
    d.sound_write(s, 2000, more.data(), 3000 - 4096);
    std::vector<int16_t> out = render(1800);
    EXPECT_NEAR(centred(220), out[2 * 500], 2);
    EXPECT_NEAR(centred(60), out[2 * 1500], 2);
    EXPECT_EQ((3000 + 1800) % 4096, d.sound_get_position(s));
}

// The engine sound's pattern: a looping ring of 32768 made silent at the default rate, played at 44100 Hz,
// each frame written 4410 samples ahead of the play position and refilled once.
TEST_F(OpenAl, EngineStyleStreamNeverRunsDry)
{
    vexa_sound* s = make(std::vector<uint8_t>(32768, 128));
    d.sound_set_loop(s, 1);
    d.sound_play(s);
    EXPECT_EQ(1, d.sound_set_rate(s, 44100));
    std::vector<uint8_t> loud(8820, 200);
    int32_t write_pos = 0;
    std::vector<int16_t> heard;
    for (int32_t frame = 0; frame < 150; ++frame) { // 2.5 s at 60 frames a second
        int32_t n = (d.sound_get_position(s) + 32768 + 4410 - write_pos) % 32768;
        n = std::min(n, 8820);
        if (n > 0) {
            d.sound_write(s, n, loud.data(), write_pos);
            write_pos = (write_pos + n) % 32768;
        }
        d.update(audio);
        std::vector<int16_t> out(2 * 367);
        vexa_dsound_render(audio, out.data(), 367);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    // The silence queued before the first write plays first (4096 samples, 2048 frames); then no gap.
    for (size_t i = 2 * 2100; i < heard.size(); i += 2) ASSERT_NEAR(centred(200), heard[i], 2) << "frame " << i / 2;
}

TEST_F(OpenAl, VolumeAndPanBecomeSideGains)
{
    struct Case {
        int32_t volume, pan;
        double left, right; // amplitude of a full-scale sample on each side
    } cases[] = {
        {32767, 0, 0.5, 0.5},
        {32767, -32767, 1.0, 0.0},
        {32767, 32767, 0.0, 1.0},
        {32767, -40000, 1.0, 0.0}, // clamped to -32767
        {0, 0, 0.0, 0.0},
        {16384, 0, std::pow(10.0, vexa_dsound_attenuation(8192) / 2000.0),
         std::pow(10.0, vexa_dsound_attenuation(8192) / 2000.0)},
        {32767, 16384,
         std::pow(10.0, vexa_dsound_attenuation(32767 * 24576 / 32768) / 2000.0) *
             std::pow(10.0, vexa_dsound_attenuation(16383) / 2000.0),
         std::pow(10.0, vexa_dsound_attenuation(32767 * 24576 / 32768) / 2000.0)},
    };
    for (const Case& c : cases) {
        vexa_sound* s = make(std::vector<uint8_t>(8000, 255));
        EXPECT_EQ(1, d.sound_set_volume(s, c.volume));
        EXPECT_EQ(1, d.sound_set_pan(s, c.pan));
        d.sound_play(s);
        std::vector<int16_t> out = render(512);
        double full = 127.0 / 128.0 * 32768.0;
        EXPECT_NEAR(c.left, out[2 * 400] / full, 0.002) << c.volume << " " << c.pan;
        EXPECT_NEAR(c.right, out[2 * 400 + 1] / full, 0.002) << c.volume << " " << c.pan;
        d.sound_stop(s);
    }
}

TEST_F(OpenAl, OnlySoundsMadeAtTheDefaultRateChangeRate)
{
    vexa_sound* any = make(std::vector<uint8_t>(8000, 200));
    vexa_sound* fixed = make(std::vector<uint8_t>(8000, 200), 11025);
    EXPECT_EQ(1, d.sound_set_rate(any, 44100));
    EXPECT_EQ(0, d.sound_set_rate(fixed, 22050));
    EXPECT_EQ(0, d.sound_set_rate(any, 0));
    d.sound_play(any);
    d.sound_play(fixed);
    render(1024);
    EXPECT_EQ(2048, d.sound_get_position(any));  // 44100 Hz on a 22050 Hz device
    EXPECT_EQ(512, d.sound_get_position(fixed)); // its own 11025 Hz
}

TEST_F(OpenAl, ClonesShareSamplesAndCloseLeavesSoundsSafeToFree)
{
    std::vector<uint8_t> samples(4000, 128);
    vexa_sound* s = make(samples);
    d.sound_set_loop(s, 1);
    vexa_sound* c = d.sound_clone(s);
    ASSERT_NE(nullptr, c);
    sounds.push_back(c);
    std::vector<uint8_t> loud(4000, 250);
    d.sound_write(s, 4000, loud.data(), 0); // the clone hears it: one block
    d.sound_play(c);
    std::vector<int16_t> out = render(512);
    EXPECT_NEAR(centred(250), out[2 * 300], 2);
    EXPECT_EQ(nullptr, d.sound_create(audio, 0, samples.data(), 0));
    EXPECT_EQ(nullptr, d.sound_create(audio, 10, nullptr, 0));
    d.close(audio);
    audio = 0;
    EXPECT_EQ(0, d.sound_play(s));
    EXPECT_EQ(nullptr, d.sound_clone(s));
}

TEST(DsoundTables, AttenuationEntries)
{
    struct Case {
        int32_t v, millibels;
    } cases[] = {
        {0, -10000}, {32767, 0}, {16384, -602}, {-1, -10000}, {40000, 0}, {16, -8010}, {32, -6020},
    };
    for (const Case& c : cases) EXPECT_EQ(c.millibels, vexa_dsound_attenuation(c.v)) << c.v;
    EXPECT_EQ(-10000, vexa_dsound_table(0));
    EXPECT_EQ(-6020, vexa_dsound_table(1));
    EXPECT_EQ(-602, vexa_dsound_table(512));
    EXPECT_EQ(0, vexa_dsound_table(1024));
}

} // namespace
