// A bike against the statues of the generated sample track "quarry": found through the track's own
// statue grid, collided with their shapes from the data set, and marked as hit this tick.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bike/bike_contacts.h"
#include "contact_fixture.h"
#include "services/gl_test_window.h"
#include "services/vfs.h"
#include "tests/services/env_save.h"
#include "test_scratch.h"
#include "world/statue.h"
#include "world/track.h"

namespace contact_test {
namespace {

class SampleTrack : public ContactWorld {
protected:
    env_save saved_env;
    std::string home;
    char* saved_dir = track_dir;

    void SetUp() override
    {
        ContactWorld::SetUp();
        saved_env.save({"XDG_DATA_HOME", "SKARVEL_HOME"});
        home = test_scratch_dir("sample_statue_");
        setenv("XDG_DATA_HOME", home.c_str(), 1); // nothing of the real home is read
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        ASSERT_NE(gl_test_window(), nullptr); // the track's textures go to GL
        current_terrain = &ter_record;
        static char dir[] = "quarry";
        track_dir = dir;
        ASSERT_EQ(track_load(), 1);
    }
    void TearDown() override
    {
        track_free();
        bike_contacts_close();
        track_dir = saved_dir;
        saved_env.restore();
        vfs_reset_for_tests();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        ContactWorld::TearDown();
    }
};

TEST_F(SampleTrack, BikeRunIntoAStatueTouchesItAndNoOther)
{
    // The first statue with a collision shape that no other statue's shape reaches into.
    int32_t target = -1;
    for (int32_t i = 0; i < statues.count && target < 0; ++i) {
        const statue* s = track_statue(i);
        if (!s->shape || s->facing_distance != 0) continue;
        bool alone = true;
        for (int32_t j = 0; j < statues.count; ++j) {
            const statue* o = track_statue(j);
            if (j == i || !o->shape) continue;
            const float dx = o->position[0] - s->position[0], dz = o->position[2] - s->position[2];
            if (dx * dx + dz * dz < 30 * 30) alone = false;
        }
        if (alone) target = i;
    }
    ASSERT_GE(target, 0) << "the sample track should have a statue standing alone";
    const statue* s = track_statue(target);

    // The bike's frame body 1 ft above the statue's origin, the bike in the air over the ground
    // otherwise; the rider hits the statue at a walking pace.
    const float ground = ter_height_at(current_terrain, s->position[0], s->position[2]);
    bike* b = make_bike(s->position[0], s->position[2], ground + 3);
    const dReal* fp = dBodyGetPosition(b->bodies[BODY_FRAME]);
    move_bike(b, 0, static_cast<float>(s->position[1] + 1.0f - fp[1]), 0);
    set_bike_velocity(b, 3, 0, 0);
    race_clock.tick = 4321;
    bike_world_contacts(b);
    EXPECT_EQ(s->hit_tick, 4321);
    EXPECT_TRUE(track_statue_hit_now(target));
    for (int32_t j = 0; j < statues.count; ++j) {
        if (j == target) continue;
        EXPECT_NE(track_statue(j)->hit_tick, 4321) << j;
    }
    // Joints between the frame and the fixed statue, none between the bike's own parts.
    EXPECT_GT(contact_joints(b->bodies[BODY_FRAME], nullptr, false), 0);
    EXPECT_EQ(b->crash_counter, 0);

    // Moved 40 ft away along x, nothing is hit this tick.
    clear_contacts();
    race_clock.tick += 1;
    move_bike(b, 40, 0, 0);
    bike_world_contacts(b);
    EXPECT_EQ(s->hit_tick, 4321);
}

} // namespace
} // namespace contact_test
