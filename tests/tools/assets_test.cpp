// The generated track assets read back through the game's own readers: ground tiles that join without
// seams and carry their corner kinds where their names say, the tileinfo, the statue models, textures
// and shapes, the roost picture and the flaggers' sequence. Two runs give the same bytes.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/img.h"
#include "services/mdl.h"
#include "services/shp.h"
#include "services/tex.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "tools/datagen/gen_assets.h"

#if __has_include("world/tileinfo.h")
#include "world/tileinfo.h"
#include "test_scratch.h"
#define ASSETS_HAVE_TILEINFO 1
#endif

namespace fs = std::filesystem;

namespace {

// The platform layer's log goes to a file of this process, never into the real home.
const bool own_log = [] {
    if (getenv("VEXA_LOGFILE")) return true;
    test_private_log();
    return true;
}();

std::string slurp(const fs::path& p) { return test_read_file(p.string()); }

std::string mask_name(int32_t mask)
{
    std::string s;
    for (int bit = 3; bit >= 0; bit--) s += ((mask >> bit) & 1) ? '1' : '0';
    return s;
}

std::string tile_file(int32_t mask)
{
    if (mask == 0) return "dirt.png";
    if (mask == 15) return "grass.png";
    return "dirt-grass-" + mask_name(mask) + ".png";
}

bool generate(const std::string& root, gen_ground_kinds& kinds)
{
    fs::create_directories(root + "quarry");
    return gen_ground_tiles(root + "quarry", 1, kinds) && gen_object_assets(root) && gen_flagger_assets(root);
}

struct picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // level 0 only
    const uint8_t* at(int32_t x, int32_t y) const { return &rgba[((size_t)y * width + x) * 4]; }
};

picture load_png(const std::string& name)
{
    picture p;
    uint8_t* pixels = nullptr;
    if (img_load_rgba(name.c_str(), &pixels, &p.width, &p.height) != 1) return p;
    p.rgba.assign(pixels, pixels + (size_t)p.width * p.height * 4);
    free(pixels);
    return p;
}

picture load_ppm(const std::string& name)
{
    picture p;
    vf_stream* s = vf_open(name.c_str(), "rb");
    if (!s) return p;
    char magic[16] = {};
    uint8_t* pixels = nullptr;
    if (vf_scanf(s, "%15s", magic) == 1 && img_read_ppm(magic, s, &pixels, &p.width, &p.height) == 1) {
        p.rgba.resize((size_t)p.width * p.height * 4);
        for (size_t i = 0; i < (size_t)p.width * p.height; i++) {
            memcpy(&p.rgba[i * 4], &pixels[i * 3], 3);
            p.rgba[i * 4 + 3] = 255;
        }
        free(pixels);
    }
    vf_close(s);
    return p;
}

