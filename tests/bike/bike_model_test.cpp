// The model table: its rows and order, the lookup with its fallbacks, and the torque tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "bike/bike_model.h"
#include "services/mem.h"

namespace {

// Reads the newest entry of the console ring. next_line is the slot after it, and adding
// CONSOLE_LINES - 1 before the modulo steps back one without going negative when next_line is 0.
std::string last_console_line() { return con_ring.lines[(con_ring.next_line + CONSOLE_LINES - 1) % CONSOLE_LINES]; }

// The expected position of each row. Order matters beyond this list, since FindIsExactAndNullSafe
// expects "kite250f(2008)" at index 5. Adding or moving a model means editing both places.
const char* const table_order[] = {
    "tern250(2009)", "kite250f(2009)",  "wren250(2009)",  "swift250f(2009)", "tern250(2008)",   "kite250f(2008)",
    "wren250(2008)", "swift250f(2008)", "tern125",        "kite125",         "wren125",         "swift125",
    "125mx",         "tern250(2007)",   "kite250f(2007)", "wren250(2007)",   "swift250f(2007)", "swift250f_se(2006)",
    "tern50",        "kite50",          "wren50",         "swift50",
};

TEST(BikeModels, TwentyTwoRowsInTableOrderThenNull)
{
    for (int i = 0; i < BIKE_MODEL_COUNT; i++) {
        // Stops the test on a null row, because the next line dereferences it.
        ASSERT_NE(bike_models[i], nullptr) << i;
        EXPECT_STREQ(bike_models[i]->name, table_order[i]);
    }
    // The array holds one element more than BIKE_MODEL_COUNT, a null that lets callers walk it
    // without knowing the count.
    EXPECT_EQ(bike_models[BIKE_MODEL_COUNT], nullptr);
}

TEST(BikeModels, ClassValuesAndGears)
{
    for (int i = 0; i < BIKE_MODEL_COUNT; i++) {
        const bike_model* m = bike_models[i];
        std::string cls = m->engine_class;
        std::string name = m->name;
        SCOPED_TRACE(name);
        // "50" is also the tail of "250", so a name such as "tern250(2008)" has to be ruled out
        // before the row counts as a 50.
        if (name.find("50") != std::string::npos && name.find("250") == std::string::npos)
            EXPECT_EQ(cls, "50");
        else if (name.find("125") != std::string::npos)
            EXPECT_EQ(cls, "125");
        else
            EXPECT_EQ(cls, "250f");
        if (cls == "250f") {
            // A ratio of -1 marks a gear that does not exist, so the last usable index here is 4.
            EXPECT_EQ(m->gear_ratios[5], -1.0f); // five gears
            EXPECT_FLOAT_EQ(m->frame_mass, 4.24f);
            EXPECT_EQ(m->clutch_stiffness, 7500.0f);
        } else if (cls == "50") {
            EXPECT_FLOAT_EQ(m->engine_inertia, 0.001193576f);
            EXPECT_EQ(m->clutch_stiffness, 1200.0f);
        }
        // The bike skin's own part models carry the texture's prefix.
        std::string prefix = m->bike_texture_file;
        // Cuts at the first underscore or dot, whichever comes sooner: "@swift250f_se.png" gives
        // "@swift250f", so the special edition is expected to share the plain model's parts.
        prefix = prefix.substr(0, prefix.find_first_of("_."));
        EXPECT_EQ(std::string(m->frame_model_file), prefix + "_frame.zm");
        EXPECT_EQ(std::string(m->front_plate_model_file), prefix + "_front_plate.zm");
    }
    EXPECT_GT(bike_model_find("kite125")->gear_ratios[5], 0.0f);
    EXPECT_STREQ(bike_model_find("swift250f_se(2006)")->bike_texture_file, "@swift250f_se.png");
    EXPECT_STREQ(bike_model_find("swift250f_se(2006)")->frame_model_file, "@swift250f_frame.zm");
    EXPECT_STREQ(bike_model_find("125mx")->side_plates_model_file, "@125mx_side_plates.zm");
    // This row borrows the 125's texture, so by the prefix rule in the loop above its frame and
    // front plate are "@wren125" files too.
    EXPECT_STREQ(bike_model_find("wren50")->bike_texture_file, "@wren125.png");
}

// One lookup: the name asked for (may be null), the name of the row that must come back, and
// whether a fallback line must appear on the console.
struct lookup_case {
    const char* asked;
    const char* found;
    bool logged;
};

// Lets gtest print a failing case readably. The null case needs its own text, because streaming a
// null char pointer is undefined.
void PrintTo(const lookup_case& c, std::ostream* os) { *os << (c.asked ? c.asked : "(null)"); }

class BikeModelLookup : public ::testing::TestWithParam<lookup_case> {};

TEST_P(BikeModelLookup, ExactElseClassFallbackWithLogLine)
{
    const lookup_case& c = GetParam();
    // Taken before the lookup, so an unchanged next_line afterwards proves that an exact match
    // printed nothing.
    const int32_t before = con_ring.next_line;
    const bike_model* row = bike_model_lookup(c.asked);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, c.found);
    if (c.logged) {
        // The message quotes at most 20 characters of the name, so the long case appears as
        // "a-very-long-model-na". Its "125" lies beyond that cut yet still selects tern125, so the
        // class is matched on the full name. A null name is quoted as empty.
        std::string asked = c.asked ? std::string(c.asked).substr(0, 20) : "";
        EXPECT_EQ(last_console_line(), "bike info for '" + asked + "' not found using '" + c.found + "' instead");
        // Confirms that the fallback belongs to the lookup alone: find returns null for the same
        // name.
        EXPECT_EQ(bike_model_find(c.asked), nullptr);
    } else {
        EXPECT_EQ(con_ring.next_line, before);
        EXPECT_EQ(bike_model_find(c.asked), row);
    }
}

