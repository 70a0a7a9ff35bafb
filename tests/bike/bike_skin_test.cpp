// Skins: skin words and variant names, the part models a skin selects, the fallback to the row's
// own skin group by group, untrusted names, and the normal and specular maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike_fixture.h"
#include "services/glx.h"

namespace {

// Takes ownership of a string the C functions allocated: copies it, then frees it. A null result
// becomes "(null)", so one table can hold both names and refusals and compare them as strings;
// freeing null does nothing.
std::string taken(char* text)
{
    std::string out = text ? text : "(null)";
    std::free(text);
    return out;
}

// The skin word is the text between the first and second '-' of the skin's file name, after its
// last '/'. "skins/red-fast-2009.png" gives "fast", which goes before the part's last '.', and the
// given extension replaces the old one. An empty word still counts: "@red--x.png" yields
// "@tern250_frame-.zm".
TEST(BikeSkinNames, VariantNameCarriesTheSkinWord)
{
    struct {
        const char* part;
        const char* skin;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"@tern250_frame.zm", "skins/red-fast-2009.png", ".zm", "@tern250_frame-fast.zm"},
        {"@tern250_frame.zm", "@red-fast-2009.png", ".zm", "@tern250_frame-fast.zm"},
        {"@tern250.png", "@skins/red-fast-2009.png", ".foo", "@tern250-fast.foo"},
        {"@tern250_frame.zm", "@tern250.png", ".zm", "(null)"},      // no '-'
        {"@tern250_frame.zm", "@tern250-blue.png", ".zm", "(null)"}, // one '-' only
        {"@tern250_frame.zm", "@a-b-c/plain.png", ".zm", "(null)"},  // dashes of folders don't count
        {"@tern250_frame.zm", "@x/a-b-c-d.png", ".zm", "@tern250_frame-b.zm"},
        {"@tern250_frame.zm", "@red--x.png", ".zm", "@tern250_frame-.zm"},
        {"@folder.v2/frame", "@red-fast-1.png", ".zm", "(null)"}, // the last '.' is in a folder
        {"@frame", "@red-fast-1.png", ".zm", "(null)"},
        {"@tern250_frame.zm", nullptr, ".zm", "(null)"},
    };
    // The skin is printed through a check because one row passes null, and streaming a null char
    // pointer is undefined.
    for (auto& c : cases)
        EXPECT_EQ(taken(bike_skin_variant_name(c.part, c.skin, c.extension)), c.expected)
            << c.part << " " << (c.skin ? c.skin : "(null)");
}

// The suffix may be the whole name, which leaves just the new suffix, and the new suffix may be
// empty, which only cuts. A suffix longer than the name must give null rather than compare from
// before the start of the string.
TEST(BikeSkinNames, ReplaceSuffixOnlyWhenTheNameEndsWithIt)
{
    struct {
        const char* name;
        const char* old_suffix;
        const char* new_suffix;
        const char* expected;
    } cases[] = {
        {"@tern250.png", ".png", "_norm.png", "@tern250_norm.png"},
        {"@tern250.png", ".ppm", "_norm.png", "(null)"},
        {"@a.png", "@a.png", "x", "x"},
        {"a", "longer", "x", "(null)"},
        {"@x.tar.gz", ".gz", "", "@x.tar"},
    };
    for (auto& c : cases)
        EXPECT_EQ(taken(bike_replace_suffix(c.name, c.old_suffix, c.new_suffix)), c.expected) << c.name;
}

// Accepted names start with '@' and go on with a relative path. The refused ones are null, a path
// without '@', a lone '@', an absolute path after '@', and paths that climb with "..", even from
// inside a folder.
TEST(BikeSkinNames, OnlyDataNamesAreSkins)
{
    EXPECT_TRUE(bike_skin_name_ok("@skins/red-fast-2009.png"));
    EXPECT_TRUE(bike_skin_name_ok("@tern250.png"));
    EXPECT_FALSE(bike_skin_name_ok(nullptr));
    EXPECT_FALSE(bike_skin_name_ok("/etc/passwd"));
    EXPECT_FALSE(bike_skin_name_ok("skins/red-fast-2009.png"));
    EXPECT_FALSE(bike_skin_name_ok("@../../outside-a-b.png"));
    EXPECT_FALSE(bike_skin_name_ok("@skins/../../x.png"));
    EXPECT_FALSE(bike_skin_name_ok("@/etc/x.png"));
    EXPECT_FALSE(bike_skin_name_ok("@"));
}

