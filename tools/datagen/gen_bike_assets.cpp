// Writes the bike and rider files: per make the six part models with their levels of detail, the bike
// skins (default, "-alt1", "-alt2"), the shared wheels, rider and helmet models and skins, the plates,
// the collision shapes, and the "-fast" works skin whose own part models it names.
#include "gen_bike.h"

// Writes the bike, rider and helmet files: models at three levels of detail, skins and collision
// shapes. The tables at the top are shared with the code that builds models and pictures, so both
// sides agree on positions and atlas areas. gen_bike_assets sets the output root and then walks
// the makes, the works parts and the common files; models go through write_models, which calls a
// builder once per level, and pictures go through png. The first file that cannot be written ends
// the run with false.
const gen_bike_make gen_bike_makes[9] = {
    {"tern250", false}, {"kite250f", false}, {"wren250", false}, {"swift250f", false}, {"tern125", true},
    {"kite125", true},  {"wren125", true},   {"swift125", true}, {"125mx", true},
};
// Indexed by level. The 0 of the base level never reaches a file name, because write_models adds
// no suffix there.
const int32_t gen_lod_numbers[GEN_BIKE_LEVELS] = {0, 4, 6};

// All bodies lie on the middle plane, x = 0. Here z grows towards the rear: the axles at 1.11 and
// 6.0 are 4.89 feet apart in z.
const gv3 gen_frame_pos = {0, 1.98f, 3.6f}, gen_fork_upper_pos = {0, 2.9f, 2.16f},
          gen_fork_lower_pos = {0, 1.77f, 1.59f}, gen_swingarm_pos = {0, 1.34f, 4.99f},
          gen_front_axle = {0, 1.09f, 1.11f}, gen_rear_axle = {0, 1.04f, 6.0f}, gen_rider_pos = {0, 4.5f, 4.12f};
// The first eight pivots are four pairs mirrored in x, and the ninth lies on the middle plane.
const float gen_rider_bone_pivots[9][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0.0f, -0.88f, 0.01f},
};

// bike atlas, 512 x 256: two graphic panels, then two rows of 64 x 64 swatches
const gen_rect BK_SHROUD = {0, 0, 256, 128}, BK_PANEL = {256, 0, 512, 128};
// Rectangles are left, top, right, bottom in pixels. Eight swatches of 64 fill the 512 pixels of a
// row.
const gen_rect BK_PLASTIC = {0, 128, 64, 192}, BK_PLASTIC2 = {64, 128, 128, 192}, BK_SEAT = {128, 128, 192, 192},
               BK_FRAME = {192, 128, 256, 192}, BK_ALLOY = {256, 128, 320, 192}, BK_BLACK = {320, 128, 384, 192},
               BK_FORK = {384, 128, 448, 192}, BK_CHROME = {448, 128, 512, 192};
// The last row ends at 256, the atlas height, so the bike atlas has no free space for another
// swatch.
const gen_rect BK_PIPE = {0, 192, 64, 256}, BK_SILENCER = {64, 192, 128, 256}, BK_RADIATOR = {128, 192, 192, 256},
               BK_PLATE = {192, 192, 256, 256}, BK_SPRING = {256, 192, 320, 256}, BK_CHAIN = {320, 192, 384, 256},
               BK_TANK = {384, 192, 448, 256}, BK_GUARD = {448, 192, 512, 256};
// Five corners laid flat: entry 2k is a corner's z and entry 2k + 1 its y.
const std::vector<float> gen_side_panel_zy = {4.3f, 3.44f, 4.15f, 2.85f, 4.65f, 2.72f, 5.55f, 3.12f, 5.68f, 3.44f};
const float gen_side_plate_box[4] = {4.4f, 5.3f, 2.98f, 3.42f};

// wheels atlas, 256 x 256
const gen_rect WH_WALL = {0, 0, 256, 64}, WH_KNOB = {4, 68, 60, 124}, WH_RIM = {68, 68, 124, 124},
               WH_HUB = {132, 68, 188, 124}, WH_SPOKE = {196, 68, 252, 124}, WH_DISC = {0, 128, 128, 256},
               WH_SPROCKET = {128, 128, 256, 256};
// riding gear atlas, 512 x 512
const gen_rect RG_JERSEY = {0, 0, 512, 256}, RG_SLEEVE = {0, 256, 128, 384}, RG_PANTS = {128, 256, 256, 384},
               RG_GLOVE = {256, 256, 320, 320}, RG_KNEE = {320, 256, 384, 320}, RG_COLLAR = {384, 256, 448, 320},
               RG_SOLE = {448, 256, 512, 320}, RG_BOOT = {256, 320, 384, 448};
