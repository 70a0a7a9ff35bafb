// Engine voice set-up: the pipe taps, ".braap" lines and search order, "SOUNDTABLE" files and samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/engine_sound.h"
#include "common/globals.h"
#include "services/env_save.h"
#include "services/vfs_fixture.h"
#include "test_scratch.h"

namespace {

// A bike record of the class only: the set-up reads nothing else of a bike without a texture.
bike bike_of_class(const char* engine_class)
{
    bike b{};
    b.model.engine_class = engine_class;
    return b;
}

// Packs samples as 16-bit little-endian, low byte first, the layout the sample files use: -32768
// is 0x8000 and becomes the bytes 00 80. The cast to uint16_t comes before the shift, so a
// negative sample gives its plain high byte.
std::string raw(const std::vector<int16_t>& samples)
{
    std::string out;
    for (int16_t s : samples) out += char(uint16_t(s) & 0xFF), out += char(uint16_t(s) >> 8);
    return out;
}

// A tap reads an echo that has run the pipe there and back at 1140.63 ft/s. For 4 ft that is 8 /
// 1140.63 * 44100 = 309.3, cut to 309 samples. The delay is kept as a forward offset, ENGINE_RING
// - 309, which modulo the ring is 309 samples back.
int32_t expected_delay(double length) { return ENGINE_RING - int32_t(2 * length / 1140.63 * 44100); }

// Fixture for tests that put their own engine files in the data root and read back what the loader
// logged. Tables stay in a global list once loaded, so each test frees them at its end.
class EngineFiles : public VfsRoot {
protected:
    // Console line at which the current check starts; console() returns what was logged from here
    // on.
    int32_t mark = 0;
    void SetUp() override
    {
        VfsRoot::SetUp();
        // With no audio device the set-up fills the voice but makes no sound, so voice.sound stays
        // null.
        audio_device = 0;
        mark = con_ring.next_line;
    }
    void TearDown() override
    {
        engine_tables_free();
        VfsRoot::TearDown();
    }
    // Writes a file that the engine code then opens under the same name with an '@' in front. The
    // reset comes after the write, so the next lookup starts afresh with the file in place.
    void data(const std::string& name, const std::string& bytes)
    {
        write_file(second + name, bytes);
        vfs_reset_for_tests();
    }
    // Walks the console ring from mark up to the next free line, wrapping at CONSOLE_LINES. Equal
    // indices mean nothing was logged, so fewer than CONSOLE_LINES lines may be written between
    // setting mark and calling this.
    std::vector<std::string> console()
    {
        std::vector<std::string> lines;
        for (int32_t i = mark; i != con_ring.next_line; i = (i + 1) % CONSOLE_LINES) lines.push_back(con_ring.lines[i]);
        return lines;
    }
};

} // namespace

TEST(EnginePipe, LineFormsSetTheirTaps)
{
    engine_params p;
    engine_params_builtin(&p, "250f");
    engine_braap_line(&p, "pipe 4");
    const float A = ENGINE_PIPE_A;
    // With only a length given, the total gain of -0.85 is shared by all 16 taps. They spread from
    // 4 ft down to 4 - A, the gaps widening with k: at k = 15 the offset is (15 + 225 / 225) * A /
    // 16 = A.
    for (int32_t k = 0; k < 16; k++) {
        const double length = 4 - (k + k * k / 225.0) * A / 16;
        // The length is narrowed to float before the delay is worked out, because the delay is
        // truncated and a tiny difference could move it by one sample.
        EXPECT_EQ(p.pipe_delay[k], expected_delay(float(length))) << k;
        EXPECT_FLOAT_EQ(p.pipe_gain[k], -0.85f / 16) << k;
    }
    engine_params before = p;
    engine_braap_line(&p, "pipe 4 1 -0.5 3 2   # to is raised to from");
    // The taps 3 to 2 become 3 to 3, so tap 3 alone takes the whole gain of -0.5 and sits at the
    // first length, 4. The second value has no effect on a single tap, and the other 15 keep what
    // the line before gave them.
    for (int32_t k = 0; k < 16; k++) {
        EXPECT_EQ(p.pipe_delay[k], k == 3 ? expected_delay(4) : before.pipe_delay[k]) << k;
        EXPECT_FLOAT_EQ(p.pipe_gain[k], k == 3 ? -0.5f : before.pipe_gain[k]) << k;
    }
    // Without a number the line is no pipe line at all.
    before = p;
    engine_braap_line(&p, "pipe");
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
}