// ---- the dress a bike is created with ----

struct dress {
    std::string bike_texture, wheels_texture, gear_texture, helmet_texture;
    // Model names as name_of reports them; the tables below use "(none)" for a part that has no
    // model.
    std::string frame, side_plates, front_wheel, rear_wheel, rider_body, rider_plate, rider_body_fp, helmet;
};

// The values are matched to the fields of dress by position, textures first and models after, so
// reordering the fields would silently shift them.
const dress stock = {"@tern250.png",    "@wheels.png",       "@rider_body.png",
                     "@rider_head.png", "@tern250_frame.zm", "@tern250_side_plates.zm",
                     "@front_wheel.zm", "@rear_wheel.zm",    "@rider_body.zm",
                     "@rider_plate.zm", "@rider_body_fp.zm", "@rider_head.zm"};

struct skin_case {
    const char* name;
    std::vector<std::string> pictures, models; // extra files of the case
    // Null means that no name is given for that group. The order is that of the arguments of
    // bike_create, and the table is filled by position too.
    const char *gear, *helmet, *bike_skin, *wheels;
    dress expected;
    // Exact number of warnings during bike_create, which also shows whether a group was tried in a
    // skin before it fell back.
    int warnings;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const skin_case& c, std::ostream* os) { *os << c.name; }

// Works on its own copy of the dress, so a case states only what differs from stock and stock
// itself stays as it is. The plain function pointer accepts only lambdas without captures.
dress with(dress d, void (*change)(dress&))
{
    change(d);
    return d;
}

// The parameter comes in through a separate interface so that BikeWorld stays usable by the plain
// TEST_F tests below.
class BikeSkins : public BikeWorld, public ::testing::WithParamInterface<skin_case> {};

TEST_P(BikeSkins, PartsAndFallbacksPerGroup)
{
    const skin_case& c = GetParam();
    // The extra files have to exist before bike_create, which looks for them while it picks the
    // parts.
    for (const std::string& p : c.pictures) picture(p);
    for (const std::string& m : c.models) model_file(m);
    // A picture outside every data folder, named by its real path.
    write_file(root + "/outside-fast-1.png", "P6\n1 1\n255\nabc");
    // The real path depends on the fixture's root and is known only at run time, so the table
    // writes OUTSIDE and the lambda below swaps it in. The string must outlive the bike_create
    // call, which gets a pointer into it.
    std::string outside = root + "/outside-fast-1.png";
    auto name = [&](const char* n) -> const char* { return n && std::string(n) == "OUTSIDE" ? outside.c_str() : n; };
    // Marked just before the creation, so messages from setting up the world don't enter the
    // count.
    mark_console();
    bike* b = bike_create("tern250(2009)", 1, "5", name(c.gear), name(c.helmet), name(c.bike_skin), name(c.wheels));
    const dress& e = c.expected;
    EXPECT_EQ(texture_name(b->bike_texture), e.bike_texture);
    EXPECT_EQ(texture_name(b->wheels_texture), e.wheels_texture);
    EXPECT_EQ(texture_name(b->gear_texture), e.gear_texture);
    EXPECT_EQ(texture_name(b->helmet_texture), e.helmet_texture);
    EXPECT_EQ(name_of(b->frame_model), e.frame);
    EXPECT_EQ(name_of(b->side_plates_model), e.side_plates);
    EXPECT_EQ(name_of(b->front_wheel_model), e.front_wheel);
    EXPECT_EQ(name_of(b->rear_wheel_model), e.rear_wheel);
    EXPECT_EQ(name_of(b->rider_body_model), e.rider_body);
    EXPECT_EQ(name_of(b->rider_plate_model), e.rider_plate);
    EXPECT_EQ(name_of(b->rider_body_fp_model), e.rider_body_fp);
    EXPECT_EQ(name_of(b->helmet_model), e.helmet);
    // Counted before the bike is destroyed, so only messages of its creation are compared.
    EXPECT_EQ(warnings_since_mark(), c.warnings);
    bike_destroy(b);
}