// The fallback goes by class, not by make: "kite125(1999)" gets tern125 although a kite125 row
// exists. Names with no recognised class, including empty and null, get kite250f(2009), which is
// the second row of the table and not the first.
INSTANTIATE_TEST_SUITE_P(Names, BikeModelLookup,
                         ::testing::Values(lookup_case{"tern50", "tern50", false},
                                           lookup_case{"tern250(2009)", "tern250(2009)", false},
                                           lookup_case{"125mx", "125mx", false},
                                           lookup_case{"swift250f_se(2006)", "swift250f_se(2006)", false},
                                           lookup_case{"TERN50", "kite250f(2009)", true}, // exact means case too
                                           lookup_case{"quark450", "kite250f(2009)", true},
                                           lookup_case{"tern250(2010)", "kite250f(2009)", true}, // "250" but not "250f"
                                           lookup_case{"kite125(1999)", "tern125", true},
                                           lookup_case{"a-very-long-model-name-125-with-more", "tern125", true},
                                           lookup_case{"", "kite250f(2009)", true},
                                           lookup_case{nullptr, "kite250f(2009)", true}));

// A trailing space or a missing year is already a miss; find does no trimming or prefix matching.
TEST(BikeModels, FindIsExactAndNullSafe)
{
    EXPECT_EQ(bike_model_find(nullptr), nullptr);
    EXPECT_EQ(bike_model_find("tern125 "), nullptr);
    EXPECT_EQ(bike_model_find("kite250f"), nullptr);
    EXPECT_EQ(bike_model_find("kite250f(2008)"), bike_models[5]);
}

// ---- torque tables ----

struct envelope {
    // Inclusive bounds for a full-throttle table's highest torque and for the rpm at which it
    // occurs.
    float peak_low, peak_high;
    float rpm_low, rpm_high;
};

// Rows left out of the envelope test, two of them serving there as the reference for their class.
// All four 50s are listed, which is why that test needs envelopes for the 250f and 125 classes
// only.
const char* const measured_tables[] = {"tern250(2009)", "tern125", "tern50", "kite50", "wren50", "swift50"};

bool is_measured(const bike_model* m)
{
    for (const char* name : measured_tables)
        if (std::strcmp(m->name, name) == 0) return true;
    return false;
}

