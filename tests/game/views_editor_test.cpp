// Leaving the editor with Tab: whole bikes standing in ground that was raised under them are lifted
// out of it, in quarter-foot steps, and set down an eighth of a foot, before the orbit camera shows them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_fixture.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "game/game_main.h"
#include "game/views.h"
#include "world/ter.h"

namespace {

class EditorExit : public BikeWorld {
protected:
    std::unique_ptr<terrain> ground{new terrain{}};
    std::vector<float> heights = std::vector<float>(33 * 33, 0.0f);
    std::vector<uint8_t> tiles = std::vector<uint8_t>(16 * 16, 0);
    terrain* saved_terrain = current_terrain;
    int32_t saved_view = main_loop.view_mode;
    bike* saved_slots[2] = {bike_slots[0], bike_slots[1]};
    void SetUp() override
    {
        BikeWorld::SetUp();
        terrain* t = ground.get();
        t->level = 4;
        t->side = 33;
        t->cell_size = 4.0f;
        t->field_size = 128.0f;
        t->heights = heights.data();
        t->tilemap = tiles.data();
        t->friction_speeds[0][0] = 1.0f;
        t->friction_values[0][0] = 1.0f;
        current_terrain = t;
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; i++) {
            if (bike_slots[i]) bike_destroy(bike_slots[i]);
            bike_slots[i] = saved_slots[i];
        }
        current_terrain = saved_terrain;
        main_loop.view_mode = saved_view;
        bike_contacts_close();
        BikeWorld::TearDown();
    }
};

TEST_F(EditorExit, EveryBikeIsLiftedOutOfTheEditedGround)
{
    bike_slots[0] = bike_create("tern250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bike_slots[1] = bike_create("tern250(2009)", 1, "2", nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bike_slots[0] && bike_slots[1]);
    bike_translate(bike_slots[0], 40, 0, 40);
    bike_translate(bike_slots[1], 80, 0, 80);
    for (float& h : heights) h = 3.0f; // the editor raised everything 3 ft: both bikes stand in it
    const float before = (float)dBodyGetPosition(bike_frame_body(bike_slots[1]))[1];
    ASSERT_TRUE(bike_terrain_contacts(bike_slots[1]));
    dJointGroupEmpty(contact_group);

    main_loop.view_mode = VIEW_EDITOR;
    main_view_cycle();
    EXPECT_EQ(main_loop.view_mode, VIEW_ORBIT);
    for (bike* b : {bike_slots[0], bike_slots[1]}) {
        // Left settled on the ground: an eighth of a foot higher it is clear, a quarter lower it is in.
        bike_translate(b, 0, 0.125f, 0);
        EXPECT_FALSE(bike_terrain_contacts(b));
        dJointGroupEmpty(contact_group);
        bike_translate(b, 0, -0.375f, 0);
        EXPECT_TRUE(bike_terrain_contacts(b));
        dJointGroupEmpty(contact_group);
        bike_translate(b, 0, 0.25f, 0);
    }
    const float after = (float)dBodyGetPosition(bike_frame_body(bike_slots[1]))[1];
    EXPECT_GT(after - before, 2.5f);
    EXPECT_LT(after - before, 4.0f);
}

} // namespace