INSTANTIATE_TEST_SUITE_P(
    Dresses, BikeSkins,
    ::testing::Values(
        skin_case{"no_names_wear_the_rows_skin", {}, {}, nullptr, nullptr, nullptr, nullptr, stock, 0},
        skin_case{"skins_without_a_word_use_plain_parts",
                  {"tern250-blue.png", "wheels-alt1.png", "rider_body-alt1.png", "rider_head-alt1.png"},
                  {},
                  "@rider_body-alt1.png",
                  "@rider_head-alt1.png",
                  "@tern250-blue.png",
                  "@wheels-alt1.png",
                  with(stock,
                       [](dress& d) {
                           // "tern250-blue" has a single '-', hence no skin word: only the
                           // textures change and the models keep their plain names.
                           d.bike_texture = "@tern250-blue.png", d.wheels_texture = "@wheels-alt1.png";
                           d.gear_texture = "@rider_body-alt1.png", d.helmet_texture = "@rider_head-alt1.png";
                       }),
                  0},
        // The key model's variant is there: the group keeps its skin, its other parts without a
        // variant stay missing (one warning each).
        skin_case{"variant_beside_the_part",
                  {"skins/red-fast-2009.png"},
                  {"tern250_frame-fast.zm"},
                  nullptr,
                  nullptr,
                  "@skins/red-fast-2009.png",
                  nullptr,
                  with(stock,
                       [](dress& d) {
                           // The counts of the three cases with this skin fit together: six bike
                           // parts warn when no variant exists, five when the frame is found, four
                           // when the frame and the side plates are found.
                           d.bike_texture = "@skins/red-fast-2009.png", d.frame = "@tern250_frame-fast.zm";
                           d.side_plates = "(none)";
                       }),
                  5},
        skin_case{"variant_beside_the_skin",
                  {"skins/red-fast-2009.png"},
                  {"skins/tern250_frame-fast.zm", "skins/tern250_side_plates-fast.zm"},
                  nullptr,
                  nullptr,
                  "@skins/red-fast-2009.png",
                  nullptr,
                  with(stock,
                       [](dress& d) {
                           // The variants lie in the skin's folder here and not beside the plain
                           // part, so the expected names carry "skins/".
                           d.bike_texture = "@skins/red-fast-2009.png", d.frame = "@skins/tern250_frame-fast.zm";
                           d.side_plates = "@skins/tern250_side_plates-fast.zm";
                       }),
                  4},
        // No frame variant: the whole bike group goes back to the row's skin.
        skin_case{"missing_key_model_falls_back",
                  {"skins/red-fast-2009.png"},
                  {},
                  nullptr,
                  nullptr,
                  "@skins/red-fast-2009.png",
                  nullptr,
                  stock,
                  6},
        skin_case{"missing_texture_falls_back", {}, {}, nullptr, nullptr, "@tern250-gone.png", nullptr, stock, 0},
        // One wheel without its variant sends the wheels back; the other groups keep their skins.
        skin_case{"one_wheel_missing_only_wheels_fall_back",
                  {"wheels-knobby-1.png", "rider_body-fast-1.png", "tern250-blue.png"},
                  {"front_wheel-knobby.zm", "rider_body-fast.zm"},
                  "@rider_body-fast-1.png",
                  nullptr,
                  "@tern250-blue.png",
                  "@wheels-knobby-1.png",
                  with(stock,
                       [](dress& d) {
                           // The knobby front wheel exists but the rear one doesn't, so both
                           // wheels and their texture stay stock. The single warning is for that
                           // rear wheel.
                           d.bike_texture = "@tern250-blue.png", d.gear_texture = "@rider_body-fast-1.png";
                           d.rider_body = "@rider_body-fast.zm";
                           d.rider_plate = "(none)", d.rider_body_fp = "(none)"; // quiet parts: no warning
                       }),
                  1},
        skin_case{"helmet_texture_missing", {}, {}, nullptr, "@rider_head-alt9.png", nullptr, nullptr, stock, 0},
        // Names that are not data names never reach a file.
        skin_case{"outside_paths_are_no_skin",
                  {},
                  {},
                  "OUTSIDE",
                  "@../../rider_head-a-b.png",
                  "OUTSIDE",
                  "/etc/wheels-a-b.png",
                  stock,
                  0}));