TEST(EnginePipe, DelaysStayInsideTheRing)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Delays are held between 1 and ENGINE_RING - 1. 423 ft is 32708 samples back, which still
    // fits; 500 ft would be 38662, more than the ring holds, so it stops at 32767 back. Zero,
    // negative and NaN lengths fall to one sample back.
    const struct {
        float length;
        int32_t delay;
    } cases[] = {
        {423.0f, expected_delay(423.0)}, // about the longest pipe that fits
        {500.0f, 1},
        {1e30f, 1},
        {inf, 1}, // 32767 samples back: offset 1
        {0.0f, ENGINE_RING - 1},
        {-3.0f, ENGINE_RING - 1}, // at least one sample back
        {std::nanf(""), ENGINE_RING - 1},
        {-inf, ENGINE_RING - 1},
    };
    for (const auto& c : cases) {
        engine_params p;
        engine_params_builtin(&p, "125");
        engine_pipe_set(&p, c.length, 0, -0.5f, 0, 0);
        EXPECT_EQ(p.pipe_delay[0], c.delay) << c.length;
        // An untouched built-in record shows what tap 1 held before the call, which set tap 0
        // only.
        engine_params fresh;
        engine_params_builtin(&fresh, "125");
        EXPECT_EQ(p.pipe_delay[1], fresh.pipe_delay[1]) << "other taps keep their values";
    }
}

TEST(EngineBraap, BiasAndScaleLines)
{
    const struct {
        const char* line;
        int32_t count;
        float first, last;
    } cases[] = {
        {"bias 10 20 x 30", 2, 10, 20}, // reading stops at the first text that is no number
        {"   bias -5.5 7", 2, -5.5f, 7},
        {"bias", 0, 0, 0},
        {"bias 1 2 3 # 4 5", 3, 1, 3},
    };
    for (const auto& c : cases) {
        engine_params p;
        engine_params_builtin(&p, "250f");
        engine_braap_line(&p, c.line);
        ASSERT_EQ(p.bias_count, c.count) << c.line;
        // An empty list has no last entry: the index count - 1 would be -1.
        if (c.count) {
            EXPECT_FLOAT_EQ(p.bias[0], c.first) << c.line;
            EXPECT_FLOAT_EQ(p.bias[c.count - 1], c.last) << c.line;
        }
    }
    engine_params p;
    engine_params_builtin(&p, "250f");
    engine_braap_line(&p, "bias10"); // no blank after the word: ignored
    engine_braap_line(&p, "biased 1 2");
    // The built-in block has one bias entry, so a count of 1 shows that neither line was taken as
    // a bias line.
    EXPECT_EQ(p.bias_count, 1);
    std::string many = "scale";
    // 120 numbers go in and 100 are kept; the rest of the line is dropped.
    for (int i = 0; i < 120; i++) many += " 1.5";
    engine_braap_line(&p, many.c_str());
    EXPECT_EQ(p.scale_count, 100);
    engine_braap_line(&p, "minrpm 1500");
    engine_braap_line(&p, "lowtorque -1");
    engine_braap_line(&p, "hightorque 4");
    EXPECT_EQ(p.min_rpm, 1500);
    EXPECT_EQ(p.low_torque, -1);
    EXPECT_EQ(p.high_torque, 4);
}

