// The bike model table: 22 rows built at compile time from the values every row shares, the values
// of its engine class and its own gearing, files and full-throttle torque table.
#include "bike/bike_model.h"

#include <cstdio>
#include <cstring>

#include "services/mem.h"

namespace {

// Turns a few measured torque curves and per-class constants into a read-only table of bikes, then
// answers name, torque and set-up queries from it. Each table row comes from one builder call that
// fills in the shared values, picks the engine class values and copies in the row's own gearing,
// file names and curve. Curves that were not measured are made by stretching and scaling the
// measured one of their class, so editing a measured curve changes the rows derived from it too.
// The queries reach rows through a null-ended pointer list, and name lookup depends on row order.
// Nothing is written after compile time, so no call has to come before another.
struct torque_table {
    float v[TORQUE_ENTRIES];
};

// Closed-throttle torque for the four-strokes. The integer division makes the drag grow by 1 every
// second entry: entries 4 and 5 give -1, 6 and 7 give -2, and 48 and 49 give -23.
constexpr torque_table closed_250f()
{
    torque_table t{};
    t.v[0] = 2, t.v[1] = 2, t.v[2] = 1, t.v[3] = 0;
    for (int k = 4; k < TORQUE_ENTRIES; k++) t.v[k] = -float((k - 2) / 2);
    return t;
}

// Milder than closed_250f in the middle (-4 against -7 at entry 16) and equal to it from entry 22
// on.
constexpr torque_table closed_125 = {
    {2,   2,   1,   0,   -1,  -1.2f, -1.4f, -1.6f, -1.8f, -2,  -2.25f, -2.5f, -2.75f, -3,  -3.33f, -3.67f, -4,
     -5,  -6,  -7,  -8,  -9,  -10,   -10,   -11,   -11,   -12, -12,    -13,   -13,    -14, -14,    -15,    -15,
     -16, -16, -17, -17, -18, -18,   -19,   -19,   -20,   -20, -21,    -21,   -22,    -22, -23,    -23}};

// The first four entries equal those of closed_125; from entry 4 on each value is half of its
// counterpart there.
constexpr torque_table closed_50 = {{2,       2,      1,       0,     -0.5f,   -0.6f,   -0.7f, -0.8f, -0.9f,  -1,
                                     -1.125f, -1.25f, -1.375f, -1.5f, -1.665f, -1.835f, -2,    -2.5f, -3,     -3.5f,
                                     -4,      -4.5f,  -5,      -5,    -5.5f,   -5.5f,   -6,    -6,    -6.5f,  -6.5f,
                                     -7,      -7,     -7.5f,   -7.5f, -8,      -8,      -8.5f, -8.5f, -9,     -9,
                                     -9.5f,   -9.5f,  -10,     -10,   -10.5f,  -10.5f,  -11,   -11,   -11.5f, -11.5f}};

// The measured tables, one per class.
constexpr torque_table full_tern250_2009 = {
    {5,      5,      5,     5,      5,      6.4f,   7.9f,   9.4f,   10.8f,  12.3f,  13.8f,  15.3f,  16.3f,
     17.76f, 19.1f,  19.9f, 20.27f, 20.39f, 20.23f, 19.99f, 19.21f, 18.69f, 18.23f, 17.21f, 16.61f, 15.92f,
     15.21f, 13.97f, 0,     -1,     -2,     -2,     -3,     -3,     -4,     -4,     -5,     -5,     -6,
     -6,     -7,     -7,    -8,     -8,     -9,     -9,     -10,    -10,    -11,    -11}};

// Serves both as a row's own curve and as the reference for two_stroke, which has the peak entry
// 20 and the last positive entry 25 written in as numbers. If either moves, change them there as
// well.
constexpr torque_table full_tern125 = {
    {5,         5,         5,         5,         5,         5.7f,      6.4f,      7.2f,      7.9f,      8.6f,
     9.453804f, 10.21775f, 10.32916f, 10.66583f, 11.40459f, 12.46502f, 13.26159f, 14.14981f, 14.76427f, 15.81162f,
     15.96642f, 15.9064f,  15.75634f, 15.11695f, 12.73637f, 2.100845f, 0,         0,         -1,        -1,
     -2,        -2,        -3,        -3,        -4,        -4,        -5,        -5,        -6,        -6,
     -7,        -7,        -8,        -8,        -9,        -9,        -10,       -10,       -11,       -11}};

// The 50 rows use this curve as it stands, without warping. It peaks at entry 19 (9500 rpm), and
// entry 26 is the last positive one.
constexpr torque_table full_50 = {
    {1,         1,         1,         1,         1,         1,         1,         1,         1,         1,
     1.100845f, 1.909859f, 1.750704f, 2.020044f, 2.100845f, 2.31093f,  2.823011f, 3.583795f, 4.143334f, 4.312261f,
     3.729f,    3.601449f, 3.771972f, 3.562303f, 2.669824f, 1.680676f, 0.808017f, 0,         -0.5f,     -0.5f,
     -1,        -1,        -1.5f,     -1.5f,     -2,        -2,        -2.5f,     -2.5f,     -3,        -3,
     -3.5f,     -3.5f,     -4,        -4,        -4.5f,     -4.5f,     -5,        -5,        -5.5f,     -5.5f}};

// Reads a table at a fractional entry number by linear interpolation. u must not be negative.
// Between entries 16 and 17 of full_tern250_2009, u = 16.5 gives 20.27 + 0.12 x 0.5 = 20.33.
constexpr float table_at(const torque_table& t, float u)
{
    int i = int(u);
    // Reading i + 1 below needs i to be at most 48, so anything from the last entry on returns
    // that entry.
    if (i >= TORQUE_ENTRIES - 1) return t.v[TORQUE_ENTRIES - 1];
    float f = u - float(i);
    return t.v[i] + (t.v[i + 1] - t.v[i]) * f;
}

// The rule of every other full-throttle table: the measured table of its class, warped in rpm and
// scaled in torque.
// - The plateau up to entry 4 (2000 rpm) stays at 5.
// - The rise, entries 4 .. peak, reads the measured rise (4 .. its peak entry) stretched onto it;
//   the fall, peak .. the last positive entry, reads the measured fall likewise. Torque above the
//   plateau is scaled so that the peak entry is exactly the row's peak.
// - Four-strokes: the measured peak is entry 17 (20.39), the last positive entry 27 (13500 rpm) for
//   every row, 0 at 14000 rpm, then the measured negative entries.
// - Two-strokes: the measured peak is entry 20 (15.96642) and the last positive entry 25; a row's last
//   positive entry is the one just below its top_rpm (top_rpm - 250), followed by two entries of 0 and
//   -1, -1, -2, -2 ... as measured.
// Envelope: four-stroke peaks 18.3 .. 20.3 lb-ft at 8000 .. 9500 rpm, two-stroke peaks 15.9 .. 17.4
// lb-ft at 9500 .. 10500 rpm.
constexpr torque_table warped(const torque_table& ref, int ref_peak, int ref_last, float peak, int k_peak, int k_last)
{
    torque_table t{};
    // Scales only the part above the plateau of 5, so the curve still joins the plateau at entry
    // 4. A peak of 19.6 on the four-stroke reference gives 14.6 / 15.39, about 0.949.
    float scale = (peak - 5.0f) / (ref.v[ref_peak] - 5.0f);
    for (int k = 0; k <= k_last; k++) {
        // Position in the reference table that entry k reads from. With a peak at entry 18, entry
        // 11 reads 4 + 7 x 13 / 14 = 10.5, where the four-stroke reference holds 14.55; scaled for
        // a peak of 19.6 that becomes about 14.06. Each division is reached only when its divisor
        // is positive, because k is then above 4 or above k_peak.
        float u;
        if (k <= 4)
            u = float(k);
        else if (k <= k_peak)
            u = 4.0f + float(k - 4) * float(ref_peak - 4) / float(k_peak - 4);
        else
            u = float(ref_peak) + float(k - k_peak) * float(ref_last - ref_peak) / float(k_last - k_peak);
        t.v[k] = k <= 4 ? ref.v[k] : 5.0f + (table_at(ref, u) - 5.0f) * scale;
    }
    // Rounding in u and scale could leave the peak slightly off, so it is stored outright. A peak
    // inside the plateau would not be written. Entries after k_last are still 0 here, and the
    // callers fill them.
    if (k_peak > 4) t.v[k_peak] = peak;
    return t;
}

// peak_rpm should be a multiple of 500, because the integer division rounds down to a table entry:
// 8500 gives entry 17, and so would 8900.
constexpr torque_table four_stroke(float peak, int peak_rpm)
{
    torque_table t = warped(full_tern250_2009, 17, 27, peak, peak_rpm / 500, 27);
    // Entry 28 is the measured 0 and the engine braking follows it, so above 13500 rpm the
    // four-stroke rows share the same values whatever their peak.
    for (int k = 28; k < TORQUE_ENTRIES; k++) t.v[k] = full_tern250_2009.v[k];
    return t;
}

// top_rpm here must be the same number that the row passes to make_row, since one shapes the curve
// and the other is stored in the row.
constexpr torque_table two_stroke(float peak, int peak_rpm, int top_rpm)
{
    // 12750 gives entry 25, the same as the reference, so only the peak moves. 13750 gives entry
    // 27 and stretches the fall over two more entries.
    int last = (top_rpm - 250) / 500;
    torque_table t = warped(full_tern125, 20, 25, peak, peak_rpm / 500, last);
    // With last = 27, entries 28 and 29 are 0, 30 and 31 are -1, 32 and 33 are -2, and entry 49 is
    // -10. The integer division makes the pairs.
    for (int k = last + 1; k < TORQUE_ENTRIES; k++) t.v[k] = k <= last + 2 ? 0.0f : -float((k - last - 1) / 2);
    return t;
}

// Mirrored pairs with x negated, then one pivot on the centre line. Every row points at this array
// instead of holding a copy, so it must have static storage, as it does at namespace scope.
constexpr float bone_pivots[RIDER_BONES][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0.0f, -0.88f, 0.01f},
};

