// The software mixer, byte for byte through the readback driver, and its tables.
#include "tests/platform/audio_support.h"

#include <numeric>

namespace {

class Mixer : public AudioState {
protected:
    // Readback at rate with fragments of f samples.
    void open(int32_t rate, int32_t f)
    {
        fragment = f;
        audio = vexa_audio_open_readback(nullptr, rate, f);
        ASSERT_NE(0, audio);
    }
    vexa_sound* make(const std::vector<uint8_t>& samples, int32_t rate = 0)
    {
        vexa_sound* s = vexa_sound_create(audio, (int32_t)samples.size(), samples.data(), rate);
        EXPECT_NE(nullptr, s);
        sounds.push_back(s);
        return s;
    }
    // One fragment split into its left and right bytes.
    void read(std::vector<uint8_t>& left, std::vector<uint8_t>& right)
    {
        const uint8_t* out = vexa_audio_read(audio);
        ASSERT_NE(nullptr, out);
        left.assign(fragment, 0);
        right.assign(fragment, 0);
        for (int32_t i = 0; i < fragment; ++i) {
            left[i] = out[2 * i];
            right[i] = out[2 * i + 1];
        }
    }
    void TearDown() override
    {
        for (vexa_sound* s : sounds) vexa_sound_free(s);
        AudioState::TearDown();
    }
    vexa_audio audio = 0;
    int32_t fragment = 0;
    std::vector<vexa_sound*> sounds;
};

TEST_F(Mixer, GameFormatGivesSilentFragmentsOf1380Bytes)
{
    open(88320, 690);
    EXPECT_TRUE(log_has("Opening readback audio..."));
    EXPECT_TRUE(log_has("Audio opened!"));
    for (int i = 0; i < 3; ++i) {
        const uint8_t* out = vexa_audio_read(audio);
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(std::vector<uint8_t>(1380, 128), std::vector<uint8_t>(out, out + 1380)) << i;
    }
}

TEST_F(Mixer, CreationResamplesToTheOutputRate)
{
    // 22050 -> 88320 is a factor of 4 (4.005): each source sample four times, then on.
    open(88320, 690);
    std::vector<uint8_t> src(100);
    for (int32_t i = 0; i < 100; ++i) src[i] = (uint8_t)(140 + i);
    vexa_sound_play(make(src, 22050));
    std::vector<uint8_t> left, right;
    read(left, right);
    int32_t n = 100 * 88320 / 22050; // 400 samples in the block
    for (int32_t i = 0; i < fragment; ++i) {
        uint8_t want = i < n ? mixed(src[(int64_t)i * 100 / n], 15) : 128;
        ASSERT_EQ(want, left[i]) << i;
        ASSERT_EQ(want, right[i]) << i;
    }
}

TEST_F(Mixer, HalfRateSourceHoldsEachSampleTwice)
{
    open(22050, 256);
    std::vector<uint8_t> src(100);
    for (int32_t i = 0; i < 100; ++i) src[i] = (uint8_t)(135 + i);
    vexa_sound_play(make(src, 11025));
    std::vector<uint8_t> left, right;
    read(left, right);
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(i < 200 ? mixed(src[i / 2], 15) : 128, left[i]) << i;
}

TEST_F(Mixer, OnlyTheAudibleLimitIsHeardAndTheRestAdvanceSilently)
{
    set_options("[sound-channels:2]");
    open(22050, 64);
    vexa_sound* a = make(std::vector<uint8_t>(1000, 200));
    vexa_sound* b = make(std::vector<uint8_t>(1000, 220));
    vexa_sound* c = make(std::vector<uint8_t>(1000, 240));
    for (vexa_sound* s : {a, b, c}) vexa_sound_play(s);
    std::vector<uint8_t> left, right;
    read(left, right);
    // The voice linked last heads both bucket lists and takes the whole budget, one unit per side.
    EXPECT_EQ(std::vector<uint8_t>(64, mixed(240, 15)), left);
    EXPECT_EQ(std::vector<uint8_t>(64, mixed(240, 15)), right);
    for (vexa_sound* s : {a, b, c}) EXPECT_EQ(64, vexa_sound_get_position(s));
}

TEST_F(Mixer, OneShotOfTenSamplesPlaysOnBothSidesThenStops)
{
    open(22050, 64);
    std::vector<uint8_t> src = {200, 210, 220, 230, 240, 250, 60, 50, 40, 30};
    vexa_sound* s = make(src);
    vexa_sound_play(s);
    std::vector<uint8_t> left, right;
    read(left, right);
    for (int32_t i = 0; i < 64; ++i) {
        uint8_t want = i < 10 ? mixed(src[i], 15) : 128;
        ASSERT_EQ(want, left[i]) << i;
        ASSERT_EQ(want, right[i]) << i; // the right side is not cut off by the left's end
    }
    EXPECT_EQ(0, vexa_sound_get_position(s));
    read(left, right);
    EXPECT_EQ(std::vector<uint8_t>(64, 128), left);
    // Played again it starts clean: no head of the old sound before the rewind.
    vexa_sound_play(s);
    read(left, right);
    for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(mixed(src[i], 15), left[i]) << i;
}

TEST_F(Mixer, LongBlockAtTheRecordingRatePlaysToItsEnd)
{
    // (samples left) x 88320 is far beyond 32 bits for a ring of 32768.
    open(88320, 690);
    std::vector<uint8_t> src(32768);
    for (int32_t i = 0; i < 32768; ++i) src[i] = (uint8_t)(136 + i % 113);
    vexa_sound* s = make(src);
    vexa_sound_play(s);
    std::vector<uint8_t> left, right;
    for (int32_t f = 0; f * 690 < 32768 + 690; ++f) {
        read(left, right);
        for (int32_t i = 0; i < 690; ++i) {
            int64_t k = (int64_t)f * 690 + i;
            ASSERT_EQ(k < 32768 ? mixed(src[k], 15) : 128, left[i]) << k;
        }
    }
    EXPECT_EQ(0, vexa_sound_get_position(s));
}

TEST_F(Mixer, OneShotEndingOnTheFragmentEndDoesNotStartAgain)
{
    open(22050, 64);
    vexa_sound* s = make(std::vector<uint8_t>(64, 200));
    vexa_sound_play(s);
    std::vector<uint8_t> left, right;
    read(left, right);
    EXPECT_EQ(std::vector<uint8_t>(64, mixed(200, 15)), left);
    read(left, right);
    EXPECT_EQ(std::vector<uint8_t>(64, 128), left);
    EXPECT_EQ(0, vexa_sound_get_position(s));
}

TEST_F(Mixer, LoopingVoiceWrapsWithinAFragment)
{
    open(22050, 64);
    std::vector<uint8_t> src = {150, 160, 170, 180, 190, 200, 210};
    vexa_sound* s = make(src);
    vexa_sound_set_loop(s, 2); // any non-zero flag loops, as on every driver
    vexa_sound_play(s);
    std::vector<uint8_t> left, right;
    for (int32_t f = 0; f < 2; ++f) {
        read(left, right);
        for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(mixed(src[(f * 64 + i) % 7], 15), left[i]) << f << ":" << i;
    }
    EXPECT_EQ(128 % 7, vexa_sound_get_position(s));
}

TEST_F(Mixer, WriteOf300AtOffset250KeepsTheLast256From38)
{
    open(22050, 256);
    vexa_sound* s = make(std::vector<uint8_t>(256, 128));
    std::vector<uint8_t> data(300);
    for (int32_t i = 0; i < 300; ++i) data[i] = (uint8_t)(i * 7 + 3);
    EXPECT_EQ(1, vexa_sound_write(s, 300, data.data(), 250));
    vexa_sound_play(s);
    std::vector<uint8_t> left, right;
    read(left, right);
    for (int32_t k = 0; k < 256; ++k) // block[k] = data[44 + (k - 38) mod 256]
        ASSERT_EQ(mixed(data[44 + (k - 38 + 256) % 256], 15), left[k]) << k;
}

TEST_F(Mixer, RingWritesStartAtTheOffsetReducedIntoTheBlock)
{
    struct Case {
        int32_t count, offset, first_kept, start;
    } cases[] = {
        {300, 250, 44, 38},                  // longer than the block: the newest 256 bytes
        {10, -3, 0, 253},                    // negative offsets count back from the end
        {10, -259, 0, 253}, {10, 517, 0, 5}, // offsets past the end wrap
        {256, 0, 0, 0},
    };
    for (const Case& c : cases) {
        sample_block* b = vexa_block_create(256);
        ASSERT_NE(nullptr, b);
        std::vector<uint8_t> data(c.count);
        std::iota(data.begin(), data.end(), (uint8_t)1);
        int32_t kept = std::min(c.count, 256);
        EXPECT_EQ((c.start + kept) % 256, vexa_block_write(b, c.count, data.data(), c.offset)) << c.offset;
        for (int32_t k = 0; k < 256; ++k) {
            int32_t t = (k - c.start + 256) % 256;
            uint8_t want = t < kept ? data[c.first_kept + t] : 128;
            ASSERT_EQ(want, b->samples[k]) << c.count << "@" << c.offset << " k=" << k;
        }
        EXPECT_EQ(128, b->samples[256]); // the spare bytes stay untouched
        vexa_block_release(b);
    }
}

TEST_F(Mixer, GainChangesWaitForTheZeroCrossing)
{
    // A looping block of four 4-sample half waves: high, low, high, low.
    std::vector<uint8_t> src = {210, 211, 212, 213, 40, 41, 42, 43, 220, 221, 222, 223, 50, 51, 52, 53};
    struct Case {
        const char* what;
        void (*change)(vexa_sound*);
        std::vector<uint8_t> second; // left bytes of the fragment after the change
        int32_t position_after;
    } cases[] = {
        {"volume",
         [](vexa_sound* s) { vexa_sound_set_volume(s, 16000); },
         {mixed(220, 15), mixed(221, 15), mixed(222, 15), mixed(223, 15), mixed(50, 7), mixed(51, 7), mixed(52, 7),
          mixed(53, 7)},
         0},
        {"restart",
         [](vexa_sound* s) { vexa_sound_play(s); },
         {mixed(220, 15), mixed(221, 15), mixed(222, 15), mixed(223, 15), mixed(210, 15), mixed(211, 15),
          mixed(212, 15), mixed(213, 15)},
         4},
        {"stop",
         [](vexa_sound* s) { vexa_sound_stop(s); },
         {mixed(220, 15), mixed(221, 15), mixed(222, 15), mixed(223, 15), 128, 128, 128, 128},
         0},
    };
    for (const Case& c : cases) {
        open(22050, 8);
        vexa_sound* s = make(src);
        vexa_sound_set_loop(s, 1);
        vexa_sound_play(s);
        std::vector<uint8_t> left, right;
        read(left, right);
        for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(mixed(src[i], 15), left[i]) << c.what << " first " << i;
        c.change(s);
        read(left, right);
        EXPECT_EQ(c.second, left) << c.what;
        EXPECT_EQ(c.second, right) << c.what;
        EXPECT_EQ(c.position_after, vexa_sound_get_position(s)) << c.what;
        vexa_sound_free(s);
        sounds.clear();
        vexa_audio_close(audio);
    }
}

TEST_F(Mixer, PitchStepsThroughTheBlockInFixedPoint)
{
    open(32768, 16); // 2^31 / 32768 is exact: the step is 1.5 to the bit
    std::vector<uint8_t> src(64);
    for (int32_t i = 0; i < 64; ++i) src[i] = (uint8_t)(140 + i);
    vexa_sound* s = make(src);
    vexa_sound_set_rate(s, 49152); // 1.5 samples per output sample
    vexa_sound_play(s);
    std::vector<uint8_t> left, right;
    read(left, right);
    for (int32_t i = 0; i < 16; ++i) ASSERT_EQ(mixed(src[i * 3 / 2], 15), left[i]) << i;
    EXPECT_EQ(24, vexa_sound_get_position(s));
    // A non-looping voice ends exactly where its last sample is read: 16 samples left give 11 more.
    read(left, right);
    read(left, right);
    for (int32_t i = 0; i < 16; ++i) ASSERT_EQ(32 + i < 43 ? mixed(src[(32 + i) * 3 / 2], 15) : 128, left[i]) << i;
    EXPECT_EQ(0, vexa_sound_get_position(s));
}

TEST_F(Mixer, ZeroRateAndEmptyVoicesStayInTheirBlock)
{
    open(22050, 32);
    vexa_sound* still = make({200, 60});
    vexa_sound_set_rate(still, 0);
    vexa_sound_play(still);
    vexa_sound* backwards = make({210, 70});
    vexa_sound_set_rate(backwards, -44100);
    vexa_sound_set_loop(backwards, 1);
    vexa_sound_play(backwards);
    vexa_sound* empty = vexa_sound_create(audio, 0, nullptr, 0);
    ASSERT_NE(nullptr, empty);
    sounds.push_back(empty);
    EXPECT_EQ(1, vexa_sound_write(empty, 4, (const uint8_t*)"abcd", 0));
    vexa_sound_play(empty);
    std::vector<uint8_t> left, right;
    read(left, right);
    // Both hold their first sample; their sum is what the accumulator clamps.
    int32_t sum = vexa_mixer_gain_row(15)[200] + vexa_mixer_gain_row(15)[210];
    EXPECT_EQ(std::vector<uint8_t>(32, (uint8_t)std::min(255, 128 + sum)), left);
    EXPECT_EQ(0, vexa_sound_get_position(empty));
}

// A square wave of full-scale bytes, half a period of each sign.
std::vector<uint8_t> loud_square(int32_t period)
{
    std::vector<uint8_t> v((size_t)period * 4);
    for (size_t i = 0; i < v.size(); ++i) v[i] = (i / (size_t)(period / 2)) % 2 ? 0 : 255;
    return v;
}

// A crowd of loud voices, as forty engines at the starting gate, in the game's recording format:
// a second of output never reaches the bytes 0 or 255 and stays loud. When the crowd stops, a quiet
// voice that played beside it is still turned down at first, then returns to exactly its own bytes.
TEST_F(Mixer, ACrowdOfLoudVoicesNeverClipsAndAQuietOneComesBackAfterIt)
{
    open(88320, 690);
    std::vector<vexa_sound*> crowd;
    for (int32_t k = 0; k < 12; ++k) {
        vexa_sound* s = make(loud_square(64 + 6 * k));
        vexa_sound_set_loop(s, 1);
        vexa_sound_set_pan(s, -30000 + 5000 * k);
        vexa_sound_set_volume(s, 32767 - 1000 * k);
        vexa_sound_play(s);
        crowd.push_back(s);
    }
    std::vector<uint8_t> soft(200);
    for (size_t i = 0; i < soft.size(); ++i) soft[i] = i < 100 ? 168 : 88;
    vexa_sound* quiet = make(soft);
    vexa_sound_set_loop(quiet, 1);
    vexa_sound_play(quiet);
    // Alone it swings between these bytes on both sides.
    const int32_t high = 128 + vexa_mixer_gain_row(15)[168], low = 128 + vexa_mixer_gain_row(15)[88];

    std::vector<uint8_t> left, right;
    int32_t clipped = 0, loudest = 0;
    for (int32_t f = 0; f < 128; ++f) {
        read(left, right);
        for (const std::vector<uint8_t>* side : {&left, &right})
            for (uint8_t b : *side) {
                clipped += b == 0 || b == 255;
                loudest = std::max(loudest, std::abs(b - 128));
            }
    }
    EXPECT_EQ(0, clipped);
    EXPECT_GE(loudest, MIXER_CEILING - 8); // turned down to fit, not to a whisper

    for (vexa_sound* s : crowd) vexa_sound_stop(s);
    read(left, right); // the crowd fades out at its zero crossings
    read(left, right);
    EXPECT_LT(*std::max_element(left.begin(), left.end()), high);
    int32_t seconds_to_recover = -1;
    for (int32_t f = 0; f < 5 * 128 && seconds_to_recover < 0; ++f) {
        read(left, right);
        const auto [lo, hi] = std::minmax_element(left.begin(), left.end());
        EXPECT_LE(*hi, high);
        if (*lo == low && *hi == high && left == right) seconds_to_recover = f / 128;
    }
    EXPECT_GE(seconds_to_recover, 0) << "the quiet voice never came back to its own level";
    EXPECT_LE(seconds_to_recover, 3);
}

TEST_F(Mixer, CloneSharesTheSamplesButNotThePlayingState)
{
    open(22050, 16);
    vexa_sound* s = make(std::vector<uint8_t>(64, 200));
    vexa_sound_play(s);
    vexa_sound* c = vexa_sound_clone(s);
    ASSERT_NE(nullptr, c);
    sounds.push_back(c);
    std::vector<uint8_t> left, right;
    read(left, right);
    EXPECT_EQ(0, vexa_sound_get_position(c)); // not playing
    std::vector<uint8_t> data(64, 60);
    vexa_sound_write(c, 64, data.data(), 0); // lands in the shared block
    read(left, right);
    EXPECT_EQ(std::vector<uint8_t>(16, mixed(60, 15)), left);
}

TEST(MixerTables, GainTableEntries)
{
    struct Case {
        int32_t gain, index, value;
    } cases[] = {
        {1, 128, 0},   {31, 128, 0},  {15, 129, 0},  {31, 130, 0},  {31, 131, 1}, {31, 255, 122},
        {31, 1, -122}, {31, 0, -123}, {15, 255, 59}, {15, 0, -59},  {1, 255, 3},  {1, 0, -3},
        {16, 192, 31}, {16, 64, -31}, {16, 0, -63},  {16, 255, 63},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, vexa_mixer_gain_row(c.gain)[c.index]) << "gain " << c.gain << " entry " << c.index;
    EXPECT_EQ(nullptr, vexa_mixer_gain_row(0));
    EXPECT_EQ(nullptr, vexa_mixer_gain_row(32));
}

TEST(MixerTables, VolumeAndPanGiveSideGains)
{
    struct Case {
        int32_t stereo, volume, pan, left, right;
    } cases[] = {
        {1, 32767, 0, 15, 15},    {1, 32767, 32767, 0, 31}, {1, 32767, -32768, 31, 0},
        {1, 32767, 99999, 0, 31}, {1, 16384, 0, 7, 8},      {1, 40000, 0, 15, 15},
        {1, -5, 0, 0, 0},         {0, 32767, 32767, 31, 0}, {0, 32767, 0, 31, 0},
    };
    static int32_t acc[8];
    static uint8_t out[16];
    for (const Case& c : cases) {
        mixer_state state{out, acc, c.stereo ? acc + 4 : nullptr, 16, c.stereo, 22050, 4, 0};
        uint8_t samples[4] = {200, 200, 200, 200};
        vexa_sound* s = vexa_mixer_create(&state, 4, samples, 0);
        ASSERT_NE(nullptr, s);
        vexa_mixer_set_pan(s, c.pan);
        vexa_mixer_set_volume(s, c.volume);
        int32_t l = -1, r = -1;
        vexa_mixer_gains(s, &l, &r);
        EXPECT_EQ(c.left, l) << c.stereo << " " << c.volume << " " << c.pan;
        if (c.stereo) {
            EXPECT_EQ(c.right, r) << c.volume << " " << c.pan;
        }
        vexa_mixer_free(s);
    }
}

TEST(MixerTables, MonoOutputIsOneByteASampleFullyLeft)
{
    static int32_t acc[4];
    static uint8_t out[8];
    memset(out, 7, sizeof out);
    mixer_state state{out, acc, nullptr, 16, 0, 22050, 4, 0};
    uint8_t samples[4] = {200, 60, 200, 60};
    vexa_sound* s = vexa_mixer_create(&state, 4, samples, 0);
    vexa_mixer_set_pan(s, 32767);
    vexa_mixer_play(s);
    vexa_mixer_mix(&state);
    uint8_t want[8] = {mixed(200, 31), mixed(60, 31), mixed(200, 31), mixed(60, 31), 7, 7, 7, 7};
    EXPECT_EQ(0, memcmp(want, out, 8));
    vexa_mixer_free(s);
}

TEST(MixerTables, ASumBeyondTheByteRangeIsTurnedDownNotClipped)
{
    // Five loud voices would overflow the byte range: the limiter brings the sum just inside it, on
    // 8-bit output and on 16-bit output (which scales by 256).
    static int32_t acc[2];
    static uint8_t out[4];
    for (int32_t sixteen : {0, 1}) {
        mixer_state state{out, acc, nullptr, 16, 0, 22050, 1, sixteen};
        std::vector<vexa_sound*> voices;
        for (uint8_t v : {255, 0}) {
            voices.clear();
            for (int i = 0; i < 5; ++i) {
                voices.push_back(vexa_mixer_create(&state, 1, &v, 0));
                vexa_mixer_play(voices.back());
            }
            vexa_mixer_mix(&state);
            int32_t got;
            if (sixteen) {
                int16_t word;
                memcpy(&word, out, 2);
                got = word / 256;
            } else {
                got = out[0] - 128;
            }
            EXPECT_LE(std::abs(got), MIXER_CEILING) << sixteen << " " << int(v);
            EXPECT_GE(std::abs(got), MIXER_CEILING - 2) << sixteen << " " << int(v);
            EXPECT_EQ(v ? 1 : -1, got > 0 ? 1 : -1);
            for (vexa_sound* s : voices) vexa_mixer_free(s);
        }
    }
}

} // namespace