// The skin name loses its extension, then one '-' part at a time from the end of its last path
// part, so the most specific file is tried first. The class default follows. Names given without
// '@' get one.
TEST(EngineBraap, SearchOrder)
{
    const struct {
        const char* skin;
        const char* engine_class;
        std::vector<std::string> names;
    } cases[] = {
        {"skins/tern250-red-2009.png",
         "250f",
         {"@skins/tern250-red-2009.braap", "@skins/tern250-red.braap", "@skins/tern250.braap", "@default250f.braap"}},
        {"@kite125.png", "125", {"@kite125.braap", "@default125.braap"}},
        {"@my-skins/plain.png", "50", {"@my-skins/plain.braap", "@default50.braap"}}, // '-' of a folder stays
        {"@skins.v2/plain", "50", {"@default50.braap"}},                              // no '.' in the last part
        {nullptr, "250f", {"@default250f.braap"}},
        {"@x-y.png", "4t", {"@x-y.braap", "@x.braap"}}, // a class without a default
        // Outside names never reach a path: only the default is tried.
        {"/etc/tern250-red.png", "250f", {"@default250f.braap"}},
        {"@../../home/x-y.png", "250f", {"@default250f.braap"}},
        {"skins/../../x-y.png", "125", {"@default125.braap"}},
        // More cuts than room: the default still comes last.
        {"@a-b-c-d-e.png", "50", {"@a-b-c-d-e.braap", "@a-b-c-d.braap", "@a-b-c.braap", "@default50.braap"}},
    };
    for (const auto& c : cases) {
        char names[4][1024];
        // The 4 is the number of rows in names. The last row is held for the class default, so
        // five possible cuts of "a-b-c-d-e" yield only the three longest.
        const int32_t n = engine_braap_names(c.skin, c.engine_class, names, 4);
        std::vector<std::string> got(names, names + n);
        EXPECT_EQ(got, c.names) << (c.skin ? c.skin : "(none)");
    }
}

TEST_F(EngineFiles, SetupReadsTheFirstFileFoundThenFillsDefaults)
{
    // This is the third name tried for the skin below; the first two have no file. The search
    // stops here, so the 999 of the class default is not mixed in.
    data("skins/tern250.braap", "minrpm 1234\nbias10\npipe 3 0.5 -0.25 0 0\n");
    data("default250f.braap", "minrpm 999\n");
    bike b = bike_of_class("250f");
    // Static storage keeps the voice, with its whole sample ring, off the stack.
    static engine_voice voice;
    engine_voice_setup(&voice, &b, "skins/tern250-red-2009.png");
    EXPECT_EQ(voice.params.min_rpm, 1234);
    // The line "bias10" is not a bias line and the file has no scale line, so each list ends up
    // with a single default entry.
    EXPECT_EQ(voice.params.bias_count, 1);
    EXPECT_EQ(voice.params.bias[0], 0);
    EXPECT_EQ(voice.params.scale_count, 1);
    EXPECT_EQ(voice.params.scale[0], 1);
    EXPECT_EQ(voice.params.pipe_gain[0], -0.25f);
    for (int32_t k = 1; k < 16; k++) EXPECT_EQ(voice.params.pipe_gain[k], 0) << "a file clears the pipe first";
    EXPECT_EQ(voice.sound, nullptr);
    // A quarter of a second at 44100 samples per second.
    EXPECT_EQ(voice.write_pos, 11025);
    EXPECT_EQ(voice.last_rpm, 1000);
    EXPECT_STREQ(voice.params.table->name, "default_four_stroke");
    EXPECT_EQ(voice.osc[0].samples, voice.params.table->cells[0].samples);

    // The same voice is set up again. Neither "@other-skin.braap" nor "@other.braap" exists, so
    // the search reaches the class default, and nothing of the first file's 1234 remains.
    engine_voice_setup(&voice, &b, "@other-skin.png");
    EXPECT_EQ(voice.params.min_rpm, 999) << "the class default";
}

TEST_F(EngineFiles, AnAbsoluteSkinNeverOpensItsFile)
{
    const std::string outside = root + "/outside/";
    write_file(outside + "evil-skin.braap", "minrpm 4321\n");
    bike b = bike_of_class("125");
    static engine_voice voice;
    engine_voice_setup(&voice, &b, (outside + "evil-skin.png").c_str());
    // The file outside exists and says 4321, so the built-in 1000 shows that it was not read.
    EXPECT_EQ(voice.params.min_rpm, 1000);
    EXPECT_EQ(voice.params.firings_per_rev, 1);
}