struct prefix_files {
    const char* frame;
    const char* fork_upper;
    const char* fork_lower;
    const char* swingarm;
    const char* side_plates;
    const char* front_plate;
};
// Joins the prefix to each ending by placing string literals side by side, so p must itself be a
// literal; a pointer variable would not compile. "@tern250" gives "@tern250_frame.zm" and so on.
#define PREFIX_FILES(p)                                                                                                \
    prefix_files                                                                                                       \
    {                                                                                                                  \
        p "_frame.zm", p "_fork_upper.zm", p "_fork_lower.zm", p "_swingarm.zm", p "_side_plates.zm",                  \
            p "_front_plate.zm"                                                                                        \
    }

// Selects the class string, masses, clutch, shift points and closed-throttle table in make_row.
// FIFTY shares the branch of TWO_STROKE there and differs only where that branch tests the kind
// again.
enum engine_kind { FOUR_STROKE, TWO_STROKE, FIFTY };

struct gearbox {
    float r[6];
};
// Five-speed boxes fill the sixth place with -1, which is a marker and not a ratio, so code that
// walks the gears has to stop at it.
constexpr gearbox gears_tern250 = {{2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1}};
constexpr gearbox gears_kite250f = {{2.142857f, 1.785714f, 1.444444f, 1.2f, 1.052632f, -1}};
constexpr gearbox gears_wren250 = {{2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, -1}};
constexpr gearbox gears_swift250f = gears_tern250;
constexpr gearbox gears_50 = {{3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.9565217f}};