// helmet atlas, 256 x 256
const gen_rect HM_SHELL = {0, 0, 256, 128}, HM_PEAK = {0, 128, 64, 192}, HM_LENS = {64, 128, 128, 192},
               HM_STRAP = {128, 128, 192, 192}, HM_CHIN = {192, 128, 256, 192}, HM_DARK = {0, 192, 64, 256};

namespace {

// Set once by gen_bike_assets before anything is written; the helpers append file names to it
// directly, so it must end with a slash.
std::string g_root;

// A quick zlib level: these pictures are large and noisy, and the generator runs in every build.
bool png(const std::string& path, const gen_canvas& c) { return gen_write_png_rgba(path, c, 3); }

// Writes one model at every level and stops at the first failure. The builder is a plain function
// pointer, so whatever it needs beyond the level travels through arg, which must stay valid only
// during this call. Bones is 0 for rigid parts and GEN_MAX_BONES for the rider's models.
bool write_models(const std::string& stem, std::vector<gen_mesh> (*make)(int32_t, const void*), const void* arg,
                  int32_t bones)
{
    for (int32_t level = 0; level < GEN_BIKE_LEVELS; level++) {
        // For the stem "front_wheel" the names are "front_wheel.zm", "front_wheel_lod4.zm" and
        // "front_wheel_lod6.zm".
        std::string name = stem + (level ? "_lod" + std::to_string(gen_lod_numbers[level]) : "") + ".zm";
        if (!gen_write_file(g_root + name, gen_zm_bytes(make(level, arg), bones))) return false;
    }
    return true;
}

// What part_model needs besides the level, handed through the untyped argument of write_models.
struct part_arg {
    const gen_bike_make* make;
    gen_bike_part part;
    int32_t variant;
};

std::vector<gen_mesh> part_model(int32_t level, const void* a)
{
    // The cast holds only because each caller that passes part_model also passes a part_arg.
    const part_arg* p = (const part_arg*)a;
    return gen_bike_part_model(*p->make, p->part, level, p->variant);
}
// This and the next five adapt builders to the signature write_models expects; they ignore the
// second argument, so their callers pass null.
std::vector<gen_mesh> front_wheel(int32_t level, const void*) { return gen_wheel_model(false, level); }
std::vector<gen_mesh> rear_wheel(int32_t level, const void*) { return gen_wheel_model(true, level); }
std::vector<gen_mesh> rider_body(int32_t level, const void*) { return gen_rider_body_model(false, level); }
std::vector<gen_mesh> rider_body_fp(int32_t level, const void*) { return gen_rider_body_model(true, level); }
std::vector<gen_mesh> rider_plate(int32_t level, const void*) { return gen_rider_plate_model(level); }
std::vector<gen_mesh> helmet(int32_t level, const void*) { return gen_helmet_model(level); }

// Must keep the order of gen_bike_part, because the same index picks the suffix and is cast to the
// part: 3 is both "_swingarm" and GEN_SWINGARM.
const char* kPartSuffix[6] = {"_frame", "_fork_upper", "_fork_lower", "_swingarm", "_side_plates", "_front_plate"};

gen_color rgb(float r, float g, float b) { return {r, g, b, 1}; }

const gen_color kWhite = rgb(0.94f, 0.94f, 0.92f), kBlack = rgb(0.07f, 0.07f, 0.08f), kGold = rgb(0.86f, 0.64f, 0.2f),
                kSilver = rgb(0.72f, 0.73f, 0.75f);

// The seven colours of gen_bike_colours plus the lettering; colours() drops the word again.
struct make_look {
    const char* word; // lettering on the shrouds
    gen_color main, second, accent, frame, plate, seat, fork;
};

// One look per make; the 125s (makes 4..7) share their make's colours and letter their size.
make_look look_of(int32_t i)
{
    // The first four entries follow the order of gen_bike_makes, which the index arithmetic below
    // relies on; the fifth is for the last make alone.
    static const make_look kLooks[5] = {
        {"TERN", rgb(0.82f, 0.06f, 0.07f), kWhite, kBlack, rgb(0.62f, 0.05f, 0.06f), rgb(0.7f, 0.04f, 0.05f), kBlack,
         kGold},
        {"KITE", rgb(0.96f, 0.42f, 0.03f), kBlack, kWhite, rgb(0.9f, 0.38f, 0.04f), kBlack, rgb(0.12f, 0.1f, 0.08f),
         kGold},
        {"WREN", rgb(0.08f, 0.24f, 0.74f), kWhite, rgb(0.98f, 0.82f, 0.1f), rgb(0.5f, 0.56f, 0.68f),
         rgb(0.05f, 0.16f, 0.55f), rgb(0.06f, 0.14f, 0.4f), kGold},
        {"SWIFT", rgb(0.98f, 0.8f, 0.06f), rgb(0.1f, 0.2f, 0.62f), kWhite, kSilver, rgb(0.08f, 0.14f, 0.45f),
         rgb(0.1f, 0.18f, 0.5f), kSilver},
        {"MX 125", rgb(0.46f, 0.16f, 0.66f), kWhite, rgb(0.62f, 0.9f, 0.12f), kBlack, rgb(0.3f, 0.08f, 0.45f), kBlack,
         kSilver},
    };
    static const char* const k125Words[4] = {"TERN 125", "KITE 125", "WREN 125", "SWIFT 125"};
    const int32_t k = i % 9;
    if (k >= 8) return kLooks[4];
    // For i = 6 this copies entry 2, the WREN look, and the next line replaces its word with "WREN
    // 125". Because it is a copy, the static table keeps its own word.
    make_look l = kLooks[k % 4];
    if (k >= 4) l.word = k125Words[k - 4];
    return l;
}

gen_bike_colours colours(const make_look& l) { return {l.main, l.second, l.accent, l.frame, l.plate, l.seat, l.fork}; }

bool bike_skins(int32_t i)
{
    const gen_bike_make& make = gen_bike_makes[i];
    make_look l = look_of(i);
    std::string stem = g_root + make.prefix;
    // Steps of ten leave room for the three skins of a make: make 0 uses 100 to 102 and make 8
    // uses 180 to 182, so no two of these skins share a seed.
    uint32_t seed = 100 + 10 * (uint32_t)i;
    // alt1: the second colour leads; alt2: black bodywork with the make's colour as trim
    gen_bike_colours base = colours(l), alt1 = base, alt2 = base;
    alt1.main = l.second;
    alt1.second = l.main;
    // A bright main colour is not used for the plate. SWIFT sums to 0.98 + 0.8 + 0.06 = 1.84 and
    // keeps its own plate colour, while KITE with 1.41 gets its main colour there.
    alt1.plate = l.main.r + l.main.g + l.main.b > 1.8f ? l.plate : l.main;
    alt2.main = kBlack;
    alt2.second = l.main;
    alt2.plate = kBlack;
    alt2.frame = kBlack;
    return png(stem + ".png", gen_bike_picture(l.word, base, false, seed)) &&
        png(stem + "-alt1.png", gen_bike_picture(l.word, alt1, false, seed + 1)) &&
        png(stem + "-alt2.png", gen_bike_picture(l.word, alt2, false, seed + 2));
}

} // namespace