TEST_F(EngineFiles, SoundTableCellsRemapsAndSamples)
{
    data("a.raw", raw({0, -32768, 32767}) + "\x01"); // a trailing odd byte is ignored
    data("b.raw", raw({16384}));
    // After the row and column counts come the row keys, the column keys and then the cells, row
    // by row. A cell is its remap numbers closed by -1, a period and a sample file. Cell (r, c) is
    // stored at r * columns + c, so cells[2] is row 1, column 0.
    data("t1.soundtable",
         "SOUNDTABLE 2 2\n2000 8000\n0 1\n"
         "-1 1 @a.raw\n"
         "7 9 -1 4 @b.raw\n"
         "-1 2.9 @a.raw\n"
         "0 -1 1 @b.raw\n");
    // The same format on one line: any white space separates the fields.
    data("t2.soundtable", "SOUNDTABLE 1 1 0 0 -1 1 @a.raw");
    sound_table* t = engine_table_get("@t1.soundtable");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows, 2);
    ASSERT_EQ(t->columns, 2);
    const sound_cell* c = t->cells;
    EXPECT_EQ(c[0].sample_count, 3);
    // Samples are divided by 32768, so the lowest is exactly -1 and the highest falls just short
    // of 1.
    EXPECT_FLOAT_EQ(c[0].samples[1], -1.0f);
    EXPECT_FLOAT_EQ(c[0].samples[2], 32767 / 32768.0f);
    EXPECT_EQ(c[0].remap, nullptr);
    EXPECT_EQ(c[1].period, 4);
    ASSERT_EQ(c[1].remap_count, 2);
    EXPECT_EQ(c[1].remap[0], 3); // 7 mod 4
    EXPECT_EQ(c[1].remap[1], 1);
    // The period 2.9 is cut to a whole number, not rounded.
    EXPECT_EQ(c[2].period, 2);
    EXPECT_EQ(c[1].row_key, 2000);
    EXPECT_EQ(c[3].row_key, 8000);
    EXPECT_EQ(c[2].column_key, 0);
    EXPECT_EQ(c[3].column_key, 1);
    EXPECT_EQ(c[2].samples, c[0].samples) << "a sample file is read once";

    EXPECT_EQ(engine_table_get("@t1.soundtable"), t) << "a loaded table is shared";
    sound_table* t2 = engine_table_get("@t2.soundtable");
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->cells[0].samples, c[0].samples);
    // New tables go to the head of the list.
    EXPECT_EQ(sound_tables, t2);
    EXPECT_EQ(sound_tables->next, t);
}

