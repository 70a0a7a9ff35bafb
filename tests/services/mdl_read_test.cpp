/*
 * Feeds small model texts to mdl_read_zm and checks the mesh chain that comes back, or the null
 * returned for damaged input. Apart from the missing-file test, each text goes through write_model
 * into a new file and read_text reads it. Vertex data lies in flat arrays, three floats for a
 * position, normal or tangent, two for a texture coordinate and one weight per bone, so the
 * indices in the checks are offsets into these. Malformed texts and tangent cases are tables run
 * through parameterised tests.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "services/mdl.h"
#include "test_scratch.h"

namespace {

// Writes text to a fresh file in a private folder and gives its real path.
std::string write_model(const std::string& text)
{
    // Both statics last for the whole process: the folder is made on the first call, and the
    // serial number gives each later text its own file.
    static std::string folder;
    static int serial = 0;
    if (folder.empty()) {
        folder = test_scratch_dir("mdl_read_");
    }
    std::string path = folder + "/m" + std::to_string(serial++) + ".zm";
    FILE* f = fopen(path.c_str(), "wb");
    // The length comes from the string, so an empty text still leaves an existing file of zero
    // bytes, which the "empty file" case needs.
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

// The temporary path string lives until the end of the full expression, so its c_str() stays valid
// during the read.
model* read_text(const std::string& text) { return mdl_read_zm(write_model(text).c_str()); }

// A null model counts as 0 meshes.
int mesh_count(const model* m)
{
    int n = 0;
    for (; m; m = m->next) n++;
    return n;
}

// The plain form has no version word or mesh header, only the vertex and triangle counts. Each
// vertex line is position, normal, u and v.
const char* plain_triangle = "3 1\n"
                             "0 0 0  0 0 1  0 0.25\n"
                             "1 0 0  0 0 1  1 0.25\n"
                             "0 1 0  0 0 1  0 1\n"
                             "0 1 2\n";

TEST(MdlRead, PlainFormIsOneWhiteMeshWithFlippedV)
{
    model* m = read_text(plain_triangle);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(m->vertex_count, 3);
    EXPECT_EQ(m->triangle_count, 1);
    EXPECT_EQ(m->bone_count, 0);
    // Without bones there is no weight array at all, so bone_count has to be checked before
    // weights is used.
    EXPECT_EQ(m->weights, nullptr);
    EXPECT_FLOAT_EQ(m->shininess, 32);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(m->colour[k], 1);
    EXPECT_EQ(m->env, 0);
    // Index 1 is the v of vertex 0, stored as 1 - 0.25 = 0.75; index 5 is the v of vertex 2,
    // stored as 1 - 1 = 0.
    EXPECT_FLOAT_EQ(m->texcoords[1], 0.75f);
    EXPECT_FLOAT_EQ(m->texcoords[5], 0.0f);
    EXPECT_FLOAT_EQ(m->positions[3], 1.0f);
    EXPECT_FLOAT_EQ(m->normals[8], 1.0f);
    EXPECT_EQ(m->triangles[0], 0);
    EXPECT_EQ(m->triangles[2], 2);
    EXPECT_FLOAT_EQ(m->detail_factor, 0);
    EXPECT_EQ(m->coarser, nullptr);
    mdl_free_meshes(m);
}

// A mesh block of the versioned forms: header, then vertices (with extra numbers), then triangles.
std::string mesh_block(const char* header, int bones)
{
    // The header passed in must announce 3 vertices and 1 triangle to match the body. Each vertex
    // gets the weight 1 for every bone, and with 0 bones the lines end after the texture
    // coordinates.
    std::string weights;
    for (int j = 0; j < bones; j++) weights += " 1";
    return std::string(header) + "\n" + "0 0 0 0 0 1 0 0" + weights + "\n" + "1 0 0 0 0 1 1 0" + weights + "\n" +
        "0 1 0 0 0 1 0 1" + weights + "\n" + "0 1 2\n";
}

TEST(MdlRead, VersionOneChainsMeshesAndSetsEnvFromAnyMesh)
{
    std::string text = "ZM1\n" + mesh_block("16 0.5 0.2 0.3 0.4 3 1", 0) + mesh_block("-1 0.5 0.2 0.3 0.4 3 1", 0) +
        "8 1 1 1 3\n"; // third header cut short
    model* m = read_text(text);
    ASSERT_NE(m, nullptr);
    // The last header has five numbers where seven are needed. That ends the chain without
    // discarding the two complete meshes before it.
    ASSERT_EQ(mesh_count(m), 2);
    // The header order is shininess, alpha, red, green, blue, so the 0.5 after 16 is the alpha and
    // the colour starts at 0.2.
    EXPECT_FLOAT_EQ(m->shininess, 16);
    EXPECT_FLOAT_EQ(m->colour[0], 0.2f);
    EXPECT_FLOAT_EQ(m->colour[1], 0.3f);
    EXPECT_FLOAT_EQ(m->colour[2], 0.4f);
    EXPECT_FLOAT_EQ(m->colour[3], 1.0f); // alpha only counts for environment meshes
    EXPECT_EQ(m->env, 1);                // because the second mesh is one
    model* chrome = m->next;
    EXPECT_EQ(chrome->env, 1);
    EXPECT_FLOAT_EQ(chrome->colour[3], 0.5f);
    EXPECT_EQ(chrome->list, 0u); // no shaders: its uvs change every frame
    EXPECT_STREQ(chrome->name, m->name);
    mdl_free_meshes(m);
}

TEST(MdlRead, OnlyShininessMinusOneIsEnvironmentMapped)
{
    model* m = read_text("ZM1\n" + mesh_block("-0.5 0.5 1 1 1 3 1", 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->env, 0);
    // Alpha 0.5 is kept here although the mesh is not environment-mapped, whereas the mesh with
    // shininess 16 in the test above ends up with alpha 1.
    EXPECT_FLOAT_EQ(m->colour[3], 0.5f);
    mdl_free_meshes(m);
}

TEST(MdlRead, VersionTwoNormalisesWeightsAndKeepsRestHalves)
{
    std::string text = "ZM2 2 rider\n"
                       "32 1 1 1 1 3 1\n"
                       "0 0 0  0 0 1  0 0.25  0 0\n"
                       "1 2 3  0 1 0  1 0     2 6\n"
                       "0 1 0  1 0 0  0 1     1 0\n"
                       "0 1 2\n";
    model* m = read_text(text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bone_count, 2);
    ASSERT_NE(m->weights, nullptr);
    // Weights are divided by their sum: 2 and 6 become 2/8 and 6/8. Vertex 0 has the sum 0, which
    // cannot be divided by, and gets equal shares of 1/2 for each bone.
    EXPECT_FLOAT_EQ(m->weights[0], 0.5f);
    EXPECT_FLOAT_EQ(m->weights[1], 0.5f);
    EXPECT_FLOAT_EQ(m->weights[2], 0.25f);
    EXPECT_FLOAT_EQ(m->weights[3], 0.75f);
    EXPECT_FLOAT_EQ(m->weights[4], 1.0f);
    EXPECT_FLOAT_EQ(m->weights[5], 0.0f);
    EXPECT_FLOAT_EQ(m->texcoords[1], 0.75f);
    // A skinned mesh stores its vectors twice, the current pose first and the rest pose after it.
    // With 3 vertices each half is 9 floats, so rest[3] to rest[5] is vertex 1.
    const float* rest = m->positions + 9;
    EXPECT_FLOAT_EQ(rest[3], 1);
    EXPECT_FLOAT_EQ(rest[4], 2);
    EXPECT_FLOAT_EQ(rest[5], 3);
    EXPECT_FLOAT_EQ(m->positions[5], 3); // the current half starts as the rest pose
    EXPECT_FLOAT_EQ(m->normals[9 + 4], 1);
    for (int k = 0; k < 9; k++) EXPECT_FLOAT_EQ(m->tangents[9 + k], m->tangents[k]);
    EXPECT_EQ(m->list, 0u); // skinned meshes change every frame
    mdl_free_meshes(m);
}

struct bad_case {
    const char* what;
    std::string text;
};
std::ostream& operator<<(std::ostream& out, const bad_case& c) { return out << c.what; }

// Every one of these must be refused (null), never read past an array.
class MdlReadRefuses : public testing::TestWithParam<bad_case> {};

TEST_P(MdlReadRefuses, Null)
{
    model* m = read_text(GetParam().text);
    EXPECT_EQ(m, nullptr) << GetParam().what;
    // Should a bad text be accepted after all, the model is still released, so the failed case
    // leaks nothing into the next.
    if (m) mdl_free_meshes(m);
}

// These lines carry no weights, so they only fit headers without bones.
const char* vertices3 = "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n";

// Index 3 is the first one past vertices 0 to 2. The huge values also test the size arithmetic:
// three floats for each of 900000000 triangles or 2000000000 vertices exceed a 32-bit int. The
// absurd bone count comes with all its 100000 weights on each line, so the count itself must be
// refused, not a lack of data. The truncated texts stop inside a header, a vertex, the weights or
// the triangles.
INSTANTIATE_TEST_SUITE_P(
    Malformed, MdlReadRefuses,
    testing::Values(
        bad_case{"version 3", "ZM3\n" + mesh_block("32 1 1 1 1 3 1", 0)},
        bad_case{"version 0", "ZM0\n" + mesh_block("32 1 1 1 1 3 1", 0)}, bad_case{"no meshes", "ZM1\n"},
        bad_case{"short header", "ZM1\n32 1 1 1 1 3\n"},
        bad_case{"index V", std::string("ZM1\n32 1 1 1 1 3 1\n") + vertices3 + "0 1 3\n"},
        bad_case{"negative index", std::string("ZM1\n32 1 1 1 1 3 1\n") + vertices3 + "0 -1 2\n"},
        bad_case{"huge index", std::string("ZM1\n32 1 1 1 1 3 1\n") + vertices3 + "2147483647 0 1\n"},
        bad_case{"negative vertex count", "ZM1\n32 1 1 1 1 -3 1\n0 1 2\n"},
        bad_case{"negative triangle count", std::string("ZM1\n32 1 1 1 1 3 -1\n") + vertices3},
        bad_case{"absurd vertex count", std::string("ZM1\n32 1 1 1 1 2000000000 1\n") + vertices3},
        bad_case{"absurd triangle count", std::string("ZM1\n32 1 1 1 1 3 2000000000\n") + vertices3 + "0 1 2\n"},
        bad_case{"file ends in a vertex", "ZM1\n32 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0"},
        bad_case{"file ends in the triangles", std::string("ZM1\n32 1 1 1 1 3 2\n") + vertices3 + "0 1 2\n0 1"},
        bad_case{"file ends in the weights", "ZM2 2 x\n32 1 1 1 1 1 0\n0 0 0 0 0 1 0 0 1"},
        bad_case{"negative bone count", "ZM2 -2 x\n" + mesh_block("32 1 1 1 1 3 1", 0)},
        bad_case{"absurd bone count", "ZM2 100000 x\n" + mesh_block("32 1 1 1 1 3 1", 100000)},
        bad_case{"bones without a word", "ZM2 2"},
        bad_case{"plain, index V", std::string("3 1\n") + vertices3 + "0 1 3\n"},
        bad_case{"plain, negative count", std::string("-3 1\n") + vertices3 + "0 1 2\n"},
        bad_case{"plain, absurd count", std::string("3 900000000\n") + vertices3 + "0 1 2\n"},
        bad_case{"plain, short", "3 1\n0 0 0 0 0 1 0 0\n1 0"}, bad_case{"plain, one count", "3"},
        bad_case{"empty file", ""}));

TEST(MdlRead, DamagedLaterMeshEndsTheModelBeforeIt)
{
    std::string text = "ZM1\n" + mesh_block("32 1 1 1 1 3 1", 0) + "32 1 1 1 1 3 1\n" + vertices3 +
        "0 1 7\n" + // index past the vertices
        mesh_block("32 1 1 1 1 3 1", 0);
    model* m = read_text(text);
    ASSERT_NE(m, nullptr);
    // Reading stops at the first damaged mesh: the one before it is kept, and the sound block
    // after it is not picked up again, so the count is 1 and not 2.
    EXPECT_EQ(mesh_count(m), 1);
    mdl_free_meshes(m);
}

TEST(MdlRead, MissingFileGivesNull) { EXPECT_EQ(mdl_read_zm("/nonexistent/folder/none.zm"), nullptr); }

// Vertex 0 is always at the origin and all normals are +z, so p1 and p2 are also the triangle's
// two edges. The expected tangent applies to all three vertices.
struct tangent_case {
    const char* what;
    float p1[3], p2[3];
    float uv0[2], uv1[2], uv2[2]; // as in the file (v is flipped on reading)
    float expected[3];
};
std::ostream& operator<<(std::ostream& out, const tangent_case& c) { return out << c.what; }

class MdlTangents : public testing::TestWithParam<tangent_case> {};

TEST_P(MdlTangents, VertexTangent)
{
    const tangent_case& c = GetParam();
    char text[512];
    // The tangent cases use values that %g prints exactly, so the file holds the same numbers as
    // the table.
    snprintf(text, sizeof text, "3 1\n0 0 0 0 0 1 %g %g\n%g %g %g 0 0 1 %g %g\n%g %g %g 0 0 1 %g %g\n0 1 2\n", c.uv0[0],
             c.uv0[1], c.p1[0], c.p1[1], c.p1[2], c.uv1[0], c.uv1[1], c.p2[0], c.p2[1], c.p2[2], c.uv2[0], c.uv2[1]);
    model* m = read_text(text);
    ASSERT_NE(m, nullptr);
    for (int v = 0; v < 3; v++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(m->tangents[3 * v + k], c.expected[k], 1e-6) << c.what << " vertex " << v;
    mdl_free_meshes(m);
}

// The expected values agree with dv2 * e1 - dv1 * e2, where e1 and e2 are the edges from vertex 0
// and dv1 and dv2 the steps in stored v, scaled to length 1. For "u along y" dv1 is -1 and dv2 is
// 0, which gives e2. For "mirrored" dv2 is -1, which gives -e1. Equal uvs make this zero, and the
// longer edge is used instead, even along the normal. A triangle without any edge falls back to
// +x.
INSTANTIATE_TEST_SUITE_P(
    Cases, MdlTangents,
    testing::Values(
        // stored uvs (0,0) (1,0) (0,1): u runs along +x
        tangent_case{"u along x", {1, 0, 0}, {0, 1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0, 0}},
        // stored uvs (0,0) (0,-1) (1,0): u runs along +y, v along -x
        tangent_case{"u along y", {1, 0, 0}, {0, 1, 0}, {0, 1}, {0, 2}, {1, 1}, {0, 1, 0}},
        // stored uvs (0,1) (1,1) (0,0): the map is mirrored against the face, so the tangent turns round
        tangent_case{"mirrored", {1, 0, 0}, {0, 1, 0}, {0, 0}, {1, 0}, {0, 1}, {-1, 0, 0}},
        tangent_case{
            "equal uvs, longer first edge", {3, 0, 0}, {0, 1, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 0, 0}},
        tangent_case{
            "equal uvs, longer second edge", {1, 0, 0}, {0, 0, 5}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0, 1}},
        tangent_case{"collapsed triangle", {0, 0, 0}, {0, 0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 0, 0}}));

} // namespace