TEST(BikeTorque, EveryAuthoredTableInsideItsEnvelope)
{
    const envelope four = {18.3f, 20.3f, 8000, 9500};
    const envelope two = {15.9f, 17.4f, 9500, 10500};
    // Peaks seen so far as (torque, rpm) pairs. Two rows may share one of the values but not both,
    // so a table copied from another row is caught.
    std::set<std::pair<float, float>> peaks;
    int authored = 0;
    for (int r = 0; r < BIKE_MODEL_COUNT; r++) {
        const bike_model* m = bike_models[r];
        if (is_measured(m)) continue;
        SCOPED_TRACE(m->name);
        authored++;
        const bool four_stroke = std::strcmp(m->engine_class, "250f") == 0;
        ASSERT_TRUE(four_stroke || std::strcmp(m->engine_class, "125") == 0);
        const envelope& e = four_stroke ? four : two;
        const bike_model* measured = bike_model_find(four_stroke ? "tern250(2009)" : "tern125");
        const float* t = m->torque_full;

        int k_peak = 0;
        // The strict comparison keeps the first of equal maxima, so a flat top counts as part of
        // the fall, where equal neighbours are allowed.
        for (int k = 1; k < TORQUE_ENTRIES; k++)
            if (t[k] > t[k_peak]) k_peak = k;
        EXPECT_GE(t[k_peak], e.peak_low);
        EXPECT_LE(t[k_peak], e.peak_high);
        // Entries are 500 rpm apart, so the 250f range of 8000 to 9500 rpm means a peak index from
        // 16 to 19.
        EXPECT_GE(k_peak * 500.0f, e.rpm_low);
        EXPECT_LE(k_peak * 500.0f, e.rpm_high);
        EXPECT_TRUE(peaks.insert({t[k_peak], k_peak * 500.0f}).second) << "peak shared with another row";

        // The measured low-rpm plateau, a steady rise to the peak and a steady fall after it.
        for (int k = 0; k <= 4; k++) EXPECT_EQ(t[k], measured->torque_full[k]) << k;
        // Starts by comparing entry 5 (2500 rpm) with the last plateau entry, so the rise must
        // begin right there and never level off before the peak.
        for (int k = 5; k <= k_peak; k++) EXPECT_GT(t[k], t[k - 1]) << k;
        for (int k = k_peak + 1; k < TORQUE_ENTRIES; k++) EXPECT_LE(t[k], t[k - 1]) << k;

        // Positive up to near top_rpm, no drive from 750 rpm above it, braking at the end like the
        // measured table.
        EXPECT_GT(bike_model_torque(m, m->top_rpm, 1.0f), 0.0f);
        for (int k = 0; k < TORQUE_ENTRIES; k++) {
            // The margin of 750 rpm is one and a half entries, leaving room for the curve to cross
            // zero between table points just above top_rpm.
            if (k * 500.0f >= m->top_rpm + 750.0f) {
                EXPECT_LE(t[k], 0.0f) << k;
            }
        }
        EXPECT_LE(t[TORQUE_ENTRIES - 1], -10.0f);
        if (four_stroke) {
            EXPECT_EQ(t[28], 0.0f);                                      // 14 000 rpm
            EXPECT_NEAR(bike_model_torque(m, 14000, 1.0f), 0.0f, 1e-4f); // rpm x 0.002 in f32
            for (int k = 28; k < TORQUE_ENTRIES; k++) EXPECT_EQ(t[k], measured->torque_full[k]) << k;
        }
        // Automatic shifting stays inside the band the table drives in.
        EXPECT_LE(m->shift_down_rpm, k_peak * 500.0f);
        EXPECT_LT(m->shift_up_rpm, m->top_rpm);
    }
    // 22 rows less the 6 measured ones. This fails if a name in measured_tables no longer matches
    // a row, or if a model is added without updating the count.
    EXPECT_EQ(authored, 16);
}