// Arrays cannot be assigned as a whole, so the three elements are set one at a time; constexpr
// lets make_row call this while the table is being built.
constexpr void set3(float* out, float x, float y, float z) { out[0] = x, out[1] = y, out[2] = z; }
constexpr void set2(float* out, float a, float b) { out[0] = a, out[1] = b; }

// Builds one complete row during compilation. The arguments are what differs between rows of a
// class; everything else is set here.
constexpr bike_model make_row(const char* name, engine_kind kind, float primary, float countershaft, float rear,
                              const gearbox& g, float top_rpm, const prefix_files& files, const char* texture,
                              const torque_table& full)
{
    // The empty braces zero every field, so a field newly added to bike_model stays 0 or null in
    // all rows until it is assigned in this function.
    bike_model m{};
    m.name = name;
    m.engine_class = kind == FOUR_STROKE ? "250f" : kind == TWO_STROKE ? "125" : "50";
    set3(m.front_axle, 0, 1.09f, 1.11f);
    m.front_ring_radius = 0.8333333f, m.front_tube_radius = 0.3333333f;
    m.front_tyre_mass = 0.40625f, m.front_hub_radius = 0.5f, m.front_hub_mass = 0.15625f;
    set3(m.rear_axle, 0, 1.04f, 6);
    m.rear_ring_radius = 0.75f, m.rear_tube_radius = 0.3333333f;
    m.rear_tyre_mass = 0.46875f, m.rear_hub_radius = 0.5f, m.rear_hub_mass = 0.3125f;
    set3(m.frame_pos, 0, 1.98f, 3.6f);
    set3(m.frame_box, 0.8333333f, 1.666667f, 1.666667f);
    set3(m.fork_upper_pos, 0, 2.9f, 2.16f);
    set3(m.swingarm_pos, 0, 1.34f, 4.99f);
    set3(m.swingarm_pivot, 0, 1.58f, 4.17f);
    set3(m.fork_lower_pos, 0, 1.77f, 1.59f);
    m.fork_width = 0.8333333f, m.fork_length = 3;
    set2(m.fork_spring_range, 510.6964f, 698.8477f);
    set2(m.fork_preload_range, 0, 0.08333334f);
    // Runs downwards, unlike the other ranges: fraction 0 shows 127 mm and fraction 1 shows 76.2
    // mm. Code that uses it must not assume that the first value is the smaller.
    set2(m.fork_oil_range, 0.4166667f, 0.25f);
    m.fork_compression_base = 60, m.fork_rebound_base = 30;
    m.fork_travel = 1;
    set2(m.shock_spring_range, 2217.498f, 4031.814f);
    set2(m.shock_preload_range, 0, 0.0275f);
    m.shock_compression_base = 800, m.shock_rebound_base = 600;
    m.swingarm_travel = 0.55f;
    m.shock_ratio_top = 0.6153846f, m.shock_ratio_bottom = 0.6153846f;
    set3(m.rider_slide_dir, 0, 0.08333334f, 0.08333334f);
    set3(m.rider_pos, 0, 4.5f, 4.12f);
    set2(m.rider_slide_range, -0.6666667f, 0.5f);
    m.rider_mass = 4.6875f;
    set3(m.head_point, 0, 0.808383f, -0.9433694f);
    // Each left and right pair from here to the feet differs only in the sign of x, so change both
    // sides together to keep the rider symmetrical.
    set3(m.shoulder_left, -0.556f, 0.5803751f, -0.6545141f);
    set3(m.shoulder_right, 0.556f, 0.5803751f, -0.6545141f);
    set3(m.hip_left, -0.269f, -0.5708867f, 0.6706067f);
    set3(m.hip_right, 0.269f, -0.5708867f, 0.6706067f);
    set3(m.grip_left, -1.097f, 1.145f, 0.753f);
    set3(m.grip_right, 1.097f, 1.145f, 0.753f);
    set3(m.foot_left, -0.6f, -0.557f, 0.584f);
    set3(m.foot_right, 0.6f, -0.557f, 0.584f);
    m.upper_arm_length = 0.9f, m.forearm_length = 1.15f, m.thigh_length = 1.328f, m.shin_length = 1.701f;
    m.rider_bone_pivots = bone_pivots;

    // The shape files, wheels and rider are common to all rows. Only the six part models and the
    // bike texture set further down vary.
    m.frame_shape_file = "@generic_frame.shp";
    m.fork_upper_shape_file = "@generic_fork_upper.shp";
    m.fork_lower_shape_file = "@generic_fork_lower.shp";
    m.swingarm_shape_file = "@generic_swingarm.shp";
    m.front_wheel_model_file = "@front_wheel.zm", m.front_wheel_shape_file = "@front_wheel.shp";
    m.rear_wheel_model_file = "@rear_wheel.zm", m.rear_wheel_shape_file = "@rear_wheel.shp";
    m.wheels_texture_file = "@wheels.png";
    m.helmet_model_file = "@rider_head.zm", m.helmet_texture_file = "@rider_head.png";
    m.rider_body_model_file = "@rider_body.zm", m.rider_body_fp_model_file = "@rider_body_fp.zm";
    m.rider_shape_file = "@generic_rider.shp", m.gear_texture_file = "@rider_body.png";
    m.rider_plate_model_file = "@rider_plate.zm";

    if (kind == FOUR_STROKE) {
        m.frame_mass = 4.24f, m.fork_mass = 0.703125f, m.swingarm_mass = 0.504375f;
        m.engine_inertia = 0.004882812f, m.clutch_stiffness = 7500, m.clutch_damping = 0.75f;
        // The gap between the two leaves room for the drop in revs on an upshift. From first to
        // second in gears_tern250, 12500 rpm becomes 12500 x 1.75 / 2.142857, about 10208, at the
        // same road speed, still above 8000.
        m.shift_down_rpm = 8000, m.shift_up_rpm = 12500;
    } else {
        m.frame_mass = kind == TWO_STROKE ? 3.65375f : 3.34125f;
        m.fork_mass = 0.7396875f, m.swingarm_mass = 0.541875f;
        // The 125 has the same inertia as the four-stroke; the 50 has about a quarter of it.
        m.engine_inertia = kind == TWO_STROKE ? 0.004882812f : 0.001193576f;
        m.clutch_stiffness = kind == TWO_STROKE ? 7500 : 1200;
        m.clutch_damping = kind == TWO_STROKE ? 0.75f : 1;
        m.shift_down_rpm = 9400, m.shift_up_rpm = 12000;
    }
    // Drag depends on the class alone, while the full-throttle curve is passed in by each row.
    const torque_table closed = kind == FOUR_STROKE ? closed_250f() : kind == TWO_STROKE ? closed_125 : closed_50;
    for (int k = 0; k < TORQUE_ENTRIES; k++) {
        m.torque_closed[k] = closed.v[k];
        m.torque_full[k] = full.v[k];
    }

    m.primary_ratio = primary;
    m.countershaft_teeth = countershaft, m.rear_teeth = rear;
    for (int i = 0; i < 6; i++) m.gear_ratios[i] = g.r[i];
    m.top_rpm = top_rpm;
    m.frame_model_file = files.frame;
    m.fork_upper_model_file = files.fork_upper;
    m.fork_lower_model_file = files.fork_lower;
    m.swingarm_model_file = files.swingarm;
    m.side_plates_model_file = files.side_plates;
    m.front_plate_model_file = files.front_plate;
    m.bike_texture_file = texture;
    return m;
}

