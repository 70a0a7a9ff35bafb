// Level choice, skinning and software reflection coordinates: the CPU side of model drawing.
#include <gtest/gtest.h>

#include <ostream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/globals.h"
#include "services/mdl.h"
#include "mdl_text.h"

namespace {

struct lod_case {
    float distance, bias;
    int expected; // index of the level drawn: 0 base, 1 factor 2, 2 factor 8
};
std::ostream& operator<<(std::ostream& out, const lod_case& c)
{
    return out << "distance " << c.distance << " bias " << c.bias;
}

class MdlLevelChoice : public testing::TestWithParam<lod_case> {};

TEST_P(MdlLevelChoice, PicksLevel)
{
    model base{}, lod1{}, lod3{};
    lod1.detail_factor = 2;
    lod3.detail_factor = 8;
    base.coarser = &lod1;
    lod1.coarser = &lod3;
    model* levels[3] = {&base, &lod1, &lod3};
    const lod_case& c = GetParam();
    lod_scale = 1;
    lod_bias = c.bias;
    camera_position[0] = 10, camera_position[1] = 20, camera_position[2] = 30;
    // the distance along a diagonal, so all three axes count
    float step = c.distance / std::sqrt(3.0f);
    float position[3] = {10 + step, 20 - step, 30 + step};
    EXPECT_EQ(mdl_choose_level(&base, position), levels[c.expected]) << "distance " << c.distance << " bias " << c.bias;
    lod_bias = 0;
}

INSTANTIATE_TEST_SUITE_P(Distances, MdlLevelChoice,
                         testing::Values(lod_case{0, 0, 0}, lod_case{1.9f, 0, 0}, lod_case{2.0001f, 0, 1},
                                         lod_case{7.9f, 0, 1}, lod_case{8.0001f, 0, 2}, lod_case{100, 0, 2},
                                         // a bias of 4 takes factor 2 at any distance, factor 8 from 4 on
                                         lod_case{0, 4, 1}, lod_case{3.9f, 4, 1}, lod_case{4.0001f, 4, 2}));

TEST(MdlLevelChoice, EqualityTakesTheCoarserLevelAndScaleStretchesDistance)
{
    model base{}, lod1{};
    lod1.detail_factor = 2;
    base.coarser = &lod1;
    camera_position[0] = camera_position[1] = camera_position[2] = 0;
    float at2[3] = {2, 0, 0};
    lod_scale = 1;
    EXPECT_EQ(mdl_choose_level(&base, at2), &lod1);
    float at1[3] = {1, 0, 0};
    EXPECT_EQ(mdl_choose_level(&base, at1), &base);
    lod_scale = 2; // distances count double
    EXPECT_EQ(mdl_choose_level(&base, at1), &lod1);
    lod_scale = 1;
}

// Three vertices: 0 on bone 0, 1 on bone 1, 2 shared 0.25 / 0.75.
const char* two_bone_mesh = "ZM2 2 rig\n"
                            "32 1 1 1 1 3 1\n"
                            "1 0 0  0 0 1  0 0  1 0\n"
                            "0 2 0  1 0 0  0 0  0 1\n"
                            "2 2 0  0 1 0  0 0  1 3\n"
                            "0 1 2\n";

const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// 90 degrees about +z, columns first: R(x) maps +x to +y and +y to -x.
const float quarter_z[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};

TEST(MdlSkin, RotatedBoneMovesExactlyItsWeightedVertices)
{
    model* m = mdl_test_read_text(two_bone_mesh);
    ASSERT_NE(m, nullptr);
    float pivots[6] = {0, 0, 0, 0, 1, 0};
    float positions[6] = {0, 0, 0, 0, 1, 0}; // both pivots where they rest
    float rotations[18];
    for (int k = 0; k < 9; k++) rotations[k] = identity[k], rotations[9 + k] = quarter_z[k];
    mdl_skin(m, pivots, positions, rotations, 2);

    const float* p = m->positions;
    // vertex 0 only on the resting bone: unchanged
    EXPECT_FLOAT_EQ(p[0], 1);
    EXPECT_FLOAT_EQ(p[1], 0);
    // vertex 1 on the turned bone: (0,2) about the pivot (0,1) goes to (-1,1)
    EXPECT_NEAR(p[3], -1, 1e-6);
    EXPECT_NEAR(p[4], 1, 1e-6);
    EXPECT_NEAR(m->normals[3], 0, 1e-6); // its normal +x turns to +y
    EXPECT_NEAR(m->normals[4], 1, 1e-6);
    // vertex 2: 0.25 of (2,2) plus 0.75 of (2,2) turned about (0,1), which is (-1,3)
    EXPECT_NEAR(p[6], 0.25f * 2 + 0.75f * -1, 1e-6);
    EXPECT_NEAR(p[7], 0.25f * 2 + 0.75f * 3, 1e-6);
    float n2[3] = {m->normals[6], m->normals[7], m->normals[8]};
    EXPECT_NEAR(std::sqrt(n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2]), 1, 1e-6); // renormalised
    // the rest halves are untouched
    EXPECT_FLOAT_EQ(p[9 + 3], 0);
    EXPECT_FLOAT_EQ(p[9 + 4], 2);

