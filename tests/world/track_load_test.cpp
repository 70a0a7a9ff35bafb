// Loading and freeing a whole track folder, and the track hash against an outside digest tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/imports.h"
#include "common/settings.h"
#include "services/rmd160.h"
#include "track_fixture.h"
#include "world/billboard.h"
#include "world/lighting.h"
#include "world/roost_pool.h"

using namespace track_test;

namespace {

// Writes a small track folder to disk, loads it through track_load and checks the global state the
// loader fills, the state left after track_free, and the hash of the files. Tests call put_track
// first, then load, and may change or remove files in between to see how the loader reacts. The
// loader keeps its results in globals, so the fixture remembers in one flag whether a track is
// loaded and frees it once, either in unload or at teardown. Hash tests compare the loader's
// digest with one made by the openssl command or by direct RIPEMD-160 calls.
struct TrackLoad : TrackRoot {
    bool loaded = false;

    void TearDown() override
    {
        // Frees a track that is still loaded, also when a failed ASSERT left the test early. This
        // comes before the base teardown, so the track goes while the fixture around it still
        // stands.
        if (loaded) track_free();
        TrackRoot::TearDown();
    }
    int load()
    {
        track_dir = dir_name;
        int ok = track_load();
        // A failed load returns 0 and leaves the flag false, so neither TearDown nor the test
        // frees a track that never finished loading.
        loaded = ok;
        return ok;
    }
    void unload()
    {
        track_free();
        // Without this reset TearDown would call track_free a second time.
        loaded = false;
    }

    // A grid of 8 gates, 5 timing gates, laps, start, lap and three course flaggers, two billboards,
    // three statues whose shapes come from two files (one statue without a shape), lighting, map.
    void put_track()
    {
        // The timing gates and billboards below are spelled with six decimals and the trailing
        // blanks of the lap lines because a later test compares the rewritten files with them byte
        // for byte.
        put_ground();
        std::string tg = "startinggate:\n";
        // The gates stand 4 apart in x, from 100 for the first to 128 for the eighth.
        for (int i = 0; i < 8; i++)
            tg.append("[").append(std::to_string(100 + 4 * i)).append(".000000 0.000000 50.000000] 0.000000\n");
        tg += "checkpoints:\n";
        // Five checkpoints, 50 apart in x: 0, 50, 100, 150 and 200.
        for (int i = 0; i < 5; i++)
            tg +=
                "20.000000 [" + std::to_string(50 * i) + ".000000 0.000000 100.000000] [1.000000 0.000000 0.000000]\n";
        tg += "firstlap:\n0 100001 2 \nnormallap:\n3 4 0 \n";
        put("timing_gates", tg);
        put("flaggers",
            "[1 0 2] [3 0 4] 6 0.5 2\n@fx/s0.png @fx/s1.png @fx/s2.png @fx/s3.png @fx/s4.png\n"
            "[10 1 20] 5 1 @fx/l0.png @fx/l1.png @fx/l2.png @fx/l3.png\n"
            "[5 0 5] 2 1 0 1 -1 -1 @fx/c.png @fx/cw.png\n"
            "[6 0 6] 2 1 2 -1 -1 -1 @fx/c.png @fx/cw.png\n"
            "[7 0 7] 2 1 3 4 9 -1 @fx/c.png @fx/cw.png\n");
        put("billboards",
            "[1.000000 0.500000 2.000000] 3.000000 0.750000 @fx/tree.png\n"
            "[4.000000 0.000000 5.000000] 6.000000 1.000000 #ff8000#@fx/bush.png\n");
        put("statues",
            "[10 0 10] 0 @fx/rock.zm @fx/rock.png @fx/rock.shp\n"
            "[20 1 20] 1.5 @fx/fence.zm @fx/fence.png @fx/fence.shp\n"
            "[30 0 30] 0 @fx/rock.zm @fx/rock.png null\n"
            "[40 0 40] 0 @fx/rock.zm null @fx/rock.shp\n");
        put("rock.shp", "1\n0 0 0 2 1 1 1\n");
        put("fence.shp", "1\n0 1 0 1 1 1 1\n");
        // This shape goes into the home folder, not the track's, because the gate statues name it
        // "@startgate.shp" without a track folder.
        tiles_test::write_file(home + "startgate.shp", "1\n0 0 0 3 1 1 1\n");
        put("lighting", "sun_vector [0 1 0]\n");
        // Of the start and lap flagger's pictures only the first of each is made here, though the
        // flaggers file names more; the load is still expected to return 1.
        pictures({"map.png", "tree.png", "bush.png", "s0.png", "l0.png", "c.png", "cw.png"});
    }

