// The generated bike and rider data read back through the game's data layer, model reader and model
// drawing: every file the bike model table names opens, the works skin finds its own part models, the
// models load without a warning with their levels of detail and within their triangle budgets, the
// rider's bones sit where the table's pivots say, the shapes are mirrored sphere sets around their
// bodies, and a drawn bike shows its make's colours. Two runs write the same bytes.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/globals.h"
#include "services/gl_test_window.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/shp.h"
#include "services/tex.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "tools/datagen/gen_bike.h"
#include "test_scratch.h"

namespace fs = std::filesystem;

namespace {

// The model table's rows: name, file prefix and bike texture.
struct table_row {
    const char* name;
    const char* prefix;
    const char* texture;
};
const table_row kRows[22] = {
    {"tern250(2009)", "@tern250", "@tern250.png"},
    {"kite250f(2009)", "@kite250f", "@kite250f.png"},
    {"wren250(2009)", "@wren250", "@wren250.png"},
    {"swift250f(2009)", "@swift250f", "@swift250f.png"},
    {"tern250(2008)", "@tern250", "@tern250.png"},
    {"kite250f(2008)", "@kite250f", "@kite250f.png"},
    {"wren250(2008)", "@wren250", "@wren250.png"},
    {"swift250f(2008)", "@swift250f", "@swift250f.png"},
    {"tern125", "@tern125", "@tern125.png"},
    {"kite125", "@kite125", "@kite125.png"},
    {"wren125", "@wren125", "@wren125.png"},
    {"swift125", "@swift125", "@swift125.png"},
    {"125mx", "@125mx", "@125mx.png"},
    {"tern250(2007)", "@tern250", "@tern250.png"},
    {"kite250f(2007)", "@kite250f", "@kite250f.png"},
    {"wren250(2007)", "@wren250", "@wren250.png"},
    {"swift250f(2007)", "@swift250f", "@swift250f.png"},
    {"swift250f_se(2006)", "@swift250f", "@swift250f_se.png"},
    {"tern50", "@tern125", "@tern125.png"},
    {"kite50", "@kite125", "@kite125.png"},
    {"wren50", "@wren125", "@wren125.png"},
    {"swift50", "@swift125", "@swift125.png"},
};
const char* const kPartSuffixes[6] = {"_frame.zm",    "_fork_upper.zm",  "_fork_lower.zm",
                                      "_swingarm.zm", "_side_plates.zm", "_front_plate.zm"};
// Names every row shares.
const char* const kShared[] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.zm",    "@front_wheel.shp",        "@rear_wheel.zm",          "@rear_wheel.shp",
    "@wheels.png",        "@rider_head.zm",          "@rider_head.png",         "@rider_body.zm",
    "@rider_body_fp.zm",  "@generic_rider.shp",      "@rider_body.png",         "@rider_plate.zm",
};

// The table's rider bone pivots and the bodies' rest positions, as the table gives them.
const float kPivots[9][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0.0f, -0.88f, 0.01f},
};
struct rest_pos {
    float x, y, z;
};
const rest_pos kFramePos = {0, 1.98f, 3.6f}, kForkUpperPos = {0, 2.9f, 2.16f}, kForkLowerPos = {0, 1.77f, 1.59f},
               kSwingarmPos = {0, 1.34f, 4.99f}, kFrontAxle = {0, 1.09f, 1.11f}, kRearAxle = {0, 1.04f, 6.0f};

// The distinct file prefixes of the rows, in table order.
std::vector<std::string> table_prefixes()
{
    std::vector<std::string> out;
    for (const table_row& r : kRows)
        if (std::find(out.begin(), out.end(), r.prefix) == out.end()) out.push_back(r.prefix);
    return out;
}

struct BikeData : testing::Test {
    std::string home;
    void SetUp() override
    {
        home = test_scratch_dir("bike_data");
        setenv("XDG_DATA_HOME", home.c_str(), 1); // nothing of the real home is read
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
    }
    void TearDown() override
    {
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
        fs::remove_all(home);
    }
};

bool opens(const std::string& name)
{
    vf_stream* s = vf_open(name.c_str(), "rb");
    bool ok = s && vf_getc(s) >= 0;
    vf_close(s);
    return ok;
}