TEST_F(EngineFiles, BrokenSoundTablesAreRefused)
{
    data("s.raw", raw({100, 200}));
    // One byte holds no whole sample, so this file counts as unreadable.
    data("empty.raw", "\x01");
    // The counts are checked without 32-bit wrap-around: 65536 * 65537 would wrap to 65536, which
    // is within the cell limit.
    const struct {
        const char* text;
        const char* cell_line; // expected before the table's line, or null
    } cases[] = {
        {"SOUNDTABLE 0 2\n1\n0 1\n", nullptr},
        {"SOUNDTABLE 2 -1\n1 2\n", nullptr},
        {"SOUNDTABLE 300 300\n", nullptr},     // 90000 cells: more than 65536
        {"SOUNDTABLE 65536 65537\n", nullptr}, // the product overflowed 32 bits
        {"SOUNDTABLE 1\n", nullptr},
        {"SOUNDTABLE 1 1\n0\n0\n-1 0 @s.raw\n", nullptr},     // period 0
        {"SOUNDTABLE 1 1\n0\n0\n3 -1 0.5 @s.raw\n", nullptr}, // period below 1
        {"SOUNDTABLE 1 1\n0\n0\n-1 -2 @s.raw\n", nullptr},
        {"SOUNDTABLE 1 2\n0\n0 x\n", nullptr}, // a key that does not read
        {"SOUNDTABLE 1 2\n0\n0 1\n-1 1 @s.raw\n4 word -1 1 @s.raw\n", "(0, 1) Bad remap entry"},
        {"SOUNDTABLE 1 1\n0\n0\n-1 1 @missing.raw\n", "(0, 0) Error reading '@missing.raw'"},
        {"SOUNDTABLE 1 1\n0\n0\n-1 1 @empty.raw\n", "(0, 0) Error reading '@empty.raw'"},
        {"SOUNDTABLE 1 1\n0\n0\n-1 1\n", "(0, 0) Error reading ''"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets a name of its own, since tables are looked up by name. substr(1) below
        // drops the '@' for the file on disk.
        const std::string name = "@bad" + std::to_string(i++) + ".soundtable";
        data(name.substr(1), c.text);
        // Set anew for each case, so the comparison sees this case's lines only. It covers the
        // whole list, so an extra or misplaced line fails too.
        mark = con_ring.next_line;
        EXPECT_EQ(engine_table_get(name.c_str()), nullptr) << c.text;
        std::vector<std::string> want;
        if (c.cell_line) want.push_back(c.cell_line);
        want.push_back("Error reading '" + name + "'");
        EXPECT_EQ(console(), want) << c.text;
    }
    // A refused table leaves nothing behind in the shared list.
    EXPECT_EQ(sound_tables, nullptr);
}

TEST_F(EngineFiles, ABrokenTableKeepsTheVoicesTable)
{
    data("s.raw", raw({100, 200}));
    data("good.soundtable", "SOUNDTABLE 1 1 0 0 -1 1 @s.raw");
    data("bad.soundtable", "SOUNDTABLE 1 1 0 0 -1 0 @s.raw");
    // The lines are applied in order: the first loads, the next two fail and leave its table in
    // place. The blanks around the second name are not part of it, as the logged message shows.
    data("default125.braap", "soundtable @good.soundtable\nsoundtable   @bad.soundtable  \nsoundtable @nothing\n");
    bike b = bike_of_class("125");
    static engine_voice voice;
    engine_voice_setup(&voice, &b, nullptr);
    ASSERT_NE(voice.params.table, nullptr);
    EXPECT_STREQ(voice.params.table->name, "@good.soundtable");
    EXPECT_EQ(console(), (std::vector<std::string>{"Error reading '@bad.soundtable'", "Error reading '@nothing'"}));
}

// The generated game data: each class finds its default file, the works skin its sound table, and
// nothing logs an error.
TEST(EngineGameData, DefaultsAndTheWorksTableLoad)
{
    env_save saved;
    saved.save({"XDG_DATA_HOME", "SKARVEL_HOME", "HOME"});
    const std::string scratch = test_scratch_dir("engine_data_");
    setenv("XDG_DATA_HOME", (scratch + "/xdg").c_str(), 1);
    setenv("HOME", (scratch + "/home").c_str(), 1);
    setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
    // Done after the variables are set, so that lookups start again from the new directories.
    vfs_reset_for_tests();
    audio_device = 0;
    const int32_t mark = con_ring.next_line;
    static engine_voice voice;
    const struct {
        const char* engine_class;
        const char* skin;
        float min_rpm;
        const char* table;
    } cases[] = {
        {"250f", "@kite250f.png", 1100, "default_four_stroke"},
        {"125", "@kite125-alt1.png", 1400, "default_two_stroke"},
        {"50", "@tern125.png", 3200, "default_two_stroke"},
        {"250f", "@tern250-fast-works.png", 1200, "@tern250-works.soundtable"},
    };
    for (const auto& c : cases) {
        bike b = bike_of_class(c.engine_class);
        engine_voice_setup(&voice, &b, c.skin);
        EXPECT_EQ(voice.params.min_rpm, c.min_rpm) << c.skin;
        EXPECT_STREQ(voice.params.table->name, c.table) << c.skin;
        // The 250f built-in block has one bias entry, so more than one there means that a file was
        // read.
        EXPECT_GT(voice.params.bias_count, 1) << c.skin;
    }
    // The voice still holds the last case of the loop, the works skin, so that case must stay last
    // in the table.
    const sound_table* t = voice.params.table;
    ASSERT_EQ(t->rows * t->columns, 4);
    for (int32_t i = 0; i < 4; i++) EXPECT_GT(t->cells[i].sample_count, 1000) << i;
    EXPECT_EQ(t->cells[3].remap_count, 4);
    EXPECT_EQ(con_ring.next_line, mark) << con_ring.lines[mark];
    engine_tables_free();
    vfs_reset_for_tests();
    saved.restore();
}