    // RIPEMD-160 of the files, concatenated in this order, by the outside tool.
    static std::string outside_digest(const std::vector<std::string>& paths)
    {
        std::string cmd = "cat";
        for (const std::string& p : paths) cmd += " '" + p + "'";
        // With -r the digest comes first on the line, ahead of the file name. Error output is
        // dropped, so a missing openssl shows up only as too little output.
        cmd += " | openssl dgst -ripemd160 -r 2>/dev/null";
        FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return "";
        char out[256] = {};
        // One byte less than the buffer is read, so the zeroed last byte stays a terminator.
        size_t n = fread(out, 1, sizeof out - 1, pipe);
        pclose(pipe);
        std::string text(out, n);
        // A RIPEMD-160 digest is 20 bytes, hence 40 hex digits; anything shorter gives the empty
        // string, which the caller takes as a reason to skip.
        return text.size() >= 40 ? text.substr(0, 40) : "";
    }
    static std::string hex(const uint8_t* d)
    {
        std::string s;
        char b[3];
        for (int i = 0; i < 20; i++) {
            snprintf(b, sizeof b, "%02x", d[i]);
            s += b;
        }
        return s;
    }
    std::vector<std::string> hashed_files() const
    {
        // The order is part of the result, since the digest runs over the joined bytes. Shapes
        // come by first use: the gates' shape, then rock.shp, then fence.shp, and rock.shp stands
        // once although two statues name it.
        return {path("terrain.hf"), path("texturelist"),    path("tilemap"),  path("timing_gates"),
                path("statues"),    home + "startgate.shp", path("rock.shp"), path("fence.shp")};
    }
    std::string loaded_hash()
    {
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot be
        // used in a function that returns a string.
        EXPECT_EQ(load(), 1);
        std::string h = hex(track_hash);
        unload();
        return h;
    }
    void flip_byte(const char* name, size_t at)
    {
        std::string bytes = get(name);
        ASSERT_LT(at, bytes.size());
        // Flipping the lowest bit is its own inverse, so a second call with the same arguments
        // restores the file.
        bytes[at] ^= 1;
        put(name, bytes);
    }
};

TEST_F(TrackLoad, AWholeFolderLoads)
{
    put_track();
    ASSERT_EQ(load(), 1);
    EXPECT_STREQ(track_title, "fx"); // not an installed track: the folder name
    EXPECT_FLOAT_EQ(ter_height_at(current_terrain, 30, 30), 5.0f);

    EXPECT_EQ(start_gates.count, 8);
    EXPECT_EQ(gate_count, 5);
    // The first lap's three gates make two segments, one fewer than its gates, while the normal
    // lap has as many segments as gates.
    EXPECT_EQ(first_lap_gates, 3);
    EXPECT_EQ(first_lap_segments, 2);
    EXPECT_EQ(lap_gates, 3);
    EXPECT_EQ(lap_segments, 3);
    EXPECT_NE(line_store, nullptr);

    // Gate statues first, then the statues file; "null" passes no name.
    ASSERT_EQ(statues.count, 12);
    // Eight gate statues take indices 0 to 7 and the file's four take 8 to 11, so the first one
    // the editor may change is 8.
    EXPECT_EQ(first_editable_statue, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(start_gates.statues[i], i);
        EXPECT_STREQ(track_statue(i)->shape_name, "@startgate.shp");
    }
    EXPECT_FLOAT_EQ(track_statue(8)->position[0], 10.0f);
    EXPECT_NE(track_statue(8)->shape, nullptr);
    EXPECT_STREQ(track_statue(9)->model_name, "@fx/fence.zm");
    EXPECT_FLOAT_EQ(track_statue(9)->heading, 1.5f);
    // The file's y is relative to the ground: 1 in the file plus the ground height of 5 gives 6.
    EXPECT_FLOAT_EQ(track_statue(9)->position[1], 6.0f);
    EXPECT_EQ(track_statue(10)->shape_name, nullptr);
    EXPECT_EQ(track_statue(11)->texture_name, nullptr);
    // The grid holds the statues with shapes, ascending: the rock at (10, 10) is in the corner cell,
    // the shapeless one at (30, 30) nowhere.
    const int32_t* cell = (const int32_t*)statue_grid[0].data;
    std::vector<int32_t> corner(cell, cell + statue_grid[0].count);
    EXPECT_NE(std::find(corner.begin(), corner.end(), 8), corner.end());
    EXPECT_EQ(std::find(corner.begin(), corner.end(), 10), corner.end());
    EXPECT_TRUE(std::is_sorted(corner.begin(), corner.end()));
    EXPECT_FLOAT_EQ(lighting.sun_vector[1], 1.0f);

    // Roost pool 0-1999, start and lap flagger, three course flaggers, then the file's billboards.
    EXPECT_EQ(first_editable_billboard, 2005);
    // 2000 pool billboards, 2 for the start and lap flagger, 3 for the course flaggers and 2 from
    // the file make 2007; the first 2005 are not editable.
    EXPECT_EQ(billboards.count, 2007);
    EXPECT_EQ(billboard_order.count, 2 * 2007);
    EXPECT_EQ(billboard_at(1999)->texture, 0u);
    EXPECT_EQ(start_flagger.billboard, 2000);
    EXPECT_EQ(lap_flagger.billboard, 2001);
    ASSERT_EQ(flaggers.count, 3);
    // Course flaggers follow the start and lap flagger, so flagger 2 owns billboard 2002 + 2 =
    // 2004.
    EXPECT_EQ(flagger_at(2)->billboard, 2004);
    EXPECT_EQ(flagger_at(2)->gates[2], 4);
    EXPECT_EQ(start_flagger.pictures[0], tex("@fx/s0.png"));
    // Tested apart from the next line, where two zero textures would also compare equal.
    EXPECT_NE(billboard_at(2006)->texture, 0u);
    EXPECT_EQ(billboard_at(2006)->texture, tex("@fx/bush.png"));
    EXPECT_NE(map_texture, 0u);
    EXPECT_EQ(map_texture, tex("@fx/map.png"));
}

TEST_F(TrackLoad, WritersReproduceTheFilesAfterALoad)
{
    put_track();
    std::string gates_file = get("timing_gates"), billboards_file = get("billboards");
    ASSERT_EQ(load(), 1);
    // With the old files gone, the comparison below can only see what the writers produced.
    std::filesystem::remove(path("timing_gates"));
    std::filesystem::remove(path("billboards"));
    EXPECT_EQ(track_write_timing_gates(), 1);
    EXPECT_EQ(track_write_billboards(), 1);
    EXPECT_EQ(get("timing_gates"), gates_file);
    EXPECT_EQ(get("billboards"), billboards_file);
}

TEST_F(TrackLoad, TitleOfAnInstalledTrack)
{
    put_track();
    char other[] = "other", fx[] = "fx";
    char* dirs[] = {other, fx};
    const char* titles[] = {"Other Track", "Fixture Valley"};
    // Both globals are saved because they are about to point at arrays local to this test.
    char** saved_dirs = track_dirs;
    choice_option saved = track_option;
    track_dirs = dirs;
    track_option.texts = titles;
    track_option.count = 2;
    ASSERT_EQ(load(), 1);
    // The folder "fx" is entry 1 of track_dirs, so the title is entry 1 of the option's texts.
    EXPECT_STREQ(track_title, "Fixture Valley");
    track_dirs = saved_dirs;
    track_option = saved;
}

TEST_F(TrackLoad, DebugLinesAndFreeLines)
{
    put_track();
    std::string log = logged(2, [&] {
        ASSERT_EQ(load(), 1);
        unload();
    });
    const char* lines[] = {"Loading '@fx'",
                           "bytes texture memory used after hf creation",
                           "Found 5 timing gates, first lap has 3 gates, normal lap has 3",
                           "bytes texture memory used after flagger creation",
                           "bytes texture memory used after billboard creation",
                           "bytes texture memory used after statue creation",
                           "Deallocating track",
                           "Finished deallocating track"};
    // Each search starts where the last line was found, which makes the test check the order too.
    // A missing line leaves the position alone, so the later ones are still looked for.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos) at = found;
    }
    std::string quiet = logged(0, [&] {
        ASSERT_EQ(load(), 1);
        unload();
    });
    EXPECT_EQ(quiet.find("Loading '@fx'"), std::string::npos);
    EXPECT_NE(quiet.find("Deallocating track"), std::string::npos);
}