    // Back to the identity: the rest pose again.
    for (int k = 0; k < 9; k++) rotations[9 + k] = identity[k];
    mdl_skin(m, pivots, positions, rotations, 2);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(p[k], p[9 + k], 1e-6) << k;
    mdl_free_meshes(m);
}

TEST(MdlSkin, BonePositionsTranslateAndWrongCountsChangeNothing)
{
    model* m = mdl_test_read_text(two_bone_mesh);
    ASSERT_NE(m, nullptr);
    float pivots[6] = {0, 0, 0, 0, 1, 0};
    float moved[6] = {5, 0, 0, 5, 1, 0}; // both bones carried 5 along +x
    float rotations[18];
    for (int k = 0; k < 9; k++) rotations[k] = identity[k], rotations[9 + k] = identity[k];
    mdl_skin(m, pivots, moved, rotations, 1); // the mesh has 2 bones: ignored
    EXPECT_FLOAT_EQ(m->positions[0], 1);
    mdl_skin(m, pivots, moved, rotations, 2);
    for (int v = 0; v < 3; v++) EXPECT_NEAR(m->positions[3 * v], m->positions[9 + 3 * v] + 5, 1e-6);
    mdl_free_meshes(m);
}

TEST(MdlSkin, RigidMeshIsNeverSkinned)
{
    model* m = mdl_test_read_text("3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    mdl_skin(m, nullptr, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(m->positions[3], 1);
    mdl_free_meshes(m);
}

// One vertex at the model's origin; the eye looks at it along +x.
struct env_case {
    const char* what;
    float normal[3];
    float eye[3];
    float orientation[9];
    float s, t;
};
std::ostream& operator<<(std::ostream& out, const env_case& c) { return out << c.what; }

class MdlEnvCoords : public testing::TestWithParam<env_case> {};

TEST_P(MdlEnvCoords, PolarMapping)
{
    const env_case& c = GetParam();
    char text[256];
    snprintf(text, sizeof text, "ZM1\n-1 1 1 1 1 1 0\n0 0 0 %g %g %g 0 0\n", c.normal[0], c.normal[1], c.normal[2]);
    model* m = mdl_test_read_text(text);
    ASSERT_NE(m, nullptr);
    float position[3] = {0, 0, 0};
    mdl_env_texcoords(m, c.eye, position, c.orientation);
    EXPECT_NEAR(m->texcoords[0], c.s, 1e-6) << c.what;
    EXPECT_NEAR(m->texcoords[1], c.t, 1e-6) << c.what;
    mdl_free_meshes(m);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, MdlEnvCoords,
    testing::Values(
        env_case{"grazing, reflected along +x", {0, 1, 0}, {-1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.75f, 0.5f},
        env_case{"grazing, reflected along +z", {0, 1, 0}, {0, 0, -1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.5f, 0.75f},
        env_case{"head on, back along -x", {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.25f, 0.5f},
        env_case{"looking down, reflected up", {0, 1, 0}, {0, 1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.5f, 0.5f},
        // the model turned 90 degrees about y: its own +x is world -z
        env_case{"turned model", {0, 1, 0}, {0, 0, 1}, {0, 0, 1, 0, 1, 0, -1, 0, 0}, 0.5f, 0.25f}));

} // namespace