bool gen_bike_assets(const std::string& data_root)
{
    g_root = data_root;
    if (g_root.empty() || g_root.back() != '/') g_root += '/';
    for (int32_t i = 0; i < 9; i++) {
        const gen_bike_make& make = gen_bike_makes[i];
        for (int32_t p = 0; p < 6; p++) {
            // Variant 0 is the stock part. The struct may live on the stack, since write_models is
            // done with it when it returns.
            part_arg a = {&make, (gen_bike_part)p, 0};
            if (!write_models(std::string(make.prefix) + kPartSuffix[p], part_model, &a, 0)) return false;
        }
        if (!bike_skins(i)) return false;
    }
    // the works skin: its word "-fast" names its own part models (a different frame, the rest as stock)
    for (int32_t p = 0; p < 6; p++) {
        part_arg a = {&gen_bike_makes[0], (gen_bike_part)p, 1};
        // The word goes before the level suffix, giving "tern250_frame-fast.zm" and
        // "tern250_frame-fast_lod4.zm".
        if (!write_models(std::string("tern250") + kPartSuffix[p] + "-fast", part_model, &a, 0)) return false;
    }
    // Starts from the first make's standard colours and changes only the second, frame and fork
    // colours.
    gen_bike_colours works = colours(look_of(0));
    works.second = kBlack;
    works.frame = kBlack;
    works.fork = kGold;
    // Only the word of this look is used; the colours of the special skin are set out in full on
    // the next line.
    make_look se = look_of(3);
    gen_bike_colours special = {kBlack, kGold, kWhite, kGold, kBlack, kBlack, kGold};
    bool ok = png(g_root + "tern250-fast-works.png", gen_bike_picture("TERN", works, true, 91)) &&
        png(g_root + "swift250f_se.png", gen_bike_picture(se.word, special, true, 92));
    // wheels, rider, helmet
    ok = ok && write_models("front_wheel", front_wheel, nullptr, 0) &&
        write_models("rear_wheel", rear_wheel, nullptr, 0) &&
        write_models("rider_body", rider_body, nullptr, GEN_MAX_BONES) &&
        write_models("rider_body_fp", rider_body_fp, nullptr, GEN_MAX_BONES) &&
        write_models("rider_plate", rider_plate, nullptr, GEN_MAX_BONES) &&
        write_models("rider_head", helmet, nullptr, 0);
    // One wheel atlas serves both the front and the rear wheel model, so each picture here
    // recolours the pair.
    ok = ok && png(g_root + "wheels.png", gen_wheels_picture(kSilver, kSilver, 201)) &&
        png(g_root + "wheels-alt1.png", gen_wheels_picture(kBlack, kGold, 202)) &&
        png(g_root + "wheels-alt2.png", gen_wheels_picture(kGold, rgb(0.1f, 0.25f, 0.7f), 203));
    // The colours are jersey, second, pants and boots in that order, and each of the four gear
    // skins has its own seed.
    ok = ok &&
        png(g_root + "rider_body.png",
            gen_gear_picture(rgb(0.1f, 0.3f, 0.75f), kWhite, rgb(0.12f, 0.14f, 0.2f), kWhite, 301)) &&
        png(g_root + "rider_body-alt1.png", gen_gear_picture(rgb(0.85f, 0.1f, 0.1f), kBlack, kBlack, kBlack, 302)) &&
        png(g_root + "rider_body-alt2.png",
            gen_gear_picture(rgb(0.95f, 0.5f, 0.05f), rgb(0.1f, 0.1f, 0.3f), rgb(0.1f, 0.1f, 0.3f), kWhite, 303)) &&
        png(g_root + "rider_body-alt3.png",
            gen_gear_picture(rgb(0.2f, 0.65f, 0.2f), kWhite, kWhite, rgb(0.2f, 0.2f, 0.2f), 304));
    // Here the order is shell, second colour, lens.
    ok = ok &&
        png(g_root + "rider_head.png",
            gen_helmet_picture(kWhite, rgb(0.1f, 0.3f, 0.75f), rgb(0.85f, 0.6f, 0.2f), 401)) &&
        png(g_root + "rider_head-alt1.png",
            gen_helmet_picture(rgb(0.85f, 0.1f, 0.1f), kBlack, rgb(0.3f, 0.5f, 0.9f), 402)) &&
        png(g_root + "rider_head-alt2.png",
            gen_helmet_picture(kBlack, rgb(0.95f, 0.5f, 0.05f), rgb(0.9f, 0.3f, 0.6f), 403)) &&
        png(g_root + "rider_head-alt3.png",
            gen_helmet_picture(rgb(0.98f, 0.85f, 0.1f), rgb(0.2f, 0.65f, 0.2f), rgb(0.5f, 0.5f, 0.55f), 404));
    // collision shapes
    ok = ok && gen_write_file(g_root + "generic_frame.shp", gen_shp_bytes(gen_frame_shape())) &&
        gen_write_file(g_root + "generic_fork_upper.shp", gen_shp_bytes(gen_fork_upper_shape())) &&
        gen_write_file(g_root + "generic_fork_lower.shp", gen_shp_bytes(gen_fork_lower_shape())) &&
        gen_write_file(g_root + "generic_swingarm.shp", gen_shp_bytes(gen_swingarm_shape())) &&
        gen_write_file(g_root + "front_wheel.shp", gen_shp_bytes(gen_wheel_shape(false))) &&
        gen_write_file(g_root + "rear_wheel.shp", gen_shp_bytes(gen_wheel_shape(true))) &&
        gen_write_file(g_root + "generic_rider.shp", gen_shp_bytes(gen_rider_shape()));
    // False means that some file since the works skins could not be written. Nothing after it was
    // attempted, and the files written earlier stay on disk.
    return ok;
}