bool power_of_two(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Spread of the brightness: a flat colour gives 0.
double brightness_spread(const picture& p)
{
    double sum = 0, sum2 = 0;
    size_t n = (size_t)p.width * p.height;
    for (size_t i = 0; i < n; i++) {
        double v = p.rgba[i * 4] + p.rgba[i * 4 + 1] + p.rgba[i * 4 + 2];
        sum += v;
        sum2 += v * v;
    }
    double mean = sum / n;
    return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

// Mean colour difference between column (or row) a of one picture and b of another.
double line_difference(const picture& p, int32_t a, const picture& q, int32_t b, bool columns)
{
    double d = 0;
    for (int32_t i = 0; i < p.width; i++) {
        const uint8_t* x = columns ? p.at(a, i) : p.at(i, a);
        const uint8_t* y = columns ? q.at(b, i) : q.at(i, b);
        for (int c = 0; c < 3; c++) d += std::abs((int)x[c] - (int)y[c]);
    }
    return d / p.width;
}

struct mesh {
    float shininess = 0;
    int32_t vertices = 0;
    std::vector<float> data; // 8 per vertex: position, normal, u, v (as the reader stores them)
    std::vector<int32_t> tris;
};

// The model through the game's reader, mesh by mesh; false when it gives no model.
bool read_zm(const std::string& name, std::vector<mesh>& meshes)
{
    model* first = mdl_read_zm(name.c_str());
    if (!first) return false;
    for (const model* m = first; m; m = m->next) {
        mesh out;
        out.shininess = m->shininess;
        out.vertices = m->vertex_count;
        for (int32_t v = 0; v < m->vertex_count; v++) {
            out.data.insert(out.data.end(), m->positions + 3 * v, m->positions + 3 * v + 3);
            out.data.insert(out.data.end(), m->normals + 3 * v, m->normals + 3 * v + 3);
            out.data.insert(out.data.end(), m->texcoords + 2 * v, m->texcoords + 2 * v + 2);
        }
        out.tris.assign(m->triangles, m->triangles + 3 * m->triangle_count);
        meshes.push_back(out);
    }
    mdl_free_meshes(first);
    return true;
}

struct Assets : testing::Test {
    static inline std::string root;
    static inline gen_ground_kinds kinds;
    static inline gen_ground_kinds kinds_again;
    static inline bool generated = false;

    static void SetUpTestSuite()
    {
        root = testing::TempDir() + "assets_" + std::to_string(getpid()) + "/";
        fs::remove_all(root);
        generated = generate(root + "a/", kinds) && generate(root + "b/", kinds_again);
    }
    static void TearDownTestSuite() { fs::remove_all(root); }
    void SetUp() override
    {
        ASSERT_TRUE(generated);
        // Data names resolve into the first run's files; the real home is never searched.
        fs::create_directories(root + "home");
        setenv("XDG_DATA_HOME", (root + "home").c_str(), 1);
        setenv("SKARVEL_HOME", (root + "a").c_str(), 1);
        vfs_reset_for_tests();
    }
    void TearDown() override
    {
        unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
    }
};

TEST_F(Assets, TwoRunsWriteTheSameFiles)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root + "a")) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), root + "a").string();
        names.insert(rel);
        EXPECT_EQ(slurp(e.path()), slurp(root + "b/" + rel)) << rel;
    }
    std::set<std::string> expected = {"quarry/tileinfo", "quarry/dirt-alt1.png", "roost.png", "flag.seq",
                                      "flagger.png"};
    for (int32_t mask = 0; mask < 16; mask++) expected.insert("quarry/" + tile_file(mask));
    for (const char* object : {"startgate", "haybale", "banner", "tyres"})
        for (const char* ext : {".zm", ".ppm", ".shp"}) expected.insert(std::string(object) + ext);
    for (int32_t f = 0; f < GEN_FLAG_FRAMES; f++) expected.insert("flag-" + std::to_string(f) + ".png");
    EXPECT_EQ(names, expected); // no temporary file left behind either
    for (int32_t m = 0; m < 16; m++) EXPECT_EQ(kinds.transition[m], kinds_again.transition[m]);
}

TEST_F(Assets, GroundTilesAreNoisyOpaquePowerOfTwoPictures)
{
    for (int32_t mask = 0; mask < 16; mask++) {
        picture p = load_png("@quarry/" + tile_file(mask));
        ASSERT_EQ(p.width, GEN_GROUND_TILE_SIZE) << mask;
        ASSERT_EQ(p.height, GEN_GROUND_TILE_SIZE) << mask;
        for (size_t i = 3; i < p.rgba.size(); i += 4) ASSERT_EQ(p.rgba[i], 255) << mask;
        EXPECT_GT(brightness_spread(p), 12.0) << tile_file(mask);
    }
    picture alt = load_png("@quarry/dirt-alt1.png"), dirt = load_png("@quarry/dirt.png");
    ASSERT_EQ(alt.width, GEN_GROUND_TILE_SIZE);
    EXPECT_NE(alt.rgba, dirt.rgba);
}

// Grass where the name's mask has a '1', dirt elsewhere: first character = top-left (lower x, lower z),
// then top-right, bottom-left, bottom-right.
TEST_F(Assets, TransitionCornersFollowTheMask)
{
    const int32_t S = GEN_GROUND_TILE_SIZE, m = S / 16, k = S / 8; // window start, corner block
    const int32_t corner_x[4] = {m, S - m - k, m, S - m - k}, corner_y[4] = {m, m, S - m - k, S - m - k};
    for (int32_t mask = 1; mask < 15; mask++) {
        picture p = load_png("@quarry/" + tile_file(mask));
        ASSERT_EQ(p.width, S);
        for (int corner = 0; corner < 4; corner++) {
            double green = 0; // G - R over the block at that corner
            for (int32_t y = corner_y[corner]; y < corner_y[corner] + k; y++)
                for (int32_t x = corner_x[corner]; x < corner_x[corner] + k; x++)
                    green += (int)p.at(x, y)[1] - (int)p.at(x, y)[0];
            bool grass = (mask >> (3 - corner)) & 1;
            EXPECT_EQ(green > 0, grass) << tile_file(mask) << " corner " << corner;
        }
    }
}

