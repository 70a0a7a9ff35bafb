// Helpers shared by the audio tests: a fixture that picks the sound back ends on purpose and leaves
// no driver open, and the mixer's expected output bytes.
#pragma once
#include "tests/platform/test_support.h"
#include "platform/vexa_audio_private.h"

#include <algorithm>
#include <chrono>
#include <thread>

// No sound card in CI: SDL's dummy device and OpenAL's null back end unless a test asks for others.
class AudioState : public PlatformState {
protected:
    void SetUp() override
    {
        PlatformState::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1); // read by OpenAL once, before its first device
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        vexa_dsound_set_device(nullptr);
        log_path = open_log("audio.log");
    }
    void TearDown() override
    {
        if (vexa_audio_current()) vexa_audio_close(0);
        vexa_dsound_set_device(nullptr);
        vexa_waveout_force_channels(0);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        PlatformState::TearDown();
    }
    void set_options(const char* text)
    {
        setenv("VEXA_OPTIONS", text, 1);
        vexa_options_reload();
    }
    bool log_has(const std::string& line)
    {
        std::vector<std::string> lines = read_lines(log_path);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(line) != std::string::npos; });
    }
    // Polls the log for a line the audio thread writes; false after about five seconds.
    bool wait_for_log(const std::string& line)
    {
        for (int i = 0; i < 500; ++i) {
            if (log_has(line)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string log_path;
};

// One mixed output byte of sample s at gain g (0: silence).
inline uint8_t mixed(uint8_t s, int32_t g) { return g == 0 ? 128 : (uint8_t)(128 + vexa_mixer_gain_row(g)[s]); }