std::string slurp(const fs::path& p) { return test_read_file(p.string()); }

// The skin word as bike creation takes it: in the part after the last '/', from the first '-' up to
// the next '-'; none with fewer than two.
std::string skin_word(const std::string& skin)
{
    std::string file = skin.substr(skin.find_last_of('/') == std::string::npos ? 0 : skin.find_last_of('/') + 1);
    size_t a = file.find('-');
    if (a == std::string::npos) return "";
    size_t b = file.find('-', a + 1);
    return b == std::string::npos ? "" : file.substr(a, b - a);
}

TEST_F(BikeData, EveryFileTheModelTableNamesOpens)
{
    for (const table_row& r : kRows) {
        for (const char* suffix : kPartSuffixes)
            EXPECT_TRUE(opens(std::string(r.prefix) + suffix)) << r.name << " " << r.prefix << suffix;
        EXPECT_TRUE(opens(r.texture)) << r.name;
    }
    for (const char* name : kShared) EXPECT_TRUE(opens(name)) << name;
    // the skins the robot riders wear
    for (const char* p :
         {"tern250", "kite250f", "wren250", "swift250f", "tern125", "kite125", "wren125", "swift125", "125mx"})
        for (const char* alt : {"-alt1.png", "-alt2.png"}) EXPECT_TRUE(opens(std::string("@") + p + alt)) << p << alt;
    for (const char* n :
         {"@rider_body-alt1.png", "@rider_body-alt2.png", "@rider_body-alt3.png", "@rider_head-alt1.png",
          "@rider_head-alt2.png", "@rider_head-alt3.png", "@wheels-alt1.png", "@wheels-alt2.png"})
        EXPECT_TRUE(opens(n)) << n;
}

// A skin whose name carries a word loads every bike part under that word; the works frame is its own.
TEST_F(BikeData, WorksSkinFindsItsOwnPartModels)
{
    const std::string skin = "@tern250-fast-works.png";
    ASSERT_TRUE(opens(skin));
    std::string word = skin_word(skin);
    ASSERT_EQ(word, "-fast");
    for (const char* suffix : kPartSuffixes) {
        std::string part = std::string("@tern250") + suffix;
        std::string variant = part.substr(0, part.size() - 3) + word + ".zm";
        EXPECT_TRUE(opens(variant)) << variant;
    }
    EXPECT_NE(slurp(std::string(SKARVEL_DATA_DIR) + "/tern250_frame-fast.zm"),
              slurp(std::string(SKARVEL_DATA_DIR) + "/tern250_frame.zm"));
}

int32_t triangles(const model* m)
{
    int32_t t = 0;
    for (; m; m = m->next) t += m->triangle_count;
    return t;
}

std::vector<std::string> all_models()
{
    std::vector<std::string> names;
    for (const std::string& prefix : table_prefixes())
        for (const char* suffix : kPartSuffixes) names.push_back(prefix + suffix);
    for (const char* suffix : kPartSuffixes) {
        std::string s = suffix;
        names.push_back("@tern250" + s.substr(0, s.size() - 3) + "-fast.zm");
    }
    for (const char* n : {"@front_wheel.zm", "@rear_wheel.zm", "@rider_head.zm", "@rider_body.zm", "@rider_body_fp.zm",
                          "@rider_plate.zm"})
        names.push_back(n);
    return names;
}

bool skinned(const std::string& name)
{
    return name == "@rider_body.zm" || name == "@rider_body_fp.zm" || name == "@rider_plate.zm";
}