// One set of names serves every model year of a bike, and the 50 rows borrow the sets of the 125s,
// so changing a prefix affects several rows.
constexpr prefix_files tern250 = PREFIX_FILES("@tern250");
constexpr prefix_files kite250f = PREFIX_FILES("@kite250f");
constexpr prefix_files wren250 = PREFIX_FILES("@wren250");
constexpr prefix_files swift250f = PREFIX_FILES("@swift250f");
constexpr prefix_files tern125 = PREFIX_FILES("@tern125");
constexpr prefix_files kite125 = PREFIX_FILES("@kite125");
constexpr prefix_files wren125 = PREFIX_FILES("@wren125");
constexpr prefix_files swift125 = PREFIX_FILES("@swift125");
constexpr prefix_files mx125 = PREFIX_FILES("@125mx");

// Order matters to the fallback in bike_model_lookup: the first name containing "250f" is
// kite250f(2009), since tern250(2009) has no f after 250, and the first containing "125" is
// tern125. Too many rows for the array fail to compile, but too few would leave zeroed rows with a
// null name, which the name searches would pass to strcmp.
constexpr bike_model rows[BIKE_MODEL_COUNT] = {
    make_row("tern250(2009)", FOUR_STROKE, 3.166667f, 13, 51, gears_tern250, 13250, tern250, "@tern250.png",
             full_tern250_2009),
    make_row("kite250f(2009)", FOUR_STROKE, 3.35f, 13, 48, gears_kite250f, 13250, kite250f, "@kite250f.png",
             four_stroke(19.6f, 9000)),
    make_row("wren250(2009)", FOUR_STROKE, 3.210526f, 13, 48, gears_wren250, 13250, wren250, "@wren250.png",
             four_stroke(19.2f, 8500)),
    make_row("swift250f(2009)", FOUR_STROKE, 3.352941f, 13, 48, gears_swift250f, 13250, swift250f, "@swift250f.png",
             four_stroke(20.1f, 9500)),
    make_row("tern250(2008)", FOUR_STROKE, 3.166667f, 13, 51, gears_tern250, 13250, tern250, "@tern250.png",
             four_stroke(20.0f, 8500)),
    make_row("kite250f(2008)", FOUR_STROKE, 3.35f, 13, 48, gears_kite250f, 13250, kite250f, "@kite250f.png",
             four_stroke(19.3f, 9000)),
    make_row("wren250(2008)", FOUR_STROKE, 3.210526f, 13, 48, gears_wren250, 13250, wren250, "@wren250.png",
             four_stroke(18.9f, 8500)),
    make_row("swift250f(2008)", FOUR_STROKE, 3.352941f, 13, 48, gears_swift250f, 13250, swift250f, "@swift250f.png",
             four_stroke(19.8f, 9500)),
    make_row("tern125", TWO_STROKE, 3.15f, 13, 52, gearbox{{2.357143f, 1.866667f, 1.578947f, 1.294118f, 1.133333f, -1}},
             12750, tern125, "@tern125.png", full_tern125),
    make_row("kite125", TWO_STROKE, 3.2f, 13, 51, gearbox{{2.384615f, 1.857143f, 1.529412f, 1.294118f, 1.125f, 1}},
             12750, kite125, "@kite125.png", two_stroke(16.6f, 10000, 12750)),
    make_row("wren125", TWO_STROKE, 3.368421f, 12, 50, gearbox{{2.071429f, 1.6875f, 1.444444f, 1.2f, 1.052632f, 0.95f}},
             13750, wren125, "@wren125.png", two_stroke(17.1f, 10500, 13750)),
    make_row("swift125", TWO_STROKE, 3.368421f, 13, 48,
             gearbox{{2.384615f, 1.933333f, 1.588235f, 1.352941f, 1.2f, 1.095238f}}, 12750, swift125, "@swift125.png",
             two_stroke(16.2f, 9500, 12750)),
    make_row("125mx", TWO_STROKE, 3.043478f, 13, 50, gearbox{{2.461539f, 2, 1.647059f, 1.4f, 1.210526f, 1.090909f}},
             12750, mx125, "@125mx.png", two_stroke(16.9f, 10000, 12750)),
    make_row("tern250(2007)", FOUR_STROKE, 3.166667f, 13, 51, gears_tern250, 13250, tern250, "@tern250.png",
             four_stroke(19.5f, 8000)),
    make_row("kite250f(2007)", FOUR_STROKE, 3.35f, 13, 48, gears_kite250f, 13250, kite250f, "@kite250f.png",
             four_stroke(18.8f, 9000)),
    make_row("wren250(2007)", FOUR_STROKE, 3.210526f, 13, 48, gears_wren250, 13250, wren250, "@wren250.png",
             four_stroke(18.5f, 8000)),
    make_row("swift250f(2007)", FOUR_STROKE, 3.352941f, 13, 48, gears_swift250f, 13250, swift250f, "@swift250f.png",
             four_stroke(19.4f, 9000)),
    make_row("swift250f_se(2006)", FOUR_STROKE, 3.352941f, 13, 48, gears_swift250f, 13250, swift250f,
             "@swift250f_se.png", four_stroke(20.2f, 9500)),
    make_row("tern50", FIFTY, 3.714286f, 12, 55, gears_50, 12750, tern125, "@tern125.png", full_50),
    make_row("kite50", FIFTY, 3.714286f, 12, 55, gears_50, 12750, kite125, "@kite125.png", full_50),
    make_row("wren50", FIFTY, 3.714286f, 12, 55, gears_50, 13750, wren125, "@wren125.png", full_50),
    make_row("swift50", FIFTY, 3.714286f, 12, 55, gears_50, 12750, swift125, "@swift125.png", full_50),
};