// Along an edge whose two corners are of one kind the tile shows exactly the plain tile of that kind.
TEST_F(Assets, EdgesOfOneKindMatchThePlainTile)
{
    const int32_t S = GEN_GROUND_TILE_SIZE, first = S / 16, last = S - S / 16 - 1;
    picture plain[2] = {load_png("@quarry/dirt.png"), load_png("@quarry/grass.png")};
    picture alt = load_png("@quarry/dirt-alt1.png");
    struct edge {
        int bit_a, bit_b; // the corners at its ends (3 = top-left ... 0 = bottom-right)
        int32_t line;
        bool column;
    } edges[4] = {{3, 2, first, false}, {1, 0, last, false}, {3, 1, first, true}, {2, 0, last, true}};
    auto same_line = [&](const picture& a, const picture& b, const edge& e) {
        for (int32_t i = 0; i < S; i++) {
            const uint8_t* x = e.column ? a.at(e.line, i) : a.at(i, e.line);
            const uint8_t* y = e.column ? b.at(e.line, i) : b.at(i, e.line);
            if (memcmp(x, y, 4) != 0) return false;
        }
        return true;
    };
    for (int32_t mask = 0; mask < 16; mask++) {
        picture p = load_png("@quarry/" + tile_file(mask));
        for (const edge& e : edges) {
            int a = (mask >> e.bit_a) & 1, b = (mask >> e.bit_b) & 1;
            if (a == b) {
                EXPECT_TRUE(same_line(p, plain[a], e)) << tile_file(mask) << " edge " << e.bit_a << e.bit_b;
            }
        }
    }
    for (const edge& e : edges) EXPECT_TRUE(same_line(alt, plain[0], e)) << "dirt-alt1.png edge " << e.bit_a << e.bit_b;
}

// Side by side as the terrain shows them (the middle 7/8 of each), tiles whose shared corners agree
// join as smoothly as neighbouring texels inside a tile.
TEST_F(Assets, NeighbouringTilesJoinWithoutSeams)
{
    const int32_t S = GEN_GROUND_TILE_SIZE, first = S / 16, last = S - S / 16 - 1;
    std::vector<picture> tiles;
    for (int32_t mask = 0; mask < 16; mask++) tiles.push_back(load_png("@quarry/" + tile_file(mask)));
    double worst_inside = 0, worst_seam = 0;
    for (int32_t left = 0; left < 16; left++)
        for (int32_t right = 0; right < 16; right++) {
            // horizontal neighbours: left's right corners (bits 2, 0) are right's left corners (bits 3, 1)
            if (((left >> 2) & 1) == ((right >> 3) & 1) && (left & 1) == ((right >> 1) & 1)) {
                worst_seam = std::max(worst_seam, line_difference(tiles[left], last, tiles[right], first, true));
            }
            // vertical neighbours: the upper tile's bottom corners (bits 1, 0) are the lower's top (3, 2)
            if (((left >> 1) & 1) == ((right >> 3) & 1) && (left & 1) == ((right >> 2) & 1)) {
                worst_seam = std::max(worst_seam, line_difference(tiles[left], last, tiles[right], first, false));
            }
        }
    for (int32_t mask = 0; mask < 16; mask++)
        for (int32_t i = first; i < last; i++) {
            worst_inside = std::max(worst_inside, line_difference(tiles[mask], i, tiles[mask], i + 1, true));
            worst_inside = std::max(worst_inside, line_difference(tiles[mask], i, tiles[mask], i + 1, false));
        }
    EXPECT_LE(worst_seam, worst_inside);
    // the measure does see a real seam: dirt beside grass
    EXPECT_GT(line_difference(tiles[0], last, tiles[15], first, true), 2 * worst_inside);
}

