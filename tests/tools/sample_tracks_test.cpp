// The generated sample tracks: found by the track list, loaded whole without a warning, hashed as an
// outside tool hashes the same files, with the start grid and every gate on the course in lap order.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "game/track_list.h"
#include "services/gl_test_window.h"
#include "services/mem.h"
#include "services/vfs.h"
#include "tools/datagen/gen_track.h"
#include "tools/datagen/gen_track_files.h"
#include "world/billboard.h"
#include "world/statue.h"
#include "world/ter.h"
#include "world/track.h"
#include "world/ter_files.h"
#include "tests/tools/sample_data_fixture.h"
#include "test_scratch.h"

namespace fs = std::filesystem;

struct SampleTracks : SampleData {
    // Loads folder; the console lines it printed are returned through said.
    int load(const char* folder, std::string* said)
    {
        memset(&con_ring, 0, sizeof con_ring);
        int ok = load_track(folder);
        for (int i = 0; i < con_ring.next_line; i++) *said += std::string(con_ring.lines[i]) + "\n";
        return ok;
    }
};

TEST_F(SampleTracks, TrackListFindsBothSortedByTitle)
{
    ASSERT_EQ(main_build_track_list(), 2);
    EXPECT_STREQ(track_titles[0], "Meadow Loop");
    EXPECT_STREQ(track_dirs[0], "meadow");
    EXPECT_STREQ(track_titles[1], "Quarry");
    EXPECT_STREQ(track_dirs[1], "quarry");
}

TEST_F(SampleTracks, BothLoadWholeWithoutAWarning)
{
    for (const char* folder : {"quarry", "meadow"}) {
        std::string said;
        ASSERT_EQ(load(folder, &said), 1) << folder << "\n" << said;
        for (const char* bad : {"arning", "rror", "Can't", "Bad ", "missing"})
            EXPECT_EQ(said.find(bad), std::string::npos) << folder << ": " << said;
        EXPECT_GE(start_gates.count, 16) << folder;
        EXPECT_GE(gate_count, 4) << folder;
        EXPECT_GT(lap_segments, 1) << folder;
        EXPECT_GE(current_terrain->tile_count, 17) << folder; // two kinds, an alternative, 14 transitions
        EXPECT_GT(statues.count, start_gates.count + 20) << folder;
        for (int32_t i = 0; i < statues.count; i++)
            EXPECT_NE(track_statue(i)->shape, nullptr) << folder << " statue " << i;
        EXPECT_GT(flaggers.count, 0) << folder;
        EXPECT_GT(billboards.count, first_editable_billboard + 50) << folder; // the trees
        EXPECT_NE(map_texture, 0u) << folder;
        EXPECT_NE(start_flagger.billboard, -1) << folder;
        EXPECT_NE(lap_flagger.billboard, -1) << folder;
        EXPECT_GE(current_terrain->level, 8) << folder;
        EXPECT_GE(current_terrain->field_size, 1000.0f) << folder;
        EXPECT_LE(current_terrain->field_size, 2000.0f) << folder;
        track_free();
    }
}

static std::string slurp(const std::string& path) { return test_read_file(path); }

