/*
 * Checks the model cache from lookup to purge, using small model files written into scratch data
 * folders. Each file carries a number in its first vertex, so a test can tell which file a model
 * or one of its coarser levels was read from. The usual path is to write files, rescan the
 * folders, set model_generation, call mdl_get and then look at the chain, the stamps or the count.
 * Lookups stamp a model with the current generation, and mdl_purge_unused later frees by that
 * stamp. The cache, the generation and the console ring are globals, so the fixture empties the
 * cache and resets the generation before each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "common/globals.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/vfs.h"
#include "test_scratch.h"

namespace {

// A model whose first vertex x tells which file it came from.
std::string tagged_model(int tag)
{
    // Three vertices and one triangle; each vertex line starts with its position, so the tag
    // becomes positions[0]. Small whole numbers are exact as floats and can be compared with ==.
    char text[256];
    snprintf(text, sizeof text, "3 1\n%d 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", tag);
    return text;
}

float tag_of(const model* m) { return m->positions[0]; }

// next_line is the slot to be filled next, so the latest line is one before it. Adding
// CONSOLE_LINES first keeps the index from going negative when next_line is 0.
const char* last_console_line() { return con_ring.lines[(con_ring.next_line + CONSOLE_LINES - 1) % CONSOLE_LINES]; }

void make_parents(const std::string& path)
{
    // Starts at 1 to pass over the leading slash and makes each folder from the top down. Results
    // are ignored because most of the folders exist already, and the part after the last slash is
    // the file itself.
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

void write_file(const std::string& path, const std::string& text) { ASSERT_TRUE(test_write_file(path, text)) << path; }

void write_gzip(const std::string& path, const std::string& text)
{
    make_parents(path);
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    gzwrite(f, text.data(), unsigned(text.size()));
    gzclose(f);
}

// Each test gets fresh data folders (home and SKARVEL_HOME) and an empty cache.
class MdlCache : public testing::Test {
protected:
    std::string data;
    void SetUp() override
    {
        std::string root = test_scratch_dir("mdl_cache_");
        data = root + "/data";
        mkdir(data.c_str(), 0755);
        // The home folders are moved into the scratch folder too, so files of the user running the
        // tests cannot be found in place of the test's own.
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
        setenv("SKARVEL_HOME", data.c_str(), 1);
        model_generation = 0;
        empty_cache();
    }
    void TearDown() override { mdl_free_all(); }
    static void empty_cache() { mdl_free_all(); }
    // Called after new file names are written and before they are looked up.
    void rescan() { vfs_reset_for_tests(); }
    std::string at(const char* relative) { return data + "/" + relative; }
};

std::vector<float> factors(const model* m)
{
    std::vector<float> out;
    // Starts at the first coarser level, so a model without levels gives an empty list and the
    // base's own factor of 0 is left out.
    for (const model* l = m->coarser; l; l = l->coarser) out.push_back(l->detail_factor);
    return out;
}

TEST_F(MdlCache, FindsLodSiblingsIncludingGzipAndIgnoresOthers)
{
    write_file(at("bikes/frame.zm"), tagged_model(0));
    write_file(at("bikes/frame_lod1.zm"), tagged_model(1));
    write_gzip(at("bikes/frame_lod2.zm.gz"), tagged_model(2));
    // The two files tagged 9 must not join the chain: one has no number after "_lod", the other
    // belongs to a different base name. Level n gets factor 2^n, so levels 1 and 2 give 2 and 4.
    write_file(at("bikes/frame_lodx.zm"), tagged_model(9));
    write_file(at("bikes/framex_lod1.zm"), tagged_model(9));
    rescan();
    model_generation = 5;
    model* m = mdl_get("@bikes/frame.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(tag_of(m), 0);
    EXPECT_FLOAT_EQ(m->detail_factor, 0);
    EXPECT_EQ(factors(m), (std::vector<float>{2, 4}));
    EXPECT_EQ(tag_of(m->coarser), 1);
    EXPECT_EQ(tag_of(m->coarser->coarser), 2);
    EXPECT_EQ(m->gen, 5);
}

TEST_F(MdlCache, LevelsAreChainedByAscendingFactor)
{
    // Written out of order, so the chain can come out ascending only if the levels are sorted by
    // factor.
    write_file(at("rock.zm"), tagged_model(0));
    write_file(at("rock_lod3.zm"), tagged_model(3));
    write_file(at("rock_lod1.zm"), tagged_model(1));
    write_file(at("rock_lod2.zm"), tagged_model(2));
    write_file(at("rock_lod2.5.zm"), tagged_model(25));
    rescan();
    model* m = mdl_get("@rock.zm");
    ASSERT_NE(m, nullptr);
    std::vector<float> f = factors(m);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_FLOAT_EQ(f[0], 2);
    EXPECT_FLOAT_EQ(f[1], 4);
    EXPECT_FLOAT_EQ(f[2], 5.656854f); // "_lod" numbers are read as decimals: 2^2.5
    EXPECT_FLOAT_EQ(f[3], 8);
}

TEST_F(MdlCache, RealPathsAndUnreadableLevelsGetNoLevels)
{
    write_file(at("gate.zm"), tagged_model(0));
    write_file(at("gate_lod1.zm"), tagged_model(1));
    write_file(at("post.zm"), tagged_model(0));
    write_file(at("post_lod1.zm"), "ZM9\n");
    rescan();
    // Given as a real path, the model gets no levels even though gate_lod1.zm lies beside it; only
    // names starting with @ are searched for them.
    model* real = mdl_get(at("gate.zm").c_str());
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->coarser, nullptr);
    // A level that cannot be read is left out and the base model still loads.
    model* post = mdl_get("@post.zm");
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->coarser, nullptr);
}

TEST_F(MdlCache, CaseMismatchWarnsAndReturnsTheCachedModel)
{
    write_file(at("Statue.zm"), tagged_model(4));
    rescan();
    model* m = mdl_get("@Statue.zm");
    ASSERT_NE(m, nullptr);
    // Same pointer and a count of 1: the names are matched without regard to case, so the file is
    // not loaded twice.
    EXPECT_EQ(mdl_get("@STATUE.zm"), m);
    EXPECT_STREQ(last_console_line(), "Warning: case mismatch on '@STATUE.zm'");
    EXPECT_EQ(mdl_cache_count(), 1);
}

TEST_F(MdlCache, MissingFileIsNotCachedAndIsTriedAgain)
{
    rescan();
    EXPECT_EQ(mdl_get("@late.zm"), nullptr);
    // A failed lookup leaves no entry behind; otherwise the second call would go on returning
    // nullptr after the file has appeared.
    EXPECT_EQ(mdl_cache_count(), 0);
    write_file(at("late.zm"), tagged_model(7));
    rescan();
    model* m = mdl_get("@late.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(tag_of(m), 7);
}

TEST_F(MdlCache, EveryLookupRestampsEvenGenerationZero)
{
    write_file(at("a.zm"), tagged_model(1));
    write_file(at("b.zm"), tagged_model(2));
    write_file(at("c.zm"), tagged_model(3));
    rescan();
    // Before the first track: all three at generation 0.
    model* a = mdl_get("@a.zm");
    ASSERT_NE(mdl_get("@b.zm"), nullptr);
    ASSERT_NE(mdl_get("@c.zm"), nullptr);
    // First track load uses a and b.
    model_generation = 1;
    EXPECT_EQ(mdl_get("@a.zm"), a);
    EXPECT_EQ(a->gen, 1);
    mdl_get("@b.zm");
    mdl_purge_unused();
    EXPECT_EQ(mdl_cache_count(), 3); // c keeps generation 0, a and b are current
    // Second track uses only b: a goes, c (never asked again) stays.
    model_generation = 2;
    mdl_get("@b.zm");
    // Purging frees a model whose stamp is neither 0 nor the current generation. Here a has 1 and
    // goes, b has 2 and stays, and c still has 0 from before the first track. The pointer a must
    // not be used from here on.
    mdl_purge_unused();
    EXPECT_EQ(mdl_cache_count(), 2);
    // Asking for a again reads the file again.
    write_file(at("a.zm"), tagged_model(11));
    model* again = mdl_get("@a.zm");
    ASSERT_NE(again, nullptr);
    // The file was rewritten with 11, so this value proves a fresh read and not a leftover of the
    // freed model.
    EXPECT_EQ(tag_of(again), 11);
    EXPECT_EQ(mdl_cache_count(), 3);
}

TEST_F(MdlCache, PurgeFreesLevelsAndKeepsTheOrderOfTheRest)
{
    write_file(at("x.zm"), tagged_model(1));
    write_file(at("x_lod1.zm"), tagged_model(2));
    write_file(at("y.zm"), tagged_model(3));
    write_file(at("z.zm"), tagged_model(4));
    rescan();
    model_generation = 1;
    mdl_get("@x.zm");
    mdl_get("@y.zm");
    mdl_get("@z.zm");
    model_generation = 2;
    // x and z are stamped 2 while y keeps 1, which puts the one entry to be freed between two that
    // stay.
    model* x = mdl_get("@x.zm");
    model* z = mdl_get("@z.zm");
    // Purging names the models it frees only while debug_level is set, so it is raised just for
    // this call.
    debug_level = 1;
    mdl_purge_unused(); // y goes; LeakSanitizer checks that x's level is freed with x later
    debug_level = 0;
    EXPECT_STREQ(last_console_line(), "deleting model @y.zm");
    EXPECT_EQ(mdl_cache_count(), 2);
    // The same pointers prove that closing the gap left by y kept both entries and did not reload
    // them.
    EXPECT_EQ(mdl_get("@x.zm"), x);
    EXPECT_EQ(mdl_get("@z.zm"), z);
    model_generation = 3; // a track load that uses neither
    mdl_purge_unused();
    EXPECT_EQ(mdl_cache_count(), 0);
}

} // namespace