TEST_F(Assets, TileinfoListsThePlainTilesFirstAndEveryTransition)
{
    std::string info = slurp(root + "a/quarry/tileinfo");
    std::vector<std::string> textures;
    std::istringstream in(info);
    std::string line;
    int addtiles = 0;
    while (std::getline(in, line)) {
        if (line.rfind("texture ", 0) == 0) textures.push_back(line.substr(8));
        addtiles += line == "addtile";
    }
    ASSERT_EQ(textures.size(), 17u);
    EXPECT_EQ(addtiles, 17);
    EXPECT_EQ(textures[kinds.dirt], "@quarry/dirt.png");
    EXPECT_EQ(textures[kinds.grass], "@quarry/grass.png");
    EXPECT_EQ(textures[kinds.alt], "@quarry/dirt-alt1.png");
    EXPECT_EQ(kinds.dirt, 0);
    EXPECT_EQ(kinds.grass, 1);
    std::set<int32_t> used = {kinds.alt};
    for (int32_t mask = 0; mask < 16; mask++) {
        ASSERT_GE(kinds.transition[mask], 0);
        ASSERT_LT(kinds.transition[mask], 17);
        EXPECT_EQ(textures[kinds.transition[mask]], "@quarry/" + tile_file(mask)) << mask;
        used.insert(kinds.transition[mask]);
    }
    EXPECT_EQ(used.size(), 17u); // every tile is reachable from the kinds
    for (const std::string& t : textures) EXPECT_TRUE(fs::exists(root + "a/" + t.substr(1))) << t;
}

#ifdef ASSETS_HAVE_TILEINFO
std::vector<std::string> texture_names;
uint32_t record_texture(const char* name)
{
    texture_names.push_back(name);
    return (uint32_t)texture_names.size();
}
int no_image(const char*, uint8_t**, int32_t*, int32_t*) { return 0; }
const char* no_name(uint32_t) { return nullptr; }
const char* no_image_name(const uint8_t*) { return nullptr; }

TEST_F(Assets, GameTileReaderGivesTheKindsAndCurves)
{
    static tile_desc tiles[TILE_TYPES_MAX];
    ter_picture_source saved = ter_pictures;
    ter_pictures = {record_texture, no_image, no_name, no_image_name};
    texture_names.clear();
    vf_stream* s = vf_open("@quarry/tileinfo", "rb");
    ASSERT_NE(s, nullptr);
    int32_t count = tileinfo_read(s, 0, tiles);
    vf_close(s);
    ter_pictures = saved;
    ASSERT_EQ(count, 17);
    EXPECT_EQ(tiles[kinds.dirt].word, 0);
    EXPECT_EQ(tiles[kinds.grass].word, (1 << 16) | (1 << 8));
    EXPECT_EQ(tiles[kinds.alt].word, 0); // an alternative of dirt
    for (int32_t mask = 1; mask < 15; mask++)
        EXPECT_EQ(tiles[kinds.transition[mask]].word, 0 * 65536 + 1 * 256 + mask) << mask;
    const tile_desc& dirt = tiles[kinds.dirt];
    const tile_desc& grass = tiles[kinds.grass];
    for (int i = 0; i < 4; i++) {
        EXPECT_GT(dirt.friction[i], grass.friction[i]) << i;
        EXPECT_GT(dirt.friction_speed[i], 0.0f);
        EXPECT_LT(dirt.roll[i % 2][0], grass.roll[i % 2][0]);
    }
    EXPECT_EQ(dirt.friction_speed[4], 0.0f); // the curve ends after its four points
    for (const tile_desc* t : {&dirt, &grass}) {
        EXPECT_EQ(t->roost[0].kind, ROOST_DIRT);
        EXPECT_EQ(t->roost[1].kind, ROOST_NONE);
        ASSERT_GE(t->roost[0].texture, 1u);
        ASSERT_LE(t->roost[0].texture, texture_names.size());
        EXPECT_EQ(texture_names[t->roost[0].texture - 1], "@roost.png");
    }
    EXPECT_GT(dirt.roost[0].count, grass.roost[0].count);
    // Thrown dirt stays low: from a tyre of 1.05 ft spinning at any rate up to its fast speed, a clod
    // leaves from at most the spread angle back along the tread, upward at the tread's speed times
    // the angle's sine (plus half the jitter), and rises no more than 10 ft.
    for (const tile_desc* t : {&dirt, &grass}) {
        const roost_type& r = t->roost[0];
        float highest = 0;
        for (float w = 1; w <= r.fast_speed; w += 1) {
            const float f = std::clamp((w * w - r.slow_speed * r.slow_speed) /
                                           (r.fast_speed * r.fast_speed - r.slow_speed * r.slow_speed),
                                       0.0f, 1.0f);
            const float theta = r.slow_angle + (r.fast_angle - r.slow_angle) * f;
            const float up = (w * 1.05f * std::sin(std::min(theta, 1.5707964f)) + r.randomize / 2) * r.vscale;
            highest = std::max(highest, up * up / 64);
        }
        EXPECT_LT(highest, 10.0f) << (t == &dirt ? "dirt" : "grass");
    }
}
#endif