// Every model reads without a warning, each mesh is whole (indices in range, unit normals, texture
// coordinates on the texture), the two coarser levels hang off it at 16 and 64 ft with no more
// triangles than the finer, and the finest bike and rider stay about their budgets.
TEST_F(BikeData, ModelsLoadCleanlyWithLevelsWithinBudget)
{
    ASSERT_NE(gl_test_window(), nullptr);
    memset(&con_ring, 0, sizeof con_ring);
    std::vector<std::string> names = all_models();
    for (const std::string& name : names) {
        model* m = mdl_get(name.c_str());
        ASSERT_NE(m, nullptr) << name;
        std::vector<float> factors;
        int32_t finer = triangles(m);
        for (model* level = m; level; level = level->coarser) {
            if (level != m) {
                factors.push_back(level->detail_factor);
                EXPECT_LE(triangles(level), finer) << name;
                finer = triangles(level);
            }
            for (const model* mesh = level; mesh; mesh = mesh->next) {
                EXPECT_GT(mesh->triangle_count, 0) << name;
                EXPECT_EQ(mesh->bone_count, skinned(name) ? 9 : 0) << name;
                for (int32_t i = 0; i < 3 * mesh->triangle_count; i++)
                    ASSERT_TRUE(mesh->triangles[i] >= 0 && mesh->triangles[i] < mesh->vertex_count) << name;
                for (int32_t v = 0; v < mesh->vertex_count; v++) {
                    const float* n = mesh->normals + 3 * (v + (mesh->bone_count ? mesh->vertex_count : 0));
                    ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 0.02f) << name << " vertex " << v;
                    ASSERT_GE(mesh->texcoords[2 * v], 0.0f) << name;
                    ASSERT_LE(mesh->texcoords[2 * v], 1.0f) << name;
                    ASSERT_GE(mesh->texcoords[2 * v + 1], 0.0f) << name;
                    ASSERT_LE(mesh->texcoords[2 * v + 1], 1.0f) << name;
                }
            }
        }
        EXPECT_EQ(factors, (std::vector<float>{16.0f, 64.0f})) << name;
    }
    for (int i = 0; i < con_ring.next_line; i++)
        EXPECT_EQ(strstr(con_ring.lines[i], "arning"), nullptr) << con_ring.lines[i];
    for (const std::string& prefix : table_prefixes()) {
        int32_t bike = triangles(mdl_get("@front_wheel.zm")) + triangles(mdl_get("@rear_wheel.zm"));
        for (const char* suffix : kPartSuffixes) bike += triangles(mdl_get((prefix + suffix).c_str()));
        EXPECT_LE(bike, 3300) << prefix << ": about 3000 triangles a bike";
    }
    int32_t rider = triangles(mdl_get("@rider_body.zm")) + triangles(mdl_get("@rider_head.zm")) +
        triangles(mdl_get("@rider_plate.zm"));
    EXPECT_LE(rider, 2000);
    mdl_free_all();
}

// Each bone's vertices run from its pivot along the bone's axis to the next joint or the limb's end,
// and reach the pivot: a model drawn with the game's pose bends at the joints the table names.
TEST_F(BikeData, RiderBonesSitAtTheTablePivots)
{
    struct bone_span {
        int bone, axis; // axis that runs along the bone
        float to;       // the far end of the bone along that axis
    };
    const bone_span spans[9] = {
        {0, 0, -2.8f},  {1, 0, 2.8f},    {2, 0, -1.456f}, {3, 0, 1.456f}, {4, 1, -3.95f},
        {5, 1, -3.95f}, {6, 1, -2.208f}, {7, 1, -2.208f}, {8, 1, 1.1f},
    };
    ASSERT_NE(gl_test_window(), nullptr);
    for (const char* name : {"@rider_body.zm", "@rider_body_fp.zm"}) {
        model* m = mdl_read_zm(name);
        ASSERT_NE(m, nullptr) << name;
        ASSERT_EQ(m->bone_count, 9);
        const float* rest = m->positions + 3 * m->vertex_count;
        for (const bone_span& s : spans) {
            if ((s.bone == 8 || s.bone == 2 || s.bone == 3) && strstr(name, "_fp"))
                continue; // the first-person body has no torso and starts at the elbows
            const float* pivot = kPivots[s.bone];
            float from = pivot[s.axis], lo = std::min(from, s.to) - 0.35f, hi = std::max(from, s.to) + 0.35f;
            int32_t count = 0;
            float nearest = 1e9f;
            for (int32_t v = 0; v < m->vertex_count; v++) {
                const float* w = m->weights + 9 * v;
                if (std::max_element(w, w + 9) - w != s.bone) continue;
                const float* p = rest + 3 * v;
                count++;
                EXPECT_GE(p[s.axis], lo) << name << " bone " << s.bone;
                EXPECT_LE(p[s.axis], hi) << name << " bone " << s.bone;
                nearest = std::min(nearest, std::fabs(p[s.axis] - from));
            }
            EXPECT_GT(count, 0) << name << " bone " << s.bone;
            EXPECT_LT(nearest, 0.15f) << name << " bone " << s.bone << " does not reach its pivot";
        }
        mdl_free_meshes(m);
    }
    // the back number follows the torso
    model* plate = mdl_read_zm("@rider_plate.zm");
    ASSERT_NE(plate, nullptr);
    for (int32_t v = 0; v < plate->vertex_count; v++) EXPECT_FLOAT_EQ(plate->weights[9 * v + 8], 1.0f);
    mdl_free_meshes(plate);
}

