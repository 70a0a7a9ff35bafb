// The video and audio dumps through the real main loop: with --lock-fps every frame counts the
// same game time, every race tick appends one 1380-byte readback fragment, paused frames and the
// title background are not recorded, and two runs give identical files. Standard output belongs to
// the video alone.
#include "bike/bike_physics.h"
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/main_pending.h"
#include "game/menu.h"
#include "game/recording.h"
#include "game/views.h"
#include "platform/vexa.h"
#include "race/net_client.h"
#include "services/gl_test_window.h"
#include "services/vf.h"
#include "test_scratch.h"
#include "world/ter.h"
#include "world/track.h"

namespace {

int64_t clock_us = 0;
int fake_time(int32_t* s, int32_t* us)
{
    *s = (int32_t)(clock_us / 1000000);
    *us = (int32_t)(clock_us % 1000000);
    return 1;
}
void fake_sleep(int32_t s, int32_t us) { clock_us += (int64_t)s * 1000000 + us; }

struct recorded {
    std::string video, audio;
    int32_t ticks = 0;
    int32_t frames_drawn = 0;
};

class Recording : public ::testing::Test {
protected:
    main_clock_hooks saved_clock = main_clock;
    run_option_set saved_options = run_options;
    vexa_window* saved_window = window;
    terrain* saved_terrain = current_terrain;
    char* saved_track = track_dir;
    char quarry[8] = "quarry";
    int32_t saved_kind = rider_kinds[0];
    control_binding saved_step = control_bindings[BINDING_STEP];
    main_loop_state saved_loop = main_loop;
    int32_t saved_page = menu_page;
    float saved_eye[3] = {free_camera[0], free_camera[1], free_camera[2]};
    float saved_turn[5] = {free_yaw, free_pitch, free_yaw_rate, free_pitch_rate, free_speed};
    terrain* ground = new terrain();
    void TearDown() override
    {
        main_clock = saved_clock;
        run_options = saved_options;
        window = saved_window;
        current_terrain = saved_terrain;
        track_dir = saved_track;
        rider_kinds[0] = saved_kind;
        control_bindings[BINDING_STEP] = saved_step;
        main_loop = saved_loop;
        menu_page = saved_page;
        for (int k = 0; k < 3; k++) free_camera[k] = saved_eye[k];
        free_yaw = saved_turn[0], free_pitch = saved_turn[1], free_yaw_rate = saved_turn[2];
        free_pitch_rate = saved_turn[3], free_speed = saved_turn[4];
        delete ground;
        bike_physics_close();
    }