struct object_case {
    const char* name;
    float width, height, depth; // of the model's box, feet (x, y, z)
    float tolerance;
};

const object_case kObjects[] = {
    {"haybale", 4.0f, 2.0f, 2.5f, 0.1f},
    {"banner", 8.0f, 3.3f, 0.32f, 0.05f},
    {"tyres", 2.0f, 1.98f, 2.0f, 0.1f},
};

struct box3 {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    void add(const float* p, float r = 0)
    {
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(lo[i], p[i] - r);
            hi[i] = std::max(hi[i], p[i] + r);
        }
    }
};

// Every model reads completely, its triangles face the way its normals say and its texture
// coordinates stay inside its texture, which is a noisy power-of-two picture.
TEST_F(Assets, ModelsReadWithOutwardTrianglesAndTheirTextures)
{
    for (const char* name : {"startgate", "haybale", "banner", "tyres"}) {
        std::vector<mesh> meshes;
        ASSERT_TRUE(read_zm(std::string("@") + name + ".zm", meshes)) << name;
        int32_t vertices = 0;
        for (const mesh& m : meshes) {
            vertices += m.vertices;
            EXPECT_GE(m.shininess, 0.0f) << name; // not environment-mapped
            for (int32_t v = 0; v < m.vertices; v++) {
                const float* d = &m.data[(size_t)v * 8];
                EXPECT_NEAR(d[3] * d[3] + d[4] * d[4] + d[5] * d[5], 1.0f, 0.01f) << name << " vertex " << v;
                EXPECT_GE(d[6], 0.0f);
                EXPECT_LE(d[6], 1.0f);
                EXPECT_GE(d[7], 0.0f);
                EXPECT_LE(d[7], 1.0f);
            }
            for (size_t t = 0; t < m.tris.size(); t += 3) {
                const int32_t* i = &m.tris[t];
                ASSERT_TRUE(i[0] >= 0 && i[0] < m.vertices && i[1] >= 0 && i[1] < m.vertices && i[2] >= 0 &&
                            i[2] < m.vertices)
                    << name;
                const float *a = &m.data[(size_t)i[0] * 8], *b = &m.data[(size_t)i[1] * 8],
                            *c = &m.data[(size_t)i[2] * 8];
                float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
                float avg = 0;
                for (int k = 0; k < 3; k++) avg += n[k] * (a[3 + k] + b[3 + k] + c[3 + k]);
                EXPECT_GT(avg, 0.0f) << name << " triangle " << t / 3;
            }
        }
        EXPECT_LT(vertices, 1000) << name;
        picture tex = load_ppm(std::string("@") + name + ".ppm");
        ASSERT_GT(tex.width, 0) << name;
        EXPECT_TRUE(power_of_two(tex.width) && power_of_two(tex.height)) << name;
        EXPECT_GT(brightness_spread(tex), 10.0) << name;
    }
}

// The shapes stand where the models stand: each sphere set's box lies close around the model's box.
TEST_F(Assets, ShapesCoverTheirModels)
{
    for (const object_case& o : kObjects) {
        std::vector<mesh> meshes;
        ASSERT_TRUE(read_zm(std::string("@") + o.name + ".zm", meshes));
        box3 model;
        for (const mesh& m : meshes)
            for (int32_t v = 0; v < m.vertices; v++) model.add(&m.data[(size_t)v * 8]);
        EXPECT_NEAR(model.hi[0] - model.lo[0], o.width, o.tolerance) << o.name;
        EXPECT_NEAR(model.hi[1] - model.lo[1], o.height, o.tolerance) << o.name;
        EXPECT_NEAR(model.hi[2] - model.lo[2], o.depth, o.tolerance) << o.name;
        EXPECT_NEAR(model.lo[1], 0.0f, 0.05f) << o.name << " stands on the ground";

        shape* s = shp_load((std::string("@") + o.name + ".shp").c_str());
        ASSERT_NE(s, nullptr) << o.name;
        ASSERT_GT(s->count, 0);
        box3 spheres;
        for (int32_t i = 0; i < s->count; i++) {
            const shape_sphere& q = s->spheres[i];
            spheres.add(&q.x, q.radius);
            EXPECT_GT(q.friction, 0.0f);
            EXPECT_GT(q.spring, q.damping);
            EXPECT_GT(q.damping, 0.0f);
        }
        for (int k = 0; k < 3; k += 2) { // across the ground: within a foot of the model
            EXPECT_NEAR(spheres.lo[k], model.lo[k], 1.0f) << o.name << " axis " << k;
            EXPECT_NEAR(spheres.hi[k], model.hi[k], 1.0f) << o.name << " axis " << k;
        }
        EXPECT_LE(spheres.lo[1], 0.3f) << o.name; // reaches down to what a wheel hits
        EXPECT_LT(s->radius, 5.0f) << o.name;
    }
}

