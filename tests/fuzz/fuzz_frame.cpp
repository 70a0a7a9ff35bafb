// State frames as a network rider's arrive, each race tick as the online race tick runs it beside a
// local bike on flat ground. The input's first byte picks the format (odd 5, even 4); then up to 24
// ticks, each a control byte c: with bit 7 a frame follows, applied with (c & 63) + 1 ticks since the
// last; without it the remote rider is extrapolated over c & 63 ticks. Every tick ends with the world
// step the remote rider takes part in, its velocities kept across it.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_frame.h"
#include "bike/bike_physics.h"
#include "bike/bike_step.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "fuzz_support.h"
#include "services/vfs.h"
#include "world/ter.h"

namespace {

// 257 x 257 samples of 8 ft at height 0, one tile of grip 1: the ground the bike tests race on.
void open_flat_ground()
{
    static terrain ground;
    static std::vector<float> heights(257 * 257, 0.0f);
    static std::vector<uint8_t> tiles(128 * 128, 0);
    ground.level = 7;
    ground.side = 257;
    ground.cell_size = 8;
    ground.double_cell = 16;
    ground.field_size = 8 * 256;
    ground.heights = heights.data();
    ground.tilemap = tiles.data();
    ground.tile_count = 1;
    ground.friction_speeds[0][0] = 1;
    ground.friction_values[0][0] = 1;
    ground.rolling_speeds[0][0] = 1;
    ground.rolling_pairs[0][0][0] = 5;
    ground.rolling_pairs[0][0][1] = 15;
    current_terrain = &ground;
}

// The bike in its rest pose at (x, z), raised until it touches nothing; ref_pos where it stands.
void place(bike* b, float x, float z)
{
    bike_reset_pose(b);
    bike_enable(b);
    for (int32_t i = 0; i < BIKE_BODIES; i++) {
        dBodySetLinearVel(b->bodies[i], 0, 0, 0);
        dBodySetAngularVel(b->bodies[i], 0, 0, 0);
    }
    bike_translate(b, x, 0, z);
    for (int raised = 0; bike_terrain_contacts(b) && raised < 40; ++raised) bike_translate(b, 0, 0.25f, 0);
    dJointGroupEmpty(contact_group);
    for (int32_t i = 0; i < BIKE_BODIES; i++)
        for (int k = 0; k < 3; k++) b->ref_pos[i][k] = float(dBodyGetPosition(b->bodies[i])[k]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || !fuzz_window()) return 0;
    static const bool once = [] {
        const std::string home = fuzz_folder() + "frame/";
        std::filesystem::create_directories(home + "Skarvel");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        if (const char* data_dir = getenv("SKARVEL_FUZZ_DATA")) setenv("SKARVEL_HOME", data_dir, 1);
        vfs_reset_for_tests();
        return true;
    }();
    (void)once;
    const int32_t format = (data[0] & 1) ? 5 : 4;
    const size_t frame = (size_t)bike_state_frame_size(format);
    open_flat_ground();
    race_clock = {};
    race_clock.last_lap = RACE_UNKNOWN;
    // The two bikes live for the whole run (creating them is most of an input's time); each input
    // starts them from their rest poses.
    bike_physics_open();
    static bike* local = bike_create("tern250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    static bike* remote = bike_create("tern250(2009)", 1, "2", nullptr, nullptr, nullptr, nullptr);
    place(local, 1000, 1000);
    place(remote, 1010, 1000);
    size_t at = 1;
    for (int32_t tick = 0; tick < 24 && at < size; tick++) {
        const uint8_t c = data[at++];
        race_clock.tick++;
        bike_enable(remote);
        if (c & 0x80) {
            if (at + frame > size) break;
            bike_apply_frame(remote, data + at, format, (c & 63) + 1);
            at += frame;
        } else {
            bike_extrapolate(remote, c & 63);
        }
        bike_world_contacts(local);
        bike_remote_contacts(remote);
        bike_pair_collide(local, remote, 1);
        bike_save_velocities(remote);
        dWorldStep(world, tick_seconds);
        dJointGroupEmpty(contact_group);
        bike_restore_velocities(remote);
        bike_step(local, 1);
        bike_disable(remote);
        bike_step(remote, 0);
    }
    return 0;
}
