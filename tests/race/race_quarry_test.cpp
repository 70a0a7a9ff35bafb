// Whole races on the generated track "quarry": the reset loads it and lines the riders up in the
// starting gate, the gate drops, riders on fixed inputs (standing in for the robot driver) ride to
// the first timing gates, finish, and "@results.txt" is written; the same race twice gives the same
// file but for the date. Also the reset after a failed load and the time trial's flat gates.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "bike/bike_contacts.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/engine_sound.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "race/demo.h"
#include "race/race_driver.h"
#include "race/race_gates.h"
#include "race/net_client.h"
#include "race/net_history.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "services/gl_test_window.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "tests/services/env_save.h"
#include "test_scratch.h"
#include "world/statue.h"
#include "world/ter.h"
#include "world/track.h"

namespace {

terrain race_ground;

// The stand-in robot: a steady throttle, steering toward the gate of its next crossing.
void fixed_inputs(bike* b)
{
    bike_set_clutch(b, 1.0f);
    // Held in the gate with a foot down until it drops.
    const bool waiting = race_clock.tick <= race_clock.start_tick;
    const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    const bool slow = v[0] * v[0] + v[2] * v[2] < 15.0 * 15.0;
    bike_set_sit_dab(b, waiting || slow ? 1.0f : 0.0f);
    if (waiting) {
        bike_set_steer(b, 0);
        bike_set_throttle(b, 0);
        bike_set_front_brake(b, 1.0f);
        return;
    }
    bike_set_front_brake(b, waiting ? 1.0f : 0.0f);
    bike_set_rear_brake(b, waiting ? 1.0f : 0.0f);
    bike_set_throttle(b, 0.6f);
    const int32_t gate = race_crossing_gate(b->gates_passed, nullptr);
    if (gate < 0) return;
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
    const float fx = -(float)r[2], fz = -(float)r[10]; // the bike's forward is its -z axis
    const float tx = gates[gate].position[0] - (float)p[0], tz = gates[gate].position[2] - (float)p[2];
    const float error = atan2f(fz * tx - fx * tz, fx * tx + fz * tz);
    // Steering into the lean keeps it upright over the fallen gate's bars and other bumps.
    const float steer = -0.6f * error + bike_body_lean_angle(b->bodies[BODY_FRAME]);
    bike_set_steer(b, steer > 0.4f ? 0.4f : steer < -0.4f ? -0.4f : steer);
}

class QuarryRace : public ::testing::Test {
protected:
    env_save saved_env;
    std::string root, home;
    char quarry[8] = "quarry";
    char meadow[8] = "meadow";
    char nowhere[8] = "nowhere";
    char* dirs[4] = {quarry, meadow, nowhere, nullptr};
    const char* titles[4] = {"Quarry", "Meadow", "Nowhere", nullptr};
    char** saved_dirs = track_dirs;
    choice_option saved_track = track_option;
    terrain* saved_terrain = current_terrain;
    race_clock_state saved_clock = race_clock;