// What the loader asks of the layers above it, in order, through the import table and its own hooks.
std::vector<std::string> import_calls;

TEST_F(TrackLoad, TheLoaderCallsTheLayersAboveThroughItsSeamsInOrder)
{
    put_track();
    vexa_window* saved_window = window;
    int32_t saved_editor = editor_enabled;
    window = gl_test_window();
    editor_enabled = 1;
    // The lambdas below capture nothing and report through this namespace-level list, so it is
    // emptied before the run.
    import_calls.clear();
    imports.ui_set_projection = [](float, float) { import_calls.push_back("projection"); };
    imports.loading_draw = [](const char* m) { import_calls.push_back(std::string("loading ") + m); };
    track_load_hooks.loaded = [](vexa_window*, terrain* t) {
        import_calls.push_back(t == current_terrain ? "ed_init" : "ed_init of another terrain");
    };
    track_load_hooks.unloading = [] {
        // The editor lets go first: the track is still whole when it is told.
        import_calls.push_back(track_dir ? "ed_shutdown" : "ed_shutdown after the free");
    };
    ASSERT_EQ(load(), 1);
    unload();
    // The hooks are reset only after unload, because the unloading hook has to be in place while
    // the track is freed.
    imports_reset();
    track_load_hooks_reset();
    window = saved_window;
    editor_enabled = saved_editor;
    const std::vector<std::string> want = {"projection", "loading Loading track...", "ed_init", "ed_shutdown"};
    EXPECT_EQ(import_calls, want);
}

