// The seed racing lines of the generated sample tracks, read back through the game's reader: every
// stored segment holds its lines, every line can be followed across each gate, and all three cost
// modes plan a whole race.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>

#include <filesystem>
#include <unistd.h>

#include "autopilot/autopilot_plan.h"
#include "common/globals.h"
#include "race/lines.h"
#include "services/gl_test_window.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"
#include "services/vf.h"
#include "tests/tools/sample_data_fixture.h"
#include "test_scratch.h"

struct SampleLines : SampleData {};

TEST_F(SampleLines, EveryTrackAndSkillReadsBackAndPlans)
{
    for (const char* folder : {"quarry", "meadow"}) {
        ASSERT_EQ(load_track(folder), 1) << folder;
        ASSERT_NE(line_store, nullptr) << folder;
        int32_t n = first_lap_segments + lap_segments;
        for (int32_t skill = 0; skill < 3; skill++) {
            SCOPED_TRACE(std::string(folder) + " " + lines_file_names[skill]);
            lines_store_clear();
            lines_read_file(skill);
            int32_t tested = 0;
            for (int32_t s = 0; s < n; s++) {
                const line_slot* seg = line_store + s * LINES_PER_SEGMENT;
                int32_t used = 0;
                for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
                    used += seg[j].count > 0;
                    tested += seg[j].tests >= 5;
                }
                EXPECT_GE(used, 3) << "segment " << s;
                // Every line may be followed by every line of the next stored segment (the normal lap
                // wraps onto its own first segment).
                int32_t next = lines_store_segment(s + 1);
                for (int32_t i = 0; i < used; i++) {
                    for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
                        if (line_store[next * LINES_PER_SEGMENT + j].count > 0) {
                            EXPECT_TRUE(autopilot_lines_join(&seg[i], &line_store[next * LINES_PER_SEGMENT + j]))
                                << "segment " << s << " line " << i << " to line " << j;
                        }
                    }
                }
            }
            EXPECT_GT(tested, n);
            // Off the grid every line gains speed as fast as a bike launched at full throttle (robots
            // that launch and then brake back to a gentler line get run into): 2 s out, 25 ft/s.
            for (int32_t j = 0; j < LINES_PER_SEGMENT; j++) {
                const line_slot& l = line_store[j];
                if (l.count > 8) {
                    EXPECT_GE(l.points[8].speed, 25.0f) << "line " << j << " from the grid";
                }
            }
            // The game's writer prints the store as the generator wrote it.
            std::string again = test_scratch_file("lines_again");
            vf_stream* out = vf_open(again.c_str(), "wb");
            lines_print_file(out, line_store, n);
            vf_close(out);
            EXPECT_EQ(test_read_file(again),
                      test_read_file(std::string(SKARVEL_DATA_DIR) + "/" + folder + "/" + lines_file_names[skill]));
            autopilot_make_plans();
            for (int32_t m = 0; m < 3; m++)
                for (int32_t s = 0; s < n; s++) EXPECT_NE(line_plans[m * n + s], 0) << "mode " << m << " segment " << s;
        }
    }
}

// Seed lines carry the airborne marks a recorded ride would have (negative speeds), so robots get
// ready for the jumps: both tracks have some, each a flight of 0.5 s or more but short enough for the
// skill's speed (2 s, the experts' 4 s); the bumps of whoops and rhythm sections are rolled, not
// skimmed in one long flight. No flight rises more than a few feet above the ground under it: quarry's
// double is too long for a novice's speed, and its landing face met at full speed threw the bike
// fifteen feet up to land nose first.
TEST_F(SampleLines, SeedLinesMarkTheirJumpsAndRollTheBumps)
{
    for (const char* folder : {"quarry", "meadow"}) {
        ASSERT_EQ(load_track(folder), 1) << folder;
        const int32_t n = first_lap_segments + lap_segments;
        for (int32_t skill = 0; skill < 3; skill++) {
            SCOPED_TRACE(std::string(folder) + " " + lines_file_names[skill]);
            lines_store_clear();
            lines_read_file(skill);
            int32_t flights = 0, longest = 0;
            float highest = 0;
            for (int32_t k = 0; k < n * LINES_PER_SEGMENT; k++) {
                const line_slot& l = line_store[k];
                int32_t run = 0;
                for (int32_t i = 0; i <= l.count; i++) {
                    if (i < l.count && l.points[i].speed < 0) {
                        // The points are the frame's path, 2 ft above the tyres' on the ground.
                        const line_point& p = l.points[i];
                        highest = std::max(highest, p.y - 2 - ter_height_at(current_terrain, p.x, p.z));
                        run++;
                        continue;
                    }
                    flights += run >= 2;
                    longest = std::max(longest, run);
                    run = 0;
                }
            }
            EXPECT_GT(flights, 0);
            EXPECT_LE(longest, skill == 2 ? 16 : 8);
            EXPECT_LE(highest, 5.5f);
        }
    }
}