// The starting gate is hinged on its x axis at the origin; the fallen grate lies flat on the rider's
// side (+z), and the race's tilt of 3/16 pi about x lifts it into the front wheel's way.
TEST_F(Assets, StartingGateLiesFlatAndRisesWithTheRaceTilt)
{
    std::vector<mesh> meshes;
    ASSERT_TRUE(read_zm("@startgate.zm", meshes));
    const float theta = 0.5890486f;
    box3 rest, raised;
    for (const mesh& m : meshes)
        for (int32_t v = 0; v < m.vertices; v++) {
            const float* p = &m.data[(size_t)v * 8];
            rest.add(p);
            float up[3] = {p[0], std::cos(theta) * p[1] + std::sin(theta) * p[2],
                           -std::sin(theta) * p[1] + std::cos(theta) * p[2]};
            raised.add(up);
        }
    EXPECT_NEAR(rest.lo[1], 0.0f, 0.05f);
    EXPECT_LE(rest.hi[1], 0.21f); // lies flat: riders of later laps cross it at full speed
    EXPECT_GT(rest.lo[2], -0.2f); // all on the rider's side of the hinge
    EXPECT_GT(rest.hi[2], 1.5f);
    EXPECT_GT(raised.hi[1], 1.0f);            // stands up when tilted
    EXPECT_GT(raised.lo[1], -0.2f);           // without sinking into the ground
    EXPECT_GT(rest.hi[0] - rest.lo[0], 3.0f); // spans a starting lane
    EXPECT_LT(rest.hi[0] - rest.lo[0], 4.0f);

    shape* s = shp_load("@startgate.shp");
    ASSERT_NE(s, nullptr);
    for (int32_t i = 0; i < s->count; i++) {
        EXPECT_GT(s->spheres[i].z, 0.0f);
        EXPECT_LE(s->spheres[i].y + s->spheres[i].radius, 0.15f) << i; // no kicker when down
    }
}

TEST_F(Assets, RoostIsASoftClodThatFadesToTheBorder)
{
    picture p = load_png("@roost.png");
    ASSERT_GT(p.width, 0);
    EXPECT_TRUE(power_of_two(p.width) && power_of_two(p.height));
    int partial = 0;
    for (int32_t y = 0; y < p.height; y++)
        for (int32_t x = 0; x < p.width; x++) {
            uint8_t a = p.at(x, y)[3];
            if (x == 0 || y == 0 || x == p.width - 1 || y == p.height - 1) {
                EXPECT_EQ(a, 0) << x << "," << y;
            }
            partial += a > 0 && a < 255;
        }
    EXPECT_EQ(p.at(p.width / 2, p.height / 2)[3], 255);
    EXPECT_GT(partial, p.width); // soft edges, not a cut-out
}