// The row's own skin is the last resort: when its files are missing too, the bike is still
// created, with null models and texture 0 in those places.
TEST_F(BikeWorld, MissingDefaultFilesWarnAndLeaveNulls)
{
    remove_file("tern250_swingarm.zm");
    remove_file("rear_wheel.zm");
    remove_file("wheels.png");
    // Gives the bike group a skin other than the row's, so that a needless fallback would show in
    // the texture name and in a second swingarm warning.
    picture("tern250-blue.png");
    mark_console();
    bike* b = bike_create("tern250(2009)", 1, "5", nullptr, nullptr, "@tern250-blue.png", nullptr);
    EXPECT_EQ(b->swingarm_model, nullptr);
    EXPECT_EQ(b->rear_wheel_model, nullptr);
    EXPECT_EQ(b->wheels_texture, 0u);
    EXPECT_NE(b->front_wheel_model, nullptr);
    EXPECT_NE(b->frame_model, nullptr);
    int swingarm = 0, rear = 0;
    // Each comparison adds 0 or 1, so the sums tell how often a file was tried, once for each load
    // of its group.
    for (const std::string& line : console_since_mark()) {
        swingarm += line == "Warning: Can't load @tern250_swingarm.zm";
        rear += line == "Warning: Can't load @rear_wheel.zm";
    }
    EXPECT_EQ(swingarm, 1); // the bike group had its texture and frame: not reloaded
    EXPECT_EQ(rear, 2);     // no wheels texture: the group was loaded again in the row's skin
    EXPECT_EQ(texture_name(b->bike_texture), "@tern250-blue.png");
    bike_destroy(b);
}

// ---- normal and specular maps ----

TEST_F(BikeWorld, MapsOfTheRowsSkin)
{
    // Map names come from the texture's name, with its suffix replaced by "_norm" or "_spec" and a
    // picture suffix: "@tern250.png" leads to "@tern250_norm.png".
    picture("tern250_norm.png");
    picture("tern250_spec.ppm");
    picture("rider_head_norm.ppm");
    picture("rider_head_norm.png"); // ".png" is asked before ".ppm"
    bike* b = bike_create("tern250(2009)", 1, "5", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(texture_name(b->bike_normal_map), "@tern250_norm.png");
    EXPECT_EQ(texture_name(b->bike_specular_map), "@tern250_spec.ppm");
    EXPECT_EQ(texture_name(b->helmet_normal_map), "@rider_head_norm.png");
    // A map without a file is simply 0; the bike does without it.
    EXPECT_EQ(b->wheels_normal_map, 0u);
    EXPECT_EQ(b->gear_specular_map, 0u);
    bike_destroy(b);
}

TEST_F(BikeWorld, MapsOfASkinThenOfTheRowsVariant)
{
    picture("skins/red-fast-2009.png");
    // Without this frame variant the bike group would fall back to the row's skin, and the maps
    // would be looked up for "@tern250.png" instead.
    model_file("tern250_frame-fast.zm");
    picture("skins/red-fast-2009_norm.ppm");
    picture("tern250-fast_norm.png"); // the skin's own map wins, whatever its suffix
    picture("tern250-fast_spec.png"); // no skin map: the row's texture with the skin word
    picture("tern250_spec.png");      // not asked for: the skin has a word
    bike* b = bike_create("tern250(2009)", 1, "5", nullptr, nullptr, "@skins/red-fast-2009.png", nullptr);
    EXPECT_EQ(texture_name(b->bike_normal_map), "@skins/red-fast-2009_norm.ppm");
    // Normal and specular maps are searched independently: one comes from the skin itself, the
    // other from the row's texture name with the word "fast".
    EXPECT_EQ(texture_name(b->bike_specular_map), "@tern250-fast_spec.png");
    bike_destroy(b);
}

// The picture exists throughout, so a result of 0 can only come from the capabilities: a fragment
// shader together with a single texture unit.
TEST_F(BikeWorld, NoMapsForShadersOnOneTextureUnit)
{
    picture("tern250_norm.png");
    // gl_caps is shared by the whole test program, so it is put back at the end. The checks are
    // EXPECT and not ASSERT, so a failure still reaches that restore.
    const gl_capabilities saved = gl_caps;
    gl_caps.has_fragment_shader = 1;
    gl_caps.texture_units = 1;
    EXPECT_EQ(bike_find_normal_map("@tern250.png", nullptr), 0u);
    gl_caps.has_fragment_shader = 0;
    EXPECT_NE(bike_find_normal_map("@tern250.png", nullptr), 0u); // fixed-function drawing still uses it
    gl_caps.has_fragment_shader = 1;
    gl_caps.texture_units = 2;
    EXPECT_NE(bike_find_normal_map("@tern250.png", nullptr), 0u);
    gl_caps = saved;
}

} // namespace