// Everything as at start-up.
void expect_no_track()
{
    EXPECT_EQ(track_dir, nullptr);
    EXPECT_EQ(track_title, nullptr);
    EXPECT_EQ(map_texture, 0u);
    EXPECT_EQ(start_gates.count, 0);
    EXPECT_EQ(gate_count, 0);
    EXPECT_EQ(first_lap_gates + lap_gates + first_lap_segments + lap_segments + line_id_count, 0);
    EXPECT_EQ(gates, nullptr);
    EXPECT_EQ(gate_order, nullptr);
    EXPECT_EQ(line_store, nullptr);
    EXPECT_EQ(line_plans, nullptr);
    // The mark for no billboard is -1 because 0 is a real index, owned by the pool's first node.
    for (const roost_particle& p : roost_particles) EXPECT_EQ(p.billboard, -1);
    for (const grow_array* a : {&billboards, &billboard_order, &flaggers}) {
        EXPECT_EQ(a->data, nullptr);
        EXPECT_EQ(a->count, 0);
        EXPECT_EQ(a->capacity, 0);
    }
    EXPECT_EQ(first_editable_billboard, 0);
    EXPECT_EQ(start_flagger.billboard, -1);
    EXPECT_EQ(lap_flagger.billboard, -1);
    EXPECT_EQ(current_terrain->heights, nullptr);
    for (const grow_array* a : {&statues, &lens_flares, &statue_grid[0], &statue_grid[63]}) {
        EXPECT_EQ(a->data, nullptr);
        EXPECT_EQ(a->count, 0);
    }
    EXPECT_EQ(first_editable_statue, 0);
}

TEST_F(TrackLoad, FreeLeavesNothingAndASecondLoadStartsClean)
{
    put_track();
    ASSERT_EQ(load(), 1);
    // The robots' lines own their points; the store frees them.
    line_store[0].points = (line_point*)malloc(3 * sizeof(line_point));
    line_store[0].count = 3;
    unload();
    expect_no_track();

    // The next track has no timing, flaggers or billboards.
    for (const char* name : {"timing_gates", "flaggers", "billboards", "statues"}) std::filesystem::remove(path(name));
    // The four removed files are optional: without them the load still succeeds and the counts
    // start from zero, with nothing carried over from the first track.
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(start_gates.count, 0);
    EXPECT_EQ(gate_count, 0);
    EXPECT_EQ(gates, nullptr);
    EXPECT_EQ(statues.count, 0);
    EXPECT_EQ(first_editable_statue, 0);
    EXPECT_EQ(billboards.count, ROOST_POOL_SIZE);
    EXPECT_EQ(first_editable_billboard, ROOST_POOL_SIZE);
    // The pool's nodes own the first billboards, in node order, hidden until dirt is thrown.
    for (int32_t i = 0; i < ROOST_POOL_SIZE; i++) {
        // ASSERT stops at the first wrong node instead of reporting up to 2000 of them.
        ASSERT_EQ(roost_particles[i].billboard, i);
        ASSERT_EQ(billboard_at(i)->texture, 0u);
    }
    EXPECT_EQ(flaggers.count, 0);
    EXPECT_EQ(start_flagger.billboard, -1);
    EXPECT_EQ(lap_flagger.billboard, -1);
}