TEST(BikeTorque, ClosedThrottleTablesPerClass)
{
    for (int r = 0; r < BIKE_MODEL_COUNT; r++) {
        const bike_model* m = bike_models[r];
        // The first character is enough to tell the classes "250f", "125" and "50" apart.
        const bike_model* first = bike_model_find(m->engine_class[0] == '2'       ? "tern250(2009)"
                                                      : m->engine_class[0] == '1' ? "tern125"
                                                                                  : "tern50");
        // Compares bytes, so the tables must be identical and not merely close.
        EXPECT_EQ(std::memcmp(m->torque_closed, first->torque_closed, sizeof m->torque_closed), 0) << m->name;
        EXPECT_EQ(m->torque_closed[0], 2.0f);
        EXPECT_EQ(m->torque_closed[3], 0.0f); // idle near 1500 rpm
    }
    const bike_model* f = bike_model_find("kite250f(2007)");
    // Index times 500 gives the rpm: entries 4, 7 and 49 are 2000, 3500 and 24500 rpm.
    EXPECT_EQ(f->torque_closed[4], -1.0f);
    EXPECT_EQ(f->torque_closed[7], -2.0f);
    EXPECT_EQ(f->torque_closed[49], -23.0f);
}

// One point on a model's torque surface. The name must be an exact row name, since the test passes
// the result of find straight on without a null check.
struct torque_case {
    const char* model;
    float rpm;
    float throttle;
    float expected;
};

void PrintTo(const torque_case& c, std::ostream* os) { *os << c.model << " at " << c.rpm << " rpm"; }

class BikeTorqueLookup : public ::testing::TestWithParam<torque_case> {};

TEST_P(BikeTorqueLookup, InterpolatesAndClampsAtTheEnds)
{
    const torque_case& c = GetParam();
    EXPECT_NEAR(bike_model_torque(bike_model_find(c.model), c.rpm, c.throttle), c.expected, 1e-4f);
}

// Worked points: 8750 rpm lies midway between the entries for 8500 and 9000, giving 20.31 at full
// throttle. 40000 rpm clamps to the last entry, where half throttle averages -11 and -23 to -17.
// -300 rpm clamps to entry 0.
INSTANTIATE_TEST_SUITE_P(Points, BikeTorqueLookup,
                         ::testing::Values(torque_case{"tern250(2009)", 14000, 1, 0},
                                           torque_case{"tern250(2009)", 8500, 1, 20.39f},
                                           torque_case{"tern250(2009)", 8750, 1, (20.39f + 20.23f) / 2},
                                           torque_case{"tern250(2009)", 8750, 0, -7.5f}, // closed: -7 and -8
                                           torque_case{"tern250(2009)", 24500, 1, -11},
                                           torque_case{"tern250(2009)", 40000, 0.5f, (-11.0f - 23.0f) / 2},
                                           torque_case{"tern125", -300, 1, 5},
                                           torque_case{"tern50", 9500, 1, 4.312261f},
                                           torque_case{"tern50", 750, 0.5f, 1.25f}));

// Fractions outside 0 to 1 act as the nearer end, so 2 gives the stiffest fork spring. Fork oil
// runs the other way: fraction 1 shows the smaller figure (76.2) and -1, taken as 0, the larger
// (127). NaN and infinity must still give finite figures.
TEST(BikeModels, ShownSetupValuesClampTheFraction)
{
    const bike_model* m = bike_model_find("tern250(2009)");
    EXPECT_NEAR(bike_model_fork_spring_shown(m, 0), 510.6964f * 0.00074408197f, 1e-5f);
    EXPECT_NEAR(bike_model_fork_spring_shown(m, 2), 698.8477f * 0.00074408197f, 1e-5f);
    EXPECT_NEAR(bike_model_fork_oil_shown(m, 1), 0.25f * 304.8f, 1e-3f);
    EXPECT_NEAR(bike_model_fork_oil_shown(m, -1), 0.4166667f * 304.8f, 1e-3f);
    EXPECT_NEAR(bike_model_fork_preload_shown(m, 0.5f), 0.04166667f * 304.8f, 1e-3f);
    EXPECT_NEAR(bike_model_shock_spring_shown(m, NAN), 2217.498f * 0.0014881639f, 1e-4f);
    EXPECT_NEAR(bike_model_shock_preload_shown(m, INFINITY), 0.0275f * 304.8f, 1e-3f);
    EXPECT_EQ(bike_model_front_teeth(bike_model_find("wren125")), 12.0f);
    EXPECT_EQ(bike_model_rear_teeth(bike_model_find("tern50")), 55.0f);
}

} // namespace