// Clamps the fraction, interpolates and converts the unit. The range may rise or fall, as only the
// difference of its ends is used.
float shown(const float range[2], float fraction, float factor)
{
    float f = fraction >= 0.0f ? (fraction <= 1.0f ? fraction : 1.0f) : 0.0f; // NaN gives 0
    return (range[0] + f * (range[1] - range[0])) * factor;
}

} // namespace

// The searches below stop at the null, so it must stay last. A new row needs a larger
// BIKE_MODEL_COUNT and its own entry here; without the entry the array still compiles but the row
// cannot be found.
const bike_model* const bike_models[BIKE_MODEL_COUNT + 1] = {
    &rows[0],  &rows[1],  &rows[2],  &rows[3],  &rows[4],  &rows[5],  &rows[6],  &rows[7],
    &rows[8],  &rows[9],  &rows[10], &rows[11], &rows[12], &rows[13], &rows[14], &rows[15],
    &rows[16], &rows[17], &rows[18], &rows[19], &rows[20], &rows[21], nullptr,
};

const bike_model* bike_model_find(const char* model_name)
{
    if (model_name == nullptr) return nullptr;
    // The year is part of the key, so "tern250" alone matches no row while "tern250(2009)" does.
    for (const bike_model* const* row = bike_models; *row; row++)
        if (std::strcmp((*row)->name, model_name) == 0) return *row;
    return nullptr;
}