struct box3 {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    void add(const float* p)
    {
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
};

// Sphere sets of 4 to 10, mirrored across x, each sphere inside its part model's box (both in the body's
// frame); the wheels' spheres sit on the tyre's ring with the tube's radius.
TEST_F(BikeData, ShapesAreMirroredSphereSetsOnTheirParts)
{
    struct shape_case {
        const char* shape;
        const char* model; // null: a wheel ring
        float ring;
    };
    const shape_case cases[] = {
        {"@generic_frame.shp", "@tern250_frame.zm", 0},
        {"@generic_fork_upper.shp", "@tern250_fork_upper.zm", 0},
        {"@generic_fork_lower.shp", "@tern250_fork_lower.zm", 0},
        {"@generic_swingarm.shp", "@tern250_swingarm.zm", 0},
        {"@front_wheel.shp", nullptr, 0.8333333f},
        {"@rear_wheel.shp", nullptr, 0.75f},
        {"@generic_rider.shp", nullptr, 0},
    };
    ASSERT_NE(gl_test_window(), nullptr);
    for (const shape_case& c : cases) {
        shape* s = shp_load(c.shape);
        ASSERT_NE(s, nullptr) << c.shape;
        EXPECT_GE(s->count, 4) << c.shape;
        EXPECT_LE(s->count, 10) << c.shape;
        for (int32_t i = 0; i < s->count; i++) {
            const shape_sphere& a = s->spheres[i];
            bool mirrored = false;
            for (int32_t j = 0; j < s->count; j++) {
                const shape_sphere& b = s->spheres[j];
                mirrored = mirrored ||
                    (std::fabs(a.x + b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f &&
                     std::fabs(a.radius - b.radius) < 1e-3f);
            }
            EXPECT_TRUE(mirrored) << c.shape << " sphere " << i;
            EXPECT_GT(a.friction, 0.0f);
            EXPECT_GT(a.spring, a.damping);
            EXPECT_GT(a.damping, 0.0f);
            if (c.ring > 0) {
                EXPECT_NEAR(a.radius, 0.3333333f, 1e-3f) << c.shape;
                EXPECT_NEAR(a.x, 0.0f, 1e-4f);
                EXPECT_NEAR(std::hypot(a.y, a.z), c.ring, 1e-3f) << c.shape;
            }
        }
        if (!c.model) continue;
        model* m = mdl_read_zm(c.model);
        ASSERT_NE(m, nullptr) << c.model;
        box3 b;
        for (const model* mesh = m; mesh; mesh = mesh->next)
            for (int32_t v = 0; v < mesh->vertex_count; v++) b.add(mesh->positions + 3 * v);
        mdl_free_meshes(m);
        for (int32_t i = 0; i < s->count; i++) {
            const float* p = &s->spheres[i].x;
            for (int k = 0; k < 3; k++) {
                EXPECT_GE(p[k], b.lo[k] - 0.05f) << c.shape << " sphere " << i << " axis " << k;
                EXPECT_LE(p[k], b.hi[k] + 0.05f) << c.shape << " sphere " << i << " axis " << k;
            }
        }
    }
    // the rider's head sphere stands at the table's head point
    shape* rider = shp_load("@generic_rider.shp");
    ASSERT_NE(rider, nullptr);
    float best = 1e9f;
    for (int32_t i = 0; i < rider->count; i++)
        best = std::min(best, std::hypot(rider->spheres[i].y - 0.808383f, rider->spheres[i].z + 0.9433694f));
    EXPECT_LT(best, 0.05f);
}

// The bike at rest seen from its right side: reddish pixels for the make in red, bluish for the one in
// blue, and the picture spans the bike from the front tyre to the rear fender.
TEST_F(BikeData, DrawnBikeShowsItsMakesColoursAndLength)
{
    ASSERT_NE(gl_test_window(), nullptr);
    texture_detail = 0;
    struct tint {
        int red = 0, blue = 0;
        int x0 = 256, x1 = -1, y0 = 256, y1 = -1;
    };
    auto draw = [](const std::string& p) {
        glViewport(0, 0, 256, 256);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-7.5, 0.5, 0, 8, -10, 10); // seen from +x: screen x = -z, screen y = y
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(-90, 0, 1, 0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        struct part {
            std::string model, texture;
            rest_pos at;
        } parts[] = {
            {p + "_frame.zm", p + ".png", kFramePos},          {p + "_fork_upper.zm", p + ".png", kForkUpperPos},
            {p + "_fork_lower.zm", p + ".png", kForkLowerPos}, {p + "_swingarm.zm", p + ".png", kSwingarmPos},
            {"@front_wheel.zm", "@wheels.png", kFrontAxle},    {"@rear_wheel.zm", "@wheels.png", kRearAxle},
        };
        for (const part& q : parts) {
            model* m = mdl_get(q.model.c_str());
            ASSERT_NE(m, nullptr) << q.model;
            glBindTexture(GL_TEXTURE_2D, tex_get(q.texture.c_str()));
            glPushMatrix();
            glTranslatef(q.at.x, q.at.y, q.at.z);
            const float at[3] = {q.at.x, q.at.y, q.at.z}, id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            camera_position[0] = at[0], camera_position[1] = at[1], camera_position[2] = at[2];
            mdl_draw_plain(m, at, at, id);
            glPopMatrix();
        }
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
    };
    auto measure = [](const std::vector<uint8_t>& px) {
        tint t;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++) {
                const uint8_t* c = &px[4 * (y * 256 + x)];
                if (c[0] + c[1] + c[2] < 20) continue;
                t.x0 = std::min(t.x0, x), t.x1 = std::max(t.x1, x), t.y0 = std::min(t.y0, y), t.y1 = std::max(t.y1, y);
                t.red += c[0] > c[1] + 80 && c[0] > c[2] + 80;
                t.blue += c[2] > c[0] + 80 && c[2] > c[1] + 30;
            }
        return t;
    };
    vexa_window* w = gl_test_window();
    ASSERT_TRUE(vexa_gl_begin_frame(w));
    draw("@tern250");
    tint red = measure(gl_test_read_rgba());
    draw("@wren250");
    tint blue = measure(gl_test_read_rgba());
    vexa_gl_end_frame(w);
    EXPECT_GT(red.red, 10 * std::max(red.blue, 20));
    EXPECT_GT(blue.blue, 10 * std::max(blue.red, 20));
    // 32 pixels a foot: from the front tyre (z = 1.11 - 1.17) to the fender's tip (z = 7.1), ground to seat
    EXPECT_NEAR(red.x0, (7.5f - 7.12f) * 32, 6);
    EXPECT_NEAR(red.x1, (7.5f + 0.06f) * 32, 6);
    EXPECT_LE(red.y0, 4);
    EXPECT_NEAR(red.y1, 4.13f * 32, 8); // the handlebar's grips
    mdl_free_all();
}

TEST(BikeDataRuns, TwoRunsWriteTheSameFiles)
{
    std::string root = test_scratch_dir("bike_runs") + "/";
    fs::create_directories(root + "a");
    fs::create_directories(root + "b");
    ASSERT_TRUE(gen_bike_assets(root + "a"));
    ASSERT_TRUE(gen_bike_assets(root + "b"));
    int files = 0;
    for (const auto& e : fs::directory_iterator(root + "a")) {
        std::string name = e.path().filename().string();
        files++;
        EXPECT_EQ(slurp(e.path()), slurp(root + "b/" + name)) << name;
        EXPECT_EQ(slurp(e.path()), slurp(std::string(SKARVEL_DATA_DIR) + "/" + name))
            << name << " differs from the build's data";
    }
    EXPECT_GT(files, 0);
    fs::remove_all(root);
}

} // namespace
