// The generated data set: the same bytes on every run, recognised by the game's data check, and
// readable through the game's own readers.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/font.h"
#include "services/img.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "test_scratch.h"

namespace fs = std::filesystem;
extern char** environ;

static std::string slurp(const fs::path& p) { return test_read_file(p.string()); }

static int run_generator(const std::string& out, const std::string& digest_source)
{
    std::string exe = std::string(SKARVEL_BINARY_DIR) + "/tools/datagen/skarvel_datagen";
    const char* argv[] = {exe.c_str(), out.c_str(), digest_source.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Datagen : testing::Test {
    std::string root;
    void SetUp() override
    {
        root = testing::TempDir() + "datagen_" + std::to_string(getpid()) + "/";
        fs::remove_all(root);
        fs::create_directories(root + "home");
        // Only the generated folder is searched: never the real home.
        setenv("XDG_DATA_HOME", (root + "home").c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
    }
    void TearDown() override
    {
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
        fs::remove_all(root);
    }
};

TEST_F(Datagen, TwoRunsGiveIdenticalFiles)
{
    ASSERT_EQ(run_generator(root + "a", root + "a.cpp"), 0);
    ASSERT_EQ(run_generator(root + "b", root + "b.cpp"), 0);
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root + "a")) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), root + "a");
        EXPECT_EQ(slurp(e.path()), slurp(root + "b/" + rel.string())) << rel;
        // The build's own copy was made by the same code.
        EXPECT_EQ(slurp(e.path()), slurp(std::string(SKARVEL_DATA_DIR) + "/" + rel.string())) << rel;
        files++;
    }
    EXPECT_GT(files, 5);
    EXPECT_EQ(slurp(root + "a.cpp"), slurp(root + "b.cpp"));
}

TEST_F(Datagen, DataCheckFindsTheGeneratedDataAndNothingElse)
{
    EXPECT_EQ(vfs_check_data(vfs_data_digest), 1);

    std::string copy = root + "copy/";
    fs::create_directories(copy);
    std::string kaf = slurp(std::string(SKARVEL_DATA_DIR) + "/zzzz.kaf");
    ASSERT_GT(kaf.size(), 1048576u);
    kaf[kaf.size() / 3] ^= 1; // one byte inside the first mebibyte
    std::ofstream(copy + "zzzz.kaf", std::ios::binary) << kaf;
    setenv("SKARVEL_HOME", copy.c_str(), 1);
    vfs_reset_for_tests();
    EXPECT_EQ(vfs_check_data(vfs_data_digest), 0);

    fs::remove(copy + "zzzz.kaf");
    vfs_reset_for_tests();
    EXPECT_EQ(vfs_check_data(vfs_data_digest), 0);
}

TEST_F(Datagen, PicturesLoadThroughTheGameReaders)
{
    struct {
        const char* name;
        int32_t width, height;
    } pngs[] = {
        {"@font.png", 1024, 256}, {"@numbers.png", 1024, 128}, {"@numbers-condensed.png", 512, 128},
        {"@tach.png", 256, 256},  {"@shifter.png", 256, 256},  {"@pitboard.png", 256, 256},
    };
    for (const auto& p : pngs) {
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        ASSERT_EQ(img_load_rgba(p.name, &pixels, &w, &h), 1) << p.name;
        EXPECT_EQ(w, p.width) << p.name;
        EXPECT_EQ(h, p.height) << p.name;
        free(pixels);
    }
    // The title and the sky box live inside zzzz.kaf.
    for (const char* name :
         {"@title.ppm", "@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"}) {
        vf_stream* s = vf_open(name, "rb");
        ASSERT_TRUE(s) << name;
        char magic[16] = {};
        ASSERT_EQ(vf_scanf(s, "%15s", magic), 1) << name;
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        EXPECT_EQ(img_read_ppm(magic, s, &pixels, &w, &h), 1) << name;
        EXPECT_EQ(w, h) << name;
        EXPECT_GE(w, 256) << name;
        free(pixels);
        vf_close(s);
    }
}

// The sheets are cut by the game's own glyph-sheet rules into one cell per character.
TEST_F(Datagen, FontSheetsCutIntoTheirCharacters)
{
    static char printable[95];
    for (int i = 0; i < 94; i++) printable[i] = (char)('!' + i);
    struct {
        const char* name;
        const char* set;
    } sheets[] = {
        {"@font.png", printable},
        {"@numbers.png", "0123456789"},
        {"@numbers-condensed.png", "0123456789"},
    };
    for (const auto& sheet : sheets) {
        font f = {};
        font_load(&f, sheet.name, sheet.set);
        ASSERT_TRUE(f.pixels) << sheet.name;
        float previous_bottom = 0;
        for (const char* c = sheet.set; *c; c++) {
            const float* g = f.glyphs[(unsigned char)*c];
            float adv = f.advances[(unsigned char)*c];
            EXPECT_LT(g[0], g[2]) << sheet.name << " '" << *c << "'";
            EXPECT_LT(g[1], g[3]) << sheet.name << " '" << *c << "'";
            // Each cell is one glyph wide: no cell runs on across the unused rest of a row.
            EXPECT_GT(adv, 0.1f) << sheet.name << " '" << *c << "'";
            EXPECT_LT(adv, 1.2f) << sheet.name << " '" << *c << "'";
            previous_bottom = std::max(previous_bottom, g[3]);
        }
        EXPECT_LE(previous_bottom, 1.0f);
        font_clear(&f);
    }
    // A wide letter is wider than a narrow one, and the space takes the hyphen's advance.
    font f = {};
    font_load(&f, "@font.png", printable);
    EXPECT_GT(f.advances['W'], f.advances['i'] * 2);
    EXPECT_EQ(f.advances[' '], f.advances['-']);
    font_clear(&f);
}

// Number plates of 128 x 128: two digits fit in the normal digits, three switch to the condensed ones.
TEST_F(Datagen, NumberPlateDigitsFitThePlate)
{
    font_load(&numbers_font, "@numbers.png", "0123456789");
    font_load(&numbers_condensed_font, "@numbers-condensed.png", "0123456789");
    auto width_in = [](const font& f, const char* text) {
        int32_t w = 0;
        for (const char* c = text; *c; c++) {
            const float* g = f.glyphs[(unsigned char)*c];
            w += (int32_t)(g[2] * f.width) - (int32_t)(g[0] * f.width);
        }
        return w;
    };
    EXPECT_LE(width_in(numbers_font, "88"), 144);
    EXPECT_GT(width_in(numbers_font, "188"), 144);
    EXPECT_LE(width_in(numbers_condensed_font, "888"), 128);
    font_clear(&numbers_font);
    font_clear(&numbers_condensed_font);
}
