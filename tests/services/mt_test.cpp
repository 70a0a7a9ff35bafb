/*
 * Checks the mt_seed / mt_rand pair against known outputs, std::mt19937 and itself after a reseed;
 * the generator state is shared, so each test seeds first.
 */
#include <gtest/gtest.h>

#include <random>

#include "services/mt.h"

TEST(Mt, ReferenceOutputsForSeed5489)
{
    mt_seed(5489);
    EXPECT_EQ(mt_rand(), 3499211612u);
    // Output 1 was taken above and this loop discards outputs 2 to 9999, so the next draw is
    // output 10000.
    for (int i = 2; i < 10000; i++) mt_rand();
    EXPECT_EQ(mt_rand(), 4123659995u);
}

TEST(Mt, MatchesTheReferenceGeneratorAcrossRefreshes)
{
    // std::mt19937 is the reference init_genrand / genrand_int32.
    for (uint32_t seed : {0u, 1u, 19650218u, 0xFFFFFFFFu}) {
        std::mt19937 reference(seed);
        mt_seed(seed);
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(mt_rand(), (uint32_t)reference()) << "seed " << seed << " output " << i;
    }
}

TEST(Mt, ReseedingRestartsTheSequence)
{
    mt_seed(77);
    uint32_t first[5];
    for (auto& v : first) v = mt_rand();
    // 5 + 700 draws pass the 624-word state, so the reseed must also undo a refresh.
    for (int i = 0; i < 700; i++) mt_rand();
    mt_seed(77);
    for (auto v : first) EXPECT_EQ(mt_rand(), v);
}