static std::string hex(const uint8_t* d)
{
    char out[41];
    for (int i = 0; i < 20; i++) snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

TEST_F(SampleTracks, HashIsStableAndIsTheOutsideDigestOfTheTrackFiles)
{
    for (const char* folder : {"quarry", "meadow"}) {
        std::string said;
        ASSERT_EQ(load(folder, &said), 1);
        std::string first = hex(track_hash);
        // Shape files in order of first use: the gates first, then the statues file's.
        std::vector<std::string> shapes;
        for (int32_t i = 0; i < statues.count; i++) {
            std::string name = track_statue(i)->shape_name;
            if (std::find(shapes.begin(), shapes.end(), name) == shapes.end()) shapes.push_back(name);
        }
        track_free();
        ASSERT_EQ(load(folder, &said), 1);
        EXPECT_EQ(hex(track_hash), first) << folder;

        std::string dir = std::string(SKARVEL_DATA_DIR) + "/" + folder + "/";
        std::string all = dir + "hashed.bin";
        std::string bytes;
        for (const char* f : {"terrain.hf", "terrain.png", "tilemap", "tileinfo", "timing_gates", "statues"})
            bytes += slurp(dir + f);
        for (const std::string& s : shapes)
            bytes += slurp(std::string(SKARVEL_DATA_DIR) + "/" + s.substr(1)); // "@x.shp" is x.shp in the data root
        std::string tmp = home + "/hashed.bin";
        std::ofstream(tmp, std::ios::binary) << bytes;
        std::string cmd = "openssl dgst -ripemd160 -r '" + tmp + "' 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        char line[256] = {};
        bool got = fgets(line, sizeof line, p) != nullptr;
        pclose(p);
        ASSERT_TRUE(got) << "openssl gave nothing";
        EXPECT_EQ(std::string(line, 40), first) << folder;
        track_free();
    }
}

// The tile under a point is plain or alternative dirt: the course surface, not grass or a border.
static bool on_dirt_tile(float x, float z)
{
    const terrain* t = current_terrain;
    int32_t n = 1 << t->level;
    int32_t i = (int32_t)(x / t->double_cell), j = (int32_t)(z / t->double_cell);
    if (i < 0 || j < 0 || i >= n || j >= n) return false;
    int32_t word = t->tile_words[t->tilemap[j * n + i]];
    return (word & 0xF) == 0 && ((word >> 16) & 0xFF) == 0; // kind A = dirt at every corner
}

TEST_F(SampleTracks, GridAndGatesLieOnTheCourseInLapOrder)
{
    const gen_track_spec specs[] = {gen_quarry_spec(), gen_meadow_spec()};
    for (const gen_track_spec& spec : specs) {
        std::string said;
        ASSERT_EQ(load(spec.folder.c_str(), &said), 1);
        for (int32_t k = 0; k < start_gates.count; k++) {
            const float* p = start_gates.positions[k];
            EXPECT_TRUE(on_dirt_tile(p[0], p[2])) << spec.folder << " slot " << k;
            // The slot's gate stands on the ground (the slot's y is the statue's height above it), where
            // the bikes it holds stand, not above their heads.
            const statue* gate = track_statue(start_gates.statues[k]);
            ASSERT_NE(gate, nullptr) << spec.folder << " slot " << k;
            EXPECT_NEAR(gate->position[1], ter_height_at(current_terrain, gate->position[0], gate->position[2]), 0.01f)
                << spec.folder << " slot " << k;
        }
        // Each gate sits on the centreline facing the way the riders travel; walking the lap order from
        // the grid meets them at ever larger distances along the course, once round.
        gen_track course = gen_track_build(spec);
        auto arc_of = [&](float x, float z, float* dot, float dx, float dz) {
            float best = 1e30f, s = 0;
            for (const gen_course_point& c : course.course) {
                float d = (c.x - x) * (c.x - x) + (c.z - z) * (c.z - z);
                if (d < best) {
                    best = d;
                    s = c.s;
                    *dot = c.dx * dx + c.dz * dz;
                }
            }
            EXPECT_LT(std::sqrt(best), 2.5f) << spec.folder;
            return s;
        };
        float dot = 0;
        float cx = 0, cz = 0; // the middle of the grid lies on the centreline
        for (int32_t k = 0; k < start_gates.count; k++) {
            cx += start_gates.positions[k][0] / start_gates.count;
            cz += start_gates.positions[k][2] / start_gates.count;
        }
        float grid_s = arc_of(cx, cz, &dot, 0, 0);
        const timing_gate& first = gates[gate_order[0] % 100000];
        EXPECT_TRUE(on_dirt_tile(first.position[0], first.position[2])) << spec.folder;
        EXPECT_NEAR(first.position[1], ter_height_at(current_terrain, first.position[0], first.position[2]), 0.01f)
            << spec.folder;
        float previous = 0, travelled = 0;
        for (int32_t k = 0; k < first_lap_gates; k++) {
            const timing_gate& g = gates[gate_order[k] % 100000];
            float s = arc_of(g.position[0], g.position[2], &dot, g.direction[0], g.direction[2]);
            EXPECT_GT(dot, 0.95f) << spec.folder << " gate " << k;
            float ahead = std::fmod(s - grid_s + 2 * course.length, course.length);
            EXPECT_GT(ahead, previous) << spec.folder << " gate " << k << " is not the next one along the course";
            previous = ahead;
            travelled = ahead;
        }
        // The first lap meets every gate once and ends at the finish line, most of a lap from the grid.
        std::vector<int32_t> met;
        for (int32_t k = 0; k < first_lap_gates; k++) met.push_back(gate_order[k] % 100000);
        std::sort(met.begin(), met.end());
        EXPECT_EQ(std::unique(met.begin(), met.end()) - met.begin(), gate_count) << spec.folder;
        EXPECT_GT(travelled, course.length * 0.5f) << spec.folder;
        track_free();
    }
}

// The files are exactly what the game's own writers make of them once loaded.
TEST_F(SampleTracks, TheGameWritersReproduceTheGeneratedFiles)
{
    for (const char* folder : {"quarry", "meadow"}) {
        std::string said;
        ASSERT_EQ(load(folder, &said), 1);
        // Writes with "@" go to the home folder, here a temporary one.
        ASSERT_EQ(track_write_timing_gates(), 1);
        ASSERT_EQ(track_write_billboards(), 1);
        ASSERT_EQ(track_write_statues(), 1);
        ASSERT_EQ(ter_save(current_terrain), 1);
        std::string generated = std::string(SKARVEL_DATA_DIR) + "/" + folder + "/";
        std::string written = home + "/Skarvel/" + folder + "/";
        for (const char* f :
             {"timing_gates", "billboards", "statues", "terrain.hf", "tilemap", "shadingx2.ppm", "decals"})
            EXPECT_EQ(slurp(written + f), slurp(generated + f)) << folder << "/" << f;
        track_free();
    }
}

// Run-off all round: the ground runs on at least 150 ft past every point of the course and ends in a
// wall steeper than a bike climbs, and a line of hay bales stands between the course and the bank on
// every side of the field, so that a rider who leaves the course finds the way back before the edge.
TEST_F(SampleTracks, TheGroundRunsWellPastTheCourseAndEndsInAWall)
{
    const gen_track_spec specs[] = {gen_quarry_spec(), gen_meadow_spec()};
    for (const gen_track_spec& spec : specs) {
        if (!spec.edge) continue;
        const gen_track t = gen_track_build(spec);
        const float field = (t.side - 1) * spec.cell_size;
        float nearest = 1e30f;
        for (const gen_course_point& c : t.course) nearest = std::min({nearest, c.x, c.z, field - c.x, field - c.z});
        EXPECT_GE(nearest, 150.0f) << spec.folder;
        // Along every side the last 20 ft rise by more than their width (steeper than 45 degrees).
        const int32_t inset = (int32_t)std::ceil(20.0f / spec.cell_size), last = t.side - 1;
        const auto h = [&](int32_t c, int32_t r) { return t.heights[(size_t)r * t.side + c]; };
        float least_rise = 1e30f;
        for (int32_t i = inset; i < t.side - inset; i += 7)
            least_rise = std::min({least_rise, h(0, i) - h(inset, i), h(last, i) - h(last - inset, i),
                                   h(i, 0) - h(i, inset), h(i, last) - h(i, last - inset)});
        EXPECT_GT(least_rise, inset * spec.cell_size) << spec.folder;
        // The bales: along most of each side, between the wall's foot and the course.
        const gen_layout l = gen_track_layout(t, [&](float x, float z) { return gen_track_height(t, x, z); });
        int32_t per_side[4] = {};
        for (const gen_statue& s : l.statues) {
            if (s.model != "@haybale.zm") continue;
            const float to_edge[4] = {s.z, field - s.x, field - s.z, s.x};
            for (int k = 0; k < 4; k++) per_side[k] += to_edge[k] > gen_wall_width && to_edge[k] < nearest;
        }
        for (int k = 0; k < 4; k++) EXPECT_GE(per_side[k] * 9.0f, 0.5f * field) << spec.folder << " side " << k;
        std::printf(
            "%s: field %.0f ft, course at least %.0f ft from its edges, the last %.0f ft rise at least %.1f ft, "
            "bales along the sides %d %d %d %d\n",
            spec.folder.c_str(), field, nearest, inset * spec.cell_size, least_rise, per_side[0], per_side[1],
            per_side[2], per_side[3]);
    }
}

// Setting a course elsewhere in its field (by whole cells) moves its ground along with it, exactly:
// the course rides the same wherever it lies, and the field's edge reaches nothing of it.
TEST_F(SampleTracks, MovingACourseInItsFieldMovesItsGroundAlong)
{
    struct moved {
        gen_track_spec spec;
        int32_t dc, dr; // cells
    };
    const moved cases[] = {{gen_quarry_spec(), -10, 12}, {gen_meadow_spec(), 0, -20}, {gen_meadow_spec(), -3, 20}};
    for (const moved& m : cases) {
        gen_track_spec other = m.spec;
        other.origin[0] += m.dc * m.spec.cell_size;
        other.origin[1] += m.dr * m.spec.cell_size;
        const gen_track a = gen_track_build(m.spec), b = gen_track_build(other);
        ASSERT_EQ(a.course.size(), b.course.size());
        int32_t compared = 0, other_dirt = 0, differ = 0;
        for (int32_t r = 0; r < a.side; r++)
            for (int32_t c = 0; c < a.side; c++) {
                const int32_t c2 = c + m.dc, r2 = r + m.dr;
                if (c2 < 0 || r2 < 0 || c2 >= b.side || r2 >= b.side) continue;
                const size_t i = (size_t)r * a.side + c, j = (size_t)r2 * b.side + c2;
                other_dirt += a.dirt[i] != b.dirt[j];
                if (!a.dirt[i]) continue;
                compared++;
                differ += a.heights[i] != b.heights[j];
            }
        EXPECT_GT(compared, 1000) << m.spec.folder;
        EXPECT_EQ(other_dirt, 0) << m.spec.folder << " moved by " << m.dc << ", " << m.dr << " cells";
        EXPECT_EQ(differ, 0) << m.spec.folder << " moved by " << m.dc << ", " << m.dr << " cells";
    }
}