    void SetUp() override
    {
        saved_env.save({"XDG_DATA_HOME", "SKARVEL_HOME", "HOME"});
        root = test_scratch_dir("quarry_race_");
        home = root + "/xdg/Skarvel/";
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        setenv("HOME", (root + "/nohome").c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        ASSERT_NE(gl_test_window(), nullptr);
        bike_physics_open();
        current_terrain = &race_ground;
        track_dirs = dirs;
        track_option.texts = titles;
        track_option.count = 3;
        track_option.index = 0;
        track_dir = nullptr;
        for (int32_t i = 0; i < RIDER_SLOTS; i++) bike_slots[i] = nullptr;
        race_driver.drive = fixed_inputs;
        race_clock = {};
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < RIDER_SLOTS; i++) {
            bike_destroy(bike_slots[i]);
            bike_slots[i] = nullptr;
        }
        standings_count = 0;
        local_results_valid = 0;
        if (track_dir) track_free();
        vf_close(demo.demo_in);
        demo.demo_in = nullptr;
        race_driver_reset();
        bike_physics_close();
        bike_contacts_close();
        current_terrain = saved_terrain;
        track_dirs = saved_dirs;
        track_option = saved_track;
        race_clock = saved_clock;
        saved_env.restore();
        vfs_reset_for_tests();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // One robot over one short lap that ends at the first gate.
    std::string race()
    {
        int32_t grid[RIDER_SLOTS] = {};
        grid[0] = SLOT_ROBOT; // one rider: the stand-in driver cannot ride around another
        race_clock.tick = 0;  // the seed of the roster and of the drop
        race_reset(grid, 0, 0, 0, 1, 0);
        EXPECT_STREQ(track_dir, "quarry");
        EXPECT_GE(race_clock.start_tick, 1664);
        EXPECT_LE(race_clock.start_tick, 1919);
        // The lap ends at the first gate, 510 ft ahead of the grid, widened for riders without a driver.
        first_lap_gates = 1;
        lap_gates = 1;
        gates[gate_order[0]].radius = 80.0f;
        EXPECT_NE(bike_slots[0], nullptr);
        EXPECT_EQ(bike_slots[1], nullptr);
        for (int32_t t = 0; t < 128 * 90 && !local_results_valid; t++) race_tick();
        EXPECT_EQ(local_results_valid, 1) << "the rider passed " << bike_slots[0]->gates_passed;
        std::string text = test_read_file(home + "results.txt");
        std::smatch date;
        if (std::regex_search(text, date, std::regex("\\|Date=[0-9]+\r\n")))
            text.replace(date.position(), date.length(), "|Date=*\r\n");
        return text;
    }
};

TEST_F(QuarryRace, RidersLeaveTheGateFinishAndTheResultsRepeat)
{
    const std::string first = race();
    // Before the drop nobody may pass the gate: the first crossing comes after start_tick.
    EXPECT_GT(race_gate_tick(bike_slots[0], 0), race_clock.start_tick);
    // One lap: no best lap (lap 1 never counts), so zero minutes, seconds and milliseconds.
    const std::string row =
        " *[0-9]+ \\| +[a-z0-9()_]+ \\| +1 \\| +0:[0-9]{2}\\.[0-9]{3} \\|    0 \\|   0:00\\.000\r\n";
    const std::string crossings = "\r\n1\r\n +[0-9]+\\.[0-9]{3}\r\n";
    EXPECT_TRUE(
        std::regex_match(first,
                         std::regex("Time=0\\.00\\|Laps=1\\|Track=quarry\\|Date=\\*\r\n"
                                    " No\\. \\|         Bike \\| Laps \\| Total Time \\| BLap \\|  Best Time\r\n" +
                                    row + crossings)))
        << first;
    for (const auto& e : std::filesystem::directory_iterator(home))
        EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
    // The starting gates lay flat once dropped.
    for (int32_t g = 0; g < start_gates.count; g++) EXPECT_EQ(start_gates.drop_angles[g], 0.0f) << g;
    EXPECT_EQ(race(), first);
}

TEST_F(QuarryRace, AFailedLoadLeavesNoTrackAndTheNextResetLoads)
{
    int32_t grid[RIDER_SLOTS] = {};
    grid[0] = SLOT_ROBOT;
    race_reset(grid, 0, 0, 0, 1, 0);
    ASSERT_STREQ(track_dir, "quarry");
    ASSERT_GT(gate_count, 0);
    // A demo stream still open when the next track fails to load is closed by the reset after it.
    track_option.index = 2;
    race_reset(grid, 0, 0, 0, 1, 0);
    EXPECT_EQ(track_dir, nullptr);
    EXPECT_EQ(gate_count, 0);
    EXPECT_EQ(first_lap_gates, 0);
    EXPECT_EQ(lap_gates, 0);
    EXPECT_EQ(line_store, nullptr);
    EXPECT_EQ(bike_slots[0], nullptr);
    const std::string path = home + "stream";
    test_write_file(path, "x");
    demo.demo_in = vf_open("@stream", "rb");
    ASSERT_NE(demo.demo_in, nullptr);
    race_reset(grid, 0, 0, 0, 1, 0);  // fails again, with nothing loaded
    EXPECT_EQ(demo.demo_in, nullptr); // (a stream left open would show as a leak at exit)
    track_option.index = 0;
    race_reset(grid, 0, 0, 0, 1, 0);
    EXPECT_STREQ(track_dir, "quarry");
    EXPECT_NE(bike_slots[0], nullptr);
}

TEST_F(QuarryRace, TimeTrialStartsWithTheGatesDownBeforeTheLapLine)
{
    race_reset(nullptr, 0, 0, 0, 1, 0);
    ASSERT_STREQ(track_dir, "quarry");
    EXPECT_EQ(time_trial, 1);
    EXPECT_EQ(race_clock.tick, 38400);
    ASSERT_NE(bike_slots[0], nullptr);
    EXPECT_EQ(rider_kinds[0], RIDER_LOCAL);
    EXPECT_EQ(bike_slots[0]->gates_passed, first_lap_gates - 2);
    // The gates lie flat on the ground: no standing gate in the player's way.
    ASSERT_GT(start_gates.count, 0);
    for (int32_t g = 0; g < start_gates.count; g++) {
        EXPECT_EQ(start_gates.drop_angles[g], 0.0f);
        const statue* s = track_statue(start_gates.statues[g]);
        if (!s) continue;
        float flat[9];
        ter_frame_at(flat, s->position[0], s->position[2], s->heading);
        for (int32_t k = 0; k < 9; k++) EXPECT_NEAR(s->orientation[k], flat[k], 1e-5f) << g;
    }
    // A few ticks on: the player stands where the reset put it, the gates stay down.
    for (int32_t t = 0; t < 64; t++) race_tick();
    for (int32_t g = 0; g < start_gates.count; g++) EXPECT_EQ(start_gates.drop_angles[g], 0.0f);
}

// Tyre contact joints of slot 0's bike as they stand just before the world step.
int32_t joints_before_step = -1;
void count_tyre_joints()
{
    joints_before_step = 0;
    for (int32_t w : {BODY_FRONT_WHEEL, BODY_REAR_WHEEL}) {
        dBodyID body = bike_slots[0]->bodies[w];
        for (int i = 0; i < dBodyGetNumJoints(body); i++)
            joints_before_step += dJointGetType(dBodyGetJoint(body, i)) == dJointTypeContact;
    }
}

TEST_F(QuarryRace, TheTickTimesItsPhasesOnlyWhenAskedAndProbesBeforeTheStep)
{
    int32_t grid[RIDER_SLOTS] = {};
    grid[0] = SLOT_ROBOT;
    race_reset(grid, 0, 0, 0, 1, 0);
    ASSERT_NE(bike_slots[0], nullptr);
    race_timing = race_tick_timing{};
    for (int32_t t = 0; t < 32; t++) race_tick();
    EXPECT_EQ(race_timing.total, 0.0);
    EXPECT_EQ(race_timing.step, 0.0);
    race_timing.on = true;
    race_timing.before_step = count_tyre_joints;
    for (int32_t t = 0; t < 32; t++) race_tick();
    const race_tick_timing got = race_timing;
    race_timing = race_tick_timing{};
    for (double phase : {got.contacts, got.step, got.driver, got.bike}) EXPECT_GT(phase, 0.0);
    EXPECT_LE(got.contacts + got.pairs + got.step + got.driver + got.bike, got.total);
    // The bike stands in the gate on both tyres: the probe sees their joints, the step uses them up.
    EXPECT_EQ(joints_before_step, 2);
    count_tyre_joints();
    EXPECT_EQ(joints_before_step, 0);
}

// Resident pages among the whole pages of a voice's ring.
int32_t resident_ring_pages(const engine_voice& v)
{
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = ((uintptr_t)v.ring + page - 1) & ~(page - 1);
    const uintptr_t end = ((uintptr_t)v.ring + sizeof v.ring) & ~(page - 1);
    std::vector<unsigned char> in((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return -1;
    int32_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

// A series moves its riders up a slot each race: the voice of a slot left empty keeps no memory,
// or the resident size grows by a ring with every race.
TEST_F(QuarryRace, AnEmptiedSlotsVoiceKeepsNoMemoryAsTheGridMoves)
{
    int32_t grid[RIDER_SLOTS] = {};
    for (int32_t race = 0; race < 4; race++) {
        for (int32_t& code : grid) code = SLOT_EMPTY;
        grid[race] = grid[race + 1] = SLOT_ROBOT;
        race_reset(grid, 0, 0, 0, 1, 0);
        ASSERT_STREQ(track_dir, "quarry");
        for (int32_t t = 0; t < 16; t++) race_tick();
        for (int32_t i = 0; i < 8; i++) {
            SCOPED_TRACE("race " + std::to_string(race) + " slot " + std::to_string(i));
            const int32_t pages = resident_ring_pages(engine_voices[i]);
            ASSERT_GE(pages, 0);
            EXPECT_EQ(bike_slots[i] != nullptr, grid[i] == SLOT_ROBOT);
            // A rider's voice was cleared at its set-up, which made the whole ring resident.
            if (bike_slots[i])
                EXPECT_GT(pages, 0);
            else
                EXPECT_EQ(pages, 0);
        }
    }
}

} // namespace

// Online: the server's riders are bikes driven by frames. One whose first frame puts it right
// beside the local rider starts without a speed, so touching it does not fling the local rider;
// in warm-up (no place on the grid) the local rider does not touch it at all.
TEST_F(QuarryRace, OnlineARemoteRiderBesideTheLocalOneFlingsNobody)
{
    auto local_shift = [&](int32_t start_position) {
        net_reset();
        net_client.socket = udp_open(); // online: only the socket is looked at here
        net_client.slot = 0;
        net_client.start_position = start_position;
        net_client.track_name = quarry;
        net_client.race_start_tick = 1664;
        memset(net_slots, 0, sizeof net_slots);
        net_history_clear();
        net_slots[0].slot_code = SLOT_LOCAL;
        net_slots[1].slot_code = SLOT_REMOTE;
        int32_t grid[RIDER_SLOTS] = {};
        grid[0] = SLOT_LOCAL;
        grid[1] = SLOT_REMOTE;
        race_clock.tick = 0;
        race_reset(grid, 0, 0, 0, 1, 0);
        bike* own = bike_slots[0];
        bike* remote = bike_slots[1];
        EXPECT_TRUE(own && remote && rider_kinds[1] == RIDER_FRAMES);
        if (!own || !remote) return 0.0;
        for (int32_t t = 0; t < 64; t++) race_tick(); // settled in the gate
        // The remote rider right beside the local one, 1.5 ft to its side, heard just now.
        uint8_t frame[STATE_FRAME_BYTES];
        bike_pack_frame(own, frame);
        const double step = (double)current_terrain->field_size / 16777215.0;
        uint32_t x = frame[0] | frame[1] << 8 | frame[2] << 16;
        x += (uint32_t)(1.5 / step);
        frame[0] = (uint8_t)x, frame[1] = (uint8_t)(x >> 8), frame[2] = (uint8_t)(x >> 16);
        // Its first frame, as the server sends it: far from where the reset parked it, which is no
        // speed of the rider's.
        net_client.net_state = 11;
        net_client.instance = 5;
        uint8_t packet[17 + 47] = {11, 5, 0, 0, 0};
        const uint32_t words[] = {(uint32_t)race_clock.tick, 0, 1, 1, (uint32_t)race_clock.tick};
        for (int32_t w = 0; w < 5; w++)
            for (int32_t k = 0; k < 4; k++) packet[5 + 4 * w + k] = (uint8_t)(words[w] >> (8 * k));
        memcpy(packet + 25, frame, STATE_FRAME_BYTES);
        net_handle_datagram(packet, sizeof packet);
        EXPECT_EQ(net_slots[1].last_update_tick, race_clock.tick);
        const dReal* v = dBodyGetLinearVel(remote->bodies[BODY_FRAME]);
        EXPECT_LT(std::hypot(v[0], v[2]), 10.0) << "the first frame is no speed";
        const dReal* p = dBodyGetPosition(own->bodies[BODY_FRAME]);
        const double x0 = p[0], z0 = p[2];
        for (int32_t t = 0; t < 32; t++) {
            bike_apply_frame(remote, frame, 5, 1);
            net_slots[1].last_update_tick = race_clock.tick;
            net_history_push(1, frame, race_clock.tick);
            race_tick();
        }
        p = dBodyGetPosition(own->bodies[BODY_FRAME]);
        const double moved = std::hypot(p[0] - x0, p[2] - z0);
        net_reset(); // closes the socket
        return moved;
    };
    const double racing = local_shift(0), warm_up = local_shift(RIDER_SLOTS);
    EXPECT_LT(racing, 5.0) << "pushed at most, not flung";
    EXPECT_LT(warm_up, 0.1) << "collisions are off in warm-up";
}