    // One run: 20 frames at a locked 30 per second with a looping sound playing, three of them
    // paused (one with a "Step" key), then the title background for two frames.
    recorded run(const char* tag)
    {
        recorded out;
        std::string video_path = test_scratch_file(tag), audio_path = video_path + ".audio";
        window = gl_test_window();
        EXPECT_TRUE(window);
        // Without ground the sky box leaves the bottom of the view undrawn, so both buffers of the
        // window start cleared: otherwise the first run shows what earlier tests drew there.
        for (int i = 0; i < 2; i++) {
            EXPECT_TRUE(vexa_gl_begin_frame(window));
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            vexa_gl_end_frame(window);
        }
        main_clock = {fake_time, fake_sleep};
        clock_us = 5000000;
        main_loop = main_loop_state{};
        main_loop.last_frame_time = main_loop.frame_now = 5.0;
        const float eye[3] = {0, 10, 0};
        for (int k = 0; k < 3; k++) free_camera[k] = eye[k];
        free_yaw = free_pitch = free_yaw_rate = free_pitch_rate = free_speed = 0;
        run_options.lock_fps = 30;
        run_options.record_video = 1;
        run_options.record_audio_path = "dump";
        run_options.show_hud = 0;
        current_terrain = ground;
        if (!world) bike_physics_open(); // the race tick steps the physics world
        track_dir = quarry;              // a track counts as loaded: no bike is there, so the free camera shows
        rider_kinds[0] = RIDER_ROBOT;
        menu_page = -1;
        control_bindings[BINDING_STEP].key_code = 0x1034;
        net_client.socket = -1;
        net_client.server_address = nullptr;

        video_out = fopen(video_path.c_str(), "wb");
        audio_dump = vf_open(audio_path.c_str(), "wb");
        audio_device = vexa_audio_open_readback(window, RECORD_AUDIO_RATE, RECORD_AUDIO_SAMPLES);
        EXPECT_TRUE(audio_device);
        std::vector<uint8_t> saw(1000);
        for (size_t i = 0; i < saw.size(); i++) saw[i] = (uint8_t)(i * 7);
        vexa_sound* sound = vexa_sound_create(audio_device, (int32_t)saw.size(), saw.data(), 22050);
        EXPECT_TRUE(sound);
        vexa_sound_set_loop(sound, 1);
        vexa_sound_play(sound);

        int32_t ticks_before = 0;
        for (int32_t frame = 0; frame < 22; frame++) {
            main_loop.paused = frame >= 10 && frame < 13;
            if (frame == 11) vexa_event_push_now(window, 0x1034, 1); // "Step" while paused: a tick, no block
            if (frame == 20) track_dir = nullptr;                    // the title background from here on
            double before = main_loop.sim_time;
            EXPECT_EQ(main_pass(), 1);
            int32_t steps = (int32_t)std::lround((main_loop.sim_time - before) * 128);
            if (!main_loop.paused && track_dir) ticks_before += steps;
            if (!main_loop.paused && main_loop.view_mode != VIEW_TITLE) out.frames_drawn++;
        }
        out.ticks = ticks_before;
        vexa_sound_free(sound);
        vexa_audio_close(audio_device);
        audio_device = 0;
        vf_close(audio_dump);
        audio_dump = nullptr;
        record_video_close();
        out.video = test_read_file(video_path);
        out.audio = test_read_file(audio_path);
        std::remove(video_path.c_str());
        std::remove(audio_path.c_str());
        return out;
    }
};

TEST_F(Recording, LockedFramesAndOneAudioBlockPerTickMatchBetweenRuns)
{
    recorded a = run("rec-a");
    ASSERT_FALSE(HasFailure());
    // The frames after the pause and before the title: 17 drawn, one PPM each, nothing between.
    EXPECT_EQ(a.frames_drawn, 17);
    const std::string header =
        "P6\n" + std::to_string(viewport.width) + " " + std::to_string(viewport.height) + "\n255\n";
    const size_t frame_size = header.size() + (size_t)viewport.width * viewport.height * 3;
    ASSERT_EQ(a.video.size(), 17 * frame_size);
    for (size_t i = 0; i < 17; i++)
        EXPECT_EQ(a.video.compare(i * frame_size, header.size(), header), 0) << "frame " << i;
    // Race ticks at 128 per second of game time, 1380 bytes each; the paused frames' and the
    // "Step" tick add none.
    EXPECT_NEAR(a.ticks, 17 * 128 / 30.0, 1.0);
    EXPECT_EQ(a.audio.size(), (size_t)a.ticks * 1380);
    EXPECT_NE(a.audio.find_first_not_of('\x80'), std::string::npos); // the sound is in it

    recorded b = run("rec-b");
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_TRUE(a.video == b.video);
    EXPECT_TRUE(a.audio == b.audio);
}

// Standard output is the video's alone once recording starts: anything else printed there (the
// rider camera's orientation lines) goes to standard error instead.
TEST(RecordVideo, NothingElseReachesStandardOutput)
{
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]), close(err[0]), close(out[1]), close(err[1]);
        int ok = record_video_open();
        printf("t=0.007812 p0=1.000000\n");
        fflush(stdout);
        fputs("P6\n1 1\n255\n\x01\x02\x03", video_out);
        record_video_close();
        _exit(ok ? 0 : 3);
    }
    close(out[1]), close(err[1]);
    auto drain = [](int fd) {
        std::string s;
        char buf[256];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, (size_t)n);
        close(fd);
        return s;
    };
    std::string got_out = drain(out[0]), got_err = drain(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got_out, "P6\n1 1\n255\n\x01\x02\x03");
    EXPECT_NE(got_err.find("t=0.007812 p0=1.000000\n"), std::string::npos) << got_err;
}

} // namespace