TEST_F(TrackLoad, AFailedLoadReleasesWhatItAllocated)
{
    put_track();
    std::filesystem::remove(path("terrain.hf"));
    EXPECT_EQ(load(), 0);
    // The flag is false after the failed load, so nothing has called track_free here; track_load
    // itself must have cleaned up.
    expect_no_track();
    // A good track loads after it.
    put_ground();
    EXPECT_EQ(load(), 1);
}

TEST_F(TrackLoad, HashIsTheOutsideDigestOfTheNamedFilesInOrder)
{
    put_track();
    std::string want = outside_digest(hashed_files());
    if (want.empty()) GTEST_SKIP() << "openssl is not available";
    EXPECT_EQ(loaded_hash(), want);

    // "tileinfo" without "texturelist": tileinfo alone of the two, after the tile map.
    std::filesystem::remove(path("texturelist"));
    put("tileinfo", "tile dirt.png\n");
    std::vector<std::string> files = hashed_files();
    // Taking out entry 1, the texturelist, moves the tile map to index 1, so inserting at 2 puts
    // tileinfo right behind it.
    files.erase(files.begin() + 1);
    files.insert(files.begin() + 2, path("tileinfo"));
    EXPECT_EQ(loaded_hash(), outside_digest(files));
}

TEST_F(TrackLoad, HashFollowsTheGroundTimingAndObstaclesOnly)
{
    put_track();
    put("shadows.pgm", "P5\n257 257\n255\n" + std::string(257 * 257, '\0'));
    put("decals", "");
    // Taken after the two extra files are in place, so that each row differs from it by a single
    // bit.
    std::string base = loaded_hash();
    struct row {
        const char* file;
        size_t at;
        bool changes;
    };
    // The offsets hit readable places. In "statues" byte 2 turns "[10 0 10]" into "[11 0 10]", and
    // in "timing_gates" byte 30 turns the first gate's y from 0.000000 to 0.001000. Each altered
    // folder must still load, as loaded_hash checks that.
    const row rows[] = {
        {"tilemap", 100, true},     {"rock.shp", 0, true},    {"fence.shp", 2, true},  {"timing_gates", 30, true},
        {"statues", 2, true},       {"texturelist", 0, true}, {"terrain.hf", 4, true}, {"lighting", 3, false},
        {"billboards", 3, false},   {"flaggers", 3, false},   {"map.png", 0, false},   {"shadingx2.ppm", 20, false},
        {"shadows.pgm", 20, false},
    };
    for (const row& r : rows) {
        flip_byte(r.file, r.at);
        std::string h = loaded_hash();
        if (r.changes)
            EXPECT_NE(h, base) << r.file;
        else
            EXPECT_EQ(h, base) << r.file;
        // Undoes the flip, so the next row starts from the base folder; the check after the loop
        // proves that all were undone.
        flip_byte(r.file, r.at);
    }
    EXPECT_EQ(loaded_hash(), base);
}

TEST_F(TrackLoad, ShapesAreHashedOnceInOrderOfFirstUse)
{
    put("a.shp", "aaaa");
    put("b.shp", "bbbb");
    tiles_test::write_file(home + "startgate.shp", "gate");
    std::vector<const char*> names;
    for (int i = 0; i < 10; i++) names.push_back("@startgate.shp");
    // For i = 0, 1, 2 this gives b.shp, a.shp and no name, so b.shp is used first although a.shp
    // comes first by name.
    for (int i = 0; i < 100; i++) names.push_back(i % 3 == 1 ? "@fx/a.shp" : i % 3 == 2 ? nullptr : "@fx/b.shp");
    names.push_back("@fx/missing.shp");
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    track_hash_shapes(&ctx, names.data(), (int32_t)names.size());
    rmd160_final(&ctx);
    rmd160_ctx want;
    rmd160_init(&want);
    // Twelve bytes: each of the three shapes once, four bytes apiece. The null names and the
    // missing file add nothing.
    rmd160_update(&want, "gatebbbbaaaa", 12);
    rmd160_final(&want);
    EXPECT_EQ(hex(ctx.digest), hex(want.digest));
}

} // namespace