// Finds the first row with text anywhere in its name. bike_model_lookup uses the result without a
// null check, so the table must keep at least one "125" name and one "250f" name.
static const bike_model* first_containing(const char* text)
{
    for (const bike_model* const* row = bike_models; *row; row++)
        if (std::strstr((*row)->name, text)) return *row;
    return nullptr;
}

const bike_model* bike_model_lookup(const char* model_name)
{
    if (const bike_model* row = bike_model_find(model_name)) return row;
    // strstr and the %s below need a real string, so a null name is treated as an empty one and
    // ends up with the "250f" row.
    const char* wanted = model_name ? model_name : "";
    const bike_model* row = first_containing(std::strstr(wanted, "125") ? "125" : "250f");
    // The fixed text takes 43 characters and the two names at most 20 each, so the line always
    // fits; longer names are cut in the message only.
    char line[96];
    std::snprintf(line, sizeof line, "bike info for '%.20s' not found using '%.20s' instead", wanted, row->name);
    con_print(line);
    return row;
}

float bike_model_torque(const bike_model* row, float rpm, float throttle)
{
    float x = rpm * 0.002f;
    // Clamped before the conversion to int, which is undefined for values out of range. NaN fails
    // the first comparison and becomes 0.
    x = x >= 0.0f ? (x <= 49.0f ? x : 49.0f) : 0.0f;
    int i = int(x);
    float f = x - float(i);
    // At x = 49 there is no next entry, so j stays on the last one and f is 0.
    int j = i + 1 < TORQUE_ENTRIES ? i + 1 : TORQUE_ENTRIES - 1;
    float closed = row->torque_closed[i] + (row->torque_closed[j] - row->torque_closed[i]) * f;
    float full = row->torque_full[i] + (row->torque_full[j] - row->torque_full[i]) * f;
    // Blends the two curves by throttle. On the tern250(2009) row at 8250 rpm closed is -7 and
    // full is 20.33, so half throttle gives -7 + 0.5 x 27.33 = 6.665. Throttle is not clamped
    // here; values outside 0..1 extrapolate.
    return closed + throttle * (full - closed);
}

float bike_model_fork_spring_shown(const bike_model* row, float fraction)
{
    // The factor is half the one used for the shock, so the upper end, 698.8477 lb/ft, shows as
    // 0.52 kg/mm where the full conversion would give 1.04.
    return shown(row->fork_spring_range, fraction, 0.0007440819724087572f);
}
float bike_model_fork_preload_shown(const bike_model* row, float fraction)
{
    return shown(row->fork_preload_range, fraction, 304.8f);
}
float bike_model_fork_oil_shown(const bike_model* row, float fraction)
{
    return shown(row->fork_oil_range, fraction, 304.8f);
}
float bike_model_shock_spring_shown(const bike_model* row, float fraction)
{
    // The full conversion from lb/ft to kg/mm, 0.45359237 / 304.8. The range shows as 3.3 to 6.0.
    return shown(row->shock_spring_range, fraction, 0.0014881639448175144f);
}
float bike_model_shock_preload_shown(const bike_model* row, float fraction)
{
    return shown(row->shock_preload_range, fraction, 304.8f);
}
float bike_model_front_teeth(const bike_model* row) { return row->countershaft_teeth; }
float bike_model_rear_teeth(const bike_model* row) { return row->rear_teeth; }
