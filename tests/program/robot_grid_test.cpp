// A full field on the start grid of both sample tracks: 40 robots and the player's slot each stand on
// ground of their own, clear of each other and of every starting gate but their own slot's. Riders that overlap at the reset sit in one physics island for the whole wait
// at the gate, pushing each other, and the world step pays for their joint solve every tick.
#include "tests/program/robot_race_fixture.h"

#include "bike/bike_contacts.h"
#include "world/statue.h"

namespace {

// Every pair of bikes that touch, as "a-b".
std::vector<std::string> touching_pairs(int32_t riders)
{
    std::vector<std::string> out;
    for (int32_t a = 0; a < riders; a++)
        for (int32_t b = a + 1; b < riders; b++)
            if (bike_slots[a] && bike_slots[b] && bike_pair_collide(bike_slots[a], bike_slots[b], 0))
                out.push_back(std::to_string(a) + "-" + std::to_string(b));
    dJointGroupEmpty(contact_group);
    return out;
}

// Every rider that touches a starting gate other than the one of its own slot, as "rider-slot".
std::vector<std::string> touching_gates(int32_t riders)
{
    std::vector<std::string> out;
    for (int32_t p = 0; p < riders; p++) {
        bike* b = bike_slots[p];
        if (!b) continue;
        for (int32_t g = 0; g < start_gates.count; g++) {
            statue* s = track_statue(start_gates.statues[g]);
            if (g == p || !s || !s->shape) continue;
            if (bike_collide_shape(b, s->shape, nullptr, s->position, s->orientation, 0, 0))
                out.push_back(std::to_string(p) + "-" + std::to_string(g));
        }
    }
    dJointGroupEmpty(contact_group);
    return out;
}

} // namespace

TEST_F(RobotRace, AFullFieldStandsClearOnTheGrid)
{
    const int32_t riders = 41;
    for (const char* track : {"quarry", "meadow"}) {
        SCOPED_TRACE(track);
        // One second of waiting at the gate: the bikes settle on their wheels where they were put.
        run(track, riders, 1, 1);
        int32_t placed = 0;
        for (int32_t i = 0; i < riders; i++) placed += bike_slots[i] != nullptr;
        EXPECT_EQ(placed, riders);
        ASSERT_LT(race_clock.tick, race_clock.start_tick);
        EXPECT_EQ(touching_pairs(riders), std::vector<std::string>{});
        EXPECT_EQ(touching_gates(riders), std::vector<std::string>{});
    }
}