// The sequence as the animation loader reads it: header, entries, then frames by PNG name, all of one
// power-of-two size and depth; each frame is a figure standing on the picture's bottom with a clear border.
TEST_F(Assets, FlagSequenceReadsAsAnAnimation)
{
    vf_stream* s = vf_open("@flag.seq", "rb");
    ASSERT_NE(s, nullptr);
    char word[16] = {};
    ASSERT_EQ(vf_scanf(s, "%15s", word), 1);
    EXPECT_STREQ(word, "ANIM1");
    int length = 0, frames = 0, period = 0, loop = 0;
    ASSERT_EQ(vf_scanf(s, "%d %d %d %d", &length, &frames, &period, &loop), 4);
    EXPECT_EQ(frames, GEN_FLAG_FRAMES);
    EXPECT_GE(length, frames);
    EXPECT_GE(period, 1);
    EXPECT_EQ(loop, 1);
    std::set<int> shown;
    for (int i = 0; i < length; i++) {
        int entry = -1;
        ASSERT_EQ(vf_scanf(s, "%d ", &entry), 1);
        EXPECT_GE(entry, 0);
        EXPECT_LT(entry, frames);
        shown.insert(entry);
    }
    EXPECT_EQ((int)shown.size(), frames);
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < frames; f++) {
        ASSERT_EQ(vf_scanf(s, "%15s", word), 1) << f;
        ASSERT_STREQ(word, "PNG");
        char line[1024] = {};
        ASSERT_NE(vf_gets(s, line, sizeof line), nullptr);
        std::string name = line;
        name.erase(0, name.find_first_not_of(" \t\r\n"));
        name.erase(name.find_last_not_of(" \t\r\n") + 1);
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0, depth = 0;
        ASSERT_EQ(img_read_png(name.c_str(), &pixels, &w, &h, &depth), 1) << name;
        EXPECT_EQ(w, GEN_FLAG_WIDTH);
        EXPECT_EQ(h, GEN_FLAG_HEIGHT);
        EXPECT_EQ(depth, 4);
        std::vector<uint8_t> level0(pixels, pixels + (size_t)w * h * 4);
        free(pixels);
        for (int32_t x = 0; x < w; x++) {
            EXPECT_EQ(level0[(size_t)x * 4 + 3], 0) << name;                 // top row
            EXPECT_EQ(level0[((size_t)(h - 1) * w + x) * 4 + 3], 0) << name; // bottom row
        }
        for (int32_t y = 0; y < h; y++) {
            EXPECT_EQ(level0[(size_t)y * w * 4 + 3], 0) << name;
            EXPECT_EQ(level0[((size_t)y * w + w - 1) * 4 + 3], 0) << name;
        }
        int feet = 0;
        for (int32_t x = 0; x < w; x++) feet += level0[((size_t)(h - 6) * w + x) * 4 + 3] == 255;
        EXPECT_GT(feet, 10) << name;
        pictures.push_back(level0);
    }
    vf_close(s);
    for (int f = 1; f < frames; f++) EXPECT_NE(pictures[f], pictures[f - 1]) << "frame " << f << " does not move";

    picture still = load_png("@flagger.png");
    EXPECT_EQ(still.width, GEN_FLAG_WIDTH);
    EXPECT_EQ(still.height, GEN_FLAG_HEIGHT);
}

vexa_window* test_window()
{
    (void)own_log;
    static vexa_window* window = vexa_gl_open("Skarvel assets test", 64, 64, 32, 0, 16, 0, 0);
    return window;
}

std::vector<uint8_t> texture_level0(uint32_t tid)
{
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, tid);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> texels((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// Through the texture cache: the flag becomes one animated texture that shows frame f at tick f x period,
// and every statue, tile and particle picture makes a texture.
TEST_F(Assets, TextureCacheAnimatesTheFlagAndLoadsEveryPicture)
{
    if (!test_window()) GTEST_SKIP() << "no display";
    texture_detail = 0;
    uint32_t flag = tex_get("@flag.seq");
    ASSERT_NE(flag, 0u);
    for (int32_t f = GEN_FLAG_FRAMES - 1; f >= 0; f--) {
        tex_anim_update(f * GEN_FLAG_PERIOD + GEN_FLAG_PERIOD / 2);
        picture frame = load_png("@flag-" + std::to_string(f) + ".png");
        ASSERT_EQ(frame.width, GEN_FLAG_WIDTH);
        EXPECT_TRUE(texture_level0(flag) == frame.rgba) << "frame " << f;
    }
    tex_anim_update(GEN_FLAG_FRAMES * GEN_FLAG_PERIOD); // loops back to the first frame
    EXPECT_TRUE(texture_level0(flag) == load_png("@flag-0.png").rgba);
    std::vector<std::string> names = {"@flagger.png", "@roost.png", "@quarry/dirt-alt1.png"};
    for (const char* object : {"startgate", "haybale", "banner", "tyres"})
        names.push_back(std::string("@") + object + ".ppm");
    for (int32_t mask = 0; mask < 16; mask++) names.push_back("@quarry/" + tile_file(mask));
    for (const std::string& n : names) EXPECT_NE(tex_get(n.c_str()), 0u) << n;
}

} // namespace
