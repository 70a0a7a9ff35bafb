// The seed racing lines as the generator builds them over a given ground.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

#include "tools/datagen/gen_lines.h"
#include "tools/datagen/gen_track.h"

// Quarry's course over ground 4 ft high up to x = 900 and flat beyond: where the course runs on to
// lower ground it drops off a ledge too long to clear, and a bike flown off it at speed lands nose
// first. Every skill's lines leave the ledge at a walking pace and ride at speed elsewhere.
TEST(GenLines, ALedgeIntoAGapIsRolledOffSlowly)
{
    const gen_track t = gen_track_build(gen_quarry_spec());
    const auto ground = [](float x, float) { return x < 900 ? 4.0f : 0.0f; };
    const gen_layout l = gen_track_layout(t, ground);
    for (int32_t skill = 0; skill < 3; skill++) {
        SCOPED_TRACE("skill " + std::to_string(skill));
        const gen_line_store s = gen_track_lines(t, l, skill, ground);
        int32_t ledges = 0;
        float fastest = 0;
        for (const std::vector<line_point>& pts : s.points)
            for (size_t i = 0; i + 1 < pts.size(); i++) {
                fastest = std::max(fastest, std::fabs(pts[i].speed));
                if (pts[i].x < 900 && pts[i + 1].x >= 900) {
                    ledges++;
                    EXPECT_LE(std::fabs(pts[i].speed), 15.0f) << "at z " << pts[i].z;
                }
            }
        EXPECT_GT(ledges, 0);
        EXPECT_GT(fastest, 30.0f);
    }
}
