// The audio front end's choice of driver, and the waveOut-style driver on SDL's queue audio.
#include "tests/platform/audio_support.h"

#include <future>
#include <memory>

namespace {

using Audio = AudioState;

TEST_F(Audio, DriverChoiceFollowsTheLayerOptions)
{
    struct Case {
        const char* options;
        const char* openal_device; // null: the default (null back end); else a device that fails
        const char* sdl_driver;
        const char* chosen; // null: no device opens
    } cases[] = {
        {"", nullptr, "dummy", "dsound"},
        {"[dsnd:yes][waveout:yes]", nullptr, "dummy", "dsound"},
        {"[dsnd:no]", nullptr, "dummy", "waveout"},
        {"[dsnd:no][waveout:no]", nullptr, "dummy", nullptr},
        {"", "no such device", "dummy", "waveout"}, // DirectSound-style failed: waveOut-style next
        {"[waveout:no]", "no such device", "dummy", nullptr},
        {"[dsnd:no]", nullptr, "no-such-driver", nullptr},
        {"[dsnd:maybe]", nullptr, "dummy", "dsound"}, // unrecognised: the default, yes
    };
    for (const Case& c : cases) {
        set_options(c.options);
        vexa_dsound_set_device(c.openal_device);
        setenv("SDL_AUDIODRIVER", c.sdl_driver, 1);
        vexa_audio a = vexa_audio_open(nullptr);
        const char* name = vexa_audio_driver_name();
        EXPECT_STREQ(c.chosen, name) << c.options << " / " << (c.openal_device ? c.openal_device : "default");
        EXPECT_EQ(c.chosen != nullptr, a != 0) << c.options;
        vexa_audio_close(a);
        EXPECT_EQ(nullptr, vexa_audio_driver_name());
    }
    EXPECT_TRUE(log_has("No audio device"));
}

TEST_F(Audio, SecondOpenKeepsTheFirstAndCloseFreesTheChoice)
{
    set_options("[dsnd:no]");
    vexa_audio a = vexa_audio_open(nullptr);
    ASSERT_NE(0, a);
    EXPECT_EQ(0, vexa_audio_open(nullptr));
    EXPECT_STREQ("waveout", vexa_audio_driver_name());
    vexa_audio_close(a);
    set_options("");
    vexa_audio b = vexa_audio_open(nullptr);
    EXPECT_NE(0, b);
    EXPECT_STREQ("dsound", vexa_audio_driver_name());
    vexa_audio_close(b);
}

TEST_F(Audio, ReadbackTakesOverFromAnOpenDriver)
{
    set_options("[dsnd:no]");
    ASSERT_NE(0, vexa_audio_open(nullptr));
    vexa_audio r = vexa_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(0, r);
    EXPECT_STREQ("readback", vexa_audio_driver_name());
    waveout_info info;
    EXPECT_EQ(0, vexa_waveout_info(&info)); // the waveOut-style driver and its thread are gone
    EXPECT_TRUE(log_has("Audio thread end"));
    EXPECT_NE(nullptr, vexa_audio_read(r));
    // Readback is never a device: its open slot fails.
    EXPECT_EQ(0, vexa_readback_driver.open(nullptr));
    vexa_audio_close(r);
    EXPECT_EQ(0, vexa_audio_open_readback(nullptr, 0, 690));
    EXPECT_EQ(0, vexa_audio_open_readback(nullptr, 88320, 0));
}

TEST_F(Audio, WithoutADriverEveryCallDoesNothing)
{
    EXPECT_EQ(1, vexa_audio_update(0));
    EXPECT_EQ(nullptr, vexa_audio_read(0));
    uint8_t samples[4] = {1, 2, 3, 4};
    EXPECT_EQ(nullptr, vexa_sound_create(0, 4, samples, 0));
    EXPECT_EQ(0, vexa_sound_play(nullptr));
    EXPECT_EQ(0, vexa_sound_get_position(nullptr));
    vexa_sound_free(nullptr);
    vexa_audio_close(0);
    // Device drivers report only what they do: the DirectSound-style one is silent, the waveOut-style one
    // says it was not open.
    vexa_dsound_driver.close(0);
    vexa_waveout_driver.close(0);
    EXPECT_TRUE(log_has("Can't close audio, not open"));
}

TEST_F(Audio, WaveOutFormatFromTheOptions)
{
    struct Case {
        const char* options;
        int32_t rate, fragment, mixahead, audible;
        const char* line;
    } cases[] = {
        {"", 22050, 344, 8, 16, "Waveout mixahead: 125"},
        {"[sound-mixahead:1000]", 22050, 344, 32, 16, "Waveout mixahead: 500"},
        {"[sound-mixahead:5]", 22050, 344, 1, 16, "Waveout mixahead: 15"},
        {"[sound-mixahead:-40]", 22050, 344, 1, 16, "Waveout mixahead: 15"},
        {"[sound-rate:44100]", 44100, 689, 8, 16, "Waveout rate: 44100"},
        {"[sound-rate:4000]", 4000, 62, 8, 16, "Waveout rate: 4000"},
        {"[sound-rate:0]", 22050, 344, 8, 16, "unrecognized setting for sound-rate"},
        {"[sound-rate:3999]", 22050, 344, 8, 16, "unrecognized setting for sound-rate"},
        {"[sound-rate:192001]", 22050, 344, 8, 16, "unrecognized setting for sound-rate"},
        {"[sound-channels:3]", 22050, 344, 8, 3, "Waveout channels: 3"},
    };
    for (const Case& c : cases) {
        std::string options = std::string("[dsnd:no]") + c.options;
        set_options(options.c_str());
        log_path = open_log("audio.log");
        vexa_audio a = vexa_audio_open(nullptr);
        ASSERT_NE(0, a) << c.options;
        waveout_info info;
        ASSERT_EQ(1, vexa_waveout_info(&info));
        EXPECT_EQ(c.rate, info.rate) << c.options;
        EXPECT_EQ(c.fragment, info.fragment) << c.options;
        EXPECT_EQ(c.mixahead, info.mixahead) << c.options;
        EXPECT_EQ(c.audible, info.audible_limit) << c.options;
        EXPECT_EQ(2, info.channels);
        vexa_audio_close(a);
        EXPECT_TRUE(log_has(c.line)) << c.options;
        for (const char* line : {"Opening waveOut audio...", "Found a ", "Audio opened!", "Audio thread begin",
                                 "Closing audio", "Audio thread end"})
            EXPECT_TRUE(log_has(line)) << line;
    }
}

TEST_F(Audio, WaveOutFailuresGiveTheirLines)
{
    set_options("[dsnd:no]");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(0, vexa_audio_open(nullptr));
    EXPECT_TRUE(log_has("No audio device"));
    // A driver already open answers a second open of its own with a line.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    vexa_audio a = vexa_audio_open(nullptr);
    ASSERT_NE(0, a);
    EXPECT_EQ(0, vexa_waveout_driver.open(nullptr));
    EXPECT_TRUE(log_has("Audio already open"));
    vexa_audio_close(a);
}

// The bytes SDL's disk driver wrote are the mixer's fragments, in order, after the device's lead-in:
// stereo, and mono (every voice fully left) when the device reports one channel.
TEST_F(Audio, WaveOutPlaysTheMixersFragments)
{
    // A loop of 100 values that never mixes to 128, so that the device's silence stands out.
    std::vector<uint8_t> loop(100);
    for (int32_t i = 0; i < 100; ++i) loop[i] = (uint8_t)(160 + i * 7 % 90);

    for (int32_t channels : {2, 1}) {
        std::string file = scratch_dir() + "/capture.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "40", 1); // slower than real time: the queue never runs dry
        set_options("[dsnd:no][sound-rate:22050][sound-mixahead:250]");
        vexa_waveout_force_channels(channels);
        vexa_audio a = vexa_audio_open(nullptr);
        vexa_waveout_force_channels(0);
        ASSERT_NE(0, a);
        waveout_info info;
        ASSERT_EQ(1, vexa_waveout_info(&info));
        EXPECT_EQ(channels, info.channels);
        vexa_sound* s = vexa_sound_create(a, 100, loop.data(), 0);
        ASSERT_NE(nullptr, s);
        vexa_sound_set_loop(s, 1);
        vexa_sound_set_pan(s, 8000);
        vexa_sound_play(s);
        // Wait for the device to have taken four fragments of the sound (on a loaded machine this
        // takes longer than its 0.7 s of audio), at most 20 s.
        const size_t fragment = 344u * (size_t)channels, wanted = 4 * fragment;
        auto sounding = [](const std::string& bytes) {
            return (size_t)std::count_if(bytes.begin(), bytes.end(), [](char c) { return c != '\x80'; });
        };
        for (int32_t waited = 0; waited < 20000; waited += 50) {
            if (waited >= 700 && sounding(read_file(file)) >= wanted + fragment) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        vexa_sound_free(s);
        vexa_audio_close(a);
        const std::string got = read_file(file);
        remove(file.c_str());
        // Fragments mixed before the sound started are silent; so are any the device took after the end.
        const size_t begin = got.find_first_not_of('\x80');
        ASSERT_NE(std::string::npos, begin);
        const size_t end = got.find_last_not_of('\x80') + 1;
        // When the queue runs dry (the feeding thread late on a loaded machine) the device fills the
        // rest of its 512-sample buffer with its own silence. The sound never mixes to 0x80, so those
        // bytes are left out; a run of them that does not end a device buffer was not the device's.
        const size_t device_buffer = 512u * (size_t)channels;
        std::string played;
        for (size_t i = begin; i < end; i++) {
            if (got[i] != '\x80') {
                played += got[i];
                continue;
            }
            size_t run_end = got.find_first_not_of('\x80', i);
            ASSERT_EQ(0u, run_end % device_buffer) << channels << " channels: silence inside a device buffer at " << i;
            i = run_end - 1;
        }
        ASSERT_GE(played.size(), wanted) << "too little was captured";

        // The same sound through a mixer of the same format, fragment after fragment.
        std::vector<int32_t> acc(2 * 344);
        std::vector<uint8_t> out(2 * 344);
        mixer_state state{out.data(), acc.data(), channels == 2 ? acc.data() + 344 : nullptr, 16, channels == 2, 22050,
                          344,        0};
        vexa_sound* t = vexa_mixer_create(&state, 100, loop.data(), 0);
        vexa_mixer_set_loop(t, 1);
        vexa_mixer_set_pan(t, 8000);
        vexa_mixer_play(t);
        for (size_t at = 0; at < played.size(); at += fragment) {
            vexa_mixer_mix(&state);
            const std::string want((const char*)out.data(), fragment);
            ASSERT_TRUE(want.substr(0, played.size() - at) == played.substr(at, fragment))
                << channels << " channels: fragment " << at / fragment << " of the sound differs";
        }
        vexa_mixer_free(t);
        if (channels == 1) {
            int32_t left = 0, right = 0;
            vexa_sound* m = vexa_mixer_create(&state, 100, loop.data(), 0);
            vexa_mixer_set_pan(m, 8000);
            vexa_mixer_gains(m, &left, &right);
            EXPECT_EQ(31, left);
            vexa_mixer_free(m);
        }
    }
}

TEST_F(Audio, WaveOutCloseReturnsWhenTheDeviceStopsTakingData)
{
    set_options("[dsnd:no]");
    vexa_audio a = vexa_audio_open(nullptr);
    ASSERT_NE(0, a);
    vexa_sound* s = vexa_sound_create(a, 1000, std::vector<uint8_t>(1000, 200).data(), 0);
    vexa_sound_set_loop(s, 1);
    vexa_sound_play(s);
    vexa_waveout_pause_device(1);
    // After about a second of waiting the device is reset, and the thread goes on.
    EXPECT_TRUE(wait_for_log("Audio thread: Timeout on fragment "));
    EXPECT_EQ(1, vexa_sound_set_volume(s, 1000)); // the game thread still gets the mutex
    vexa_sound_free(s);
    // Closed on a thread of its own, so that a close that hangs fails here instead of stalling the run.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> closed = done->get_future();
    std::thread([a, done] {
        vexa_audio_close(a);
        done->set_value();
    }).detach();
    ASSERT_EQ(std::future_status::ready, closed.wait_for(std::chrono::seconds(10))) << "close hangs";
    EXPECT_TRUE(log_has("Audio thread end"));
    waveout_info info;
    EXPECT_EQ(0, vexa_waveout_info(&info));
}

} // namespace
