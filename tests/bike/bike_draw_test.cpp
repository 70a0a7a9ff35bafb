// Drawing one bike of the data set (llvmpipe under Xvfb): which parts each view kind draws, the
// drawing-only torso tilt, and degenerate rider frames that must not reach GL as NaN.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "services/gl_test_window.h"
#include "services/glx.h"
#include "services/mdl.h"
#include "services/tex.h"
#include "services/vfs.h"
#include "test_scratch.h"
#include "tests/services/env_save.h"
#include "world/lighting.h"
#include "world/scene.h"
#include "game_data_fixture.h"

namespace {

// The generated data's bike: its textures are stamped and freed by the fixture, so later tests in
// the process do not find them cached.
class DrawnBike : public GameDataWorld {
protected:
    terrain* saved_terrain = current_terrain;
    gl_capabilities saved_caps = gl_caps;
    bike* b = nullptr;

    void SetUp() override
    {
        open_game_data("drawn_bike_");
        if (HasFatalFailure()) return;
        glx_init_extensions();
        gl_caps.has_fragment_shader = gl_caps.has_vertex_shader = 0;
        current_terrain = nullptr; // no ground: the feet stay on the pegs
        b = bike_create("tern250(2009)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
        for (int k = 0; k < 3; ++k) camera_position[k] = float(p[k]); // every part at its finest level
        ASSERT_TRUE(vexa_gl_begin_frame(gl_test_window()));
    }
    void TearDown() override
    {
        vexa_gl_end_frame(gl_test_window());
        if (b) bike_destroy(b);
        gl_caps = saved_caps;
        current_terrain = saved_terrain;
        for (float& c : camera_position) c = 0;
        close_game_data();
    }

    // Vertices the lit pass (ordinary meshes) or the environment pass draws of a model's finest level.
    static int32_t vertices(model* m, bool env)
    {
        int32_t n = 0;
        for (model* mesh = m; mesh; mesh = mesh->next) {
            if (!env && mesh->shininess == -1.0f) break;
            if (env == (mesh->shininess == -1.0f)) n += mesh->vertex_count;
        }
        return n;
    }
    int32_t drawn_vertices(int32_t view_kind)
    {
        render_stats = {};
        const float eye[3] = {camera_position[0], camera_position[1], camera_position[2]};
        bike_draw(b, view_kind, eye);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return render_stats.vertices;
    }
};

TEST_F(DrawnBike, EachViewKindDrawsThePartsItShould)
{
    model *const frame = b->frame_model, *fu = b->fork_upper_model, *fl = b->fork_lower_model, *sw = b->swingarm_model,
                 *fw = b->front_wheel_model, *rw = b->rear_wheel_model, *body = b->rider_body_model,
                 *fp = b->rider_body_fp_model, *head = b->helmet_model, *plate_f = b->front_plate_model,
                 *plate_s = b->side_plates_model, *plate_r = b->rider_plate_model;
    ASSERT_TRUE(frame && fu && fl && sw && fw && rw && body && fp && head && plate_f && plate_s && plate_r);
    ASSERT_NE(vertices(fp, false), vertices(body, false)); // else the two bodies could not be told apart
    struct {
        int32_t kind, crash;
        std::vector<model*> lit, env;
    } cases[] = {
        {VIEW_KIND_OTHER,
         0,
         {frame, fu, fl, sw, fw, rw, body, head, plate_f, plate_s, plate_r},
         {frame, fu, fl, sw, fw, rw, body, head, plate_f, plate_s, plate_r}},
        // The viewed rider hidden: no rider, and the trim leaves out the swingarm and rear wheel,
        // and from the environment pass also the fork lower and front wheel.
        {VIEW_KIND_HIDDEN, 0, {frame, fu, fl, fw, plate_f, plate_s}, {frame, fu, plate_f, plate_s}},
        {VIEW_KIND_FIRST_PERSON, 0, {frame, fu, fl, fw, fp, plate_f, plate_s}, {frame, fu, fp, plate_f, plate_s}},
        // Thrown: the whole bike again, the rider as its view kind says.
        {VIEW_KIND_HIDDEN,
         40,
         {frame, fu, fl, sw, fw, rw, plate_f, plate_s},
         {frame, fu, fl, sw, fw, rw, plate_f, plate_s}},
        {VIEW_KIND_FIRST_PERSON,
         40,
         {frame, fu, fl, sw, fw, rw, fp, plate_f, plate_s},
         {frame, fu, fl, sw, fw, rw, fp, plate_f, plate_s}},
    };
    for (const auto& c : cases) {
        b->crash_counter = c.crash;
        int32_t want = 0;
        for (model* m : c.lit) want += vertices(m, false);
        for (model* m : c.env) want += vertices(m, true);
        EXPECT_EQ(drawn_vertices(c.kind), want) << "view kind " << c.kind << " crash " << c.crash;
    }
    b->crash_counter = 0;
    // Without a first-person model the ordinary body stands in, still without head and plate.
    b->rider_body_fp_model = nullptr;
    int32_t want = 0;
    for (model* m : {frame, fu, fl, fw, body, plate_f, plate_s}) want += vertices(m, false);
    for (model* m : {frame, fu, body, plate_f, plate_s}) want += vertices(m, true);
    EXPECT_EQ(drawn_vertices(VIEW_KIND_FIRST_PERSON), want);
    b->rider_body_fp_model = fp;
}

TEST_F(DrawnBike, LeavesTheStateItPromises)
{
    drawn_vertices(VIEW_KIND_OTHER);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0, bound = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_EQ(GLuint(bound), sky_env_texture);
    EXPECT_EQ(gl_caps.current_program, 0);
}

// Moves the fork-upper body so that the grips' centre lies `apart` ft from the shoulders' centre
// along the rider body's forward axis.
void grips_at(bike* b, float apart)
{
    const bike_model& m = b->model;
    dVector3 A, B, fwd;
    dBodyGetRelPointPos(b->bodies[BODY_RIDER], 0, m.shoulder_left[1], m.shoulder_left[2], A);
    dBodyGetRelPointPos(b->bodies[BODY_FORK_UPPER], 0, m.grip_left[1], m.grip_left[2], B);
    dBodyVectorToWorld(b->bodies[BODY_RIDER], 0, 0, -1, fwd);
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FORK_UPPER]);
    dBodySetPosition(b->bodies[BODY_FORK_UPPER], p[0] + A[0] + fwd[0] * apart - B[0],
                     p[1] + A[1] + fwd[1] * apart - B[1], p[2] + A[2] + fwd[2] * apart - B[2]);
}

TEST_F(DrawnBike, TorsoTiltIsDrawnOnlyAndKeepsTheLeftHip)
{
    dBodyID rider = b->bodies[BODY_RIDER];
    const bike_model& m = b->model;
    struct {
        float apart, angle;
    } cases[] = {{1.25f, 0.0f},
                 {2.0f, 0.0f},
                 {0.25f, std::atan(0.375f)},
                 {0.0f, std::atan(0.375f)},
                 {0.75f, std::atan(0.375f * 0.5f)}};
    for (const auto& c : cases) {
        grips_at(b, c.apart);
        dReal pos[3], rot[12], quat[4];
        std::memcpy(pos, dBodyGetPosition(rider), sizeof pos);
        std::memcpy(rot, dBodyGetRotation(rider), sizeof rot);
        std::memcpy(quat, dBodyGetQuaternion(rider), sizeof quat);
        rider_bones bones;
        float head_p[3], head_r[9], body_p[3], body_r[9];
        ASSERT_EQ(bike_draw_pose(b, &bones, head_p, head_r, body_p, body_r), 1);
        drawn_vertices(VIEW_KIND_OTHER);
        // The simulated body is exactly as it was.
        EXPECT_EQ(std::memcmp(pos, dBodyGetPosition(rider), sizeof pos), 0) << c.apart;
        EXPECT_EQ(std::memcmp(rot, dBodyGetRotation(rider), sizeof rot), 0) << c.apart;
        EXPECT_EQ(std::memcmp(quat, dBodyGetQuaternion(rider), sizeof quat), 0) << c.apart;
        // The drawn body's up axis leans back (toward +z) by the angle about the body's x axis.
        const float y_dot = float(body_r[1] * rot[1] + body_r[4] * rot[5] + body_r[7] * rot[9]);
        EXPECT_NEAR(std::acos(std::fmin(y_dot, 1.0f)), c.angle, 2e-3f) << c.apart;
        const float z_lean = float(body_r[1] * rot[2] + body_r[4] * rot[6] + body_r[7] * rot[10]);
        EXPECT_GE(z_lean, -1e-6f) << c.apart;
        // ... about the left hip, which stays put.
        dVector3 hip;
        dBodyGetRelPointPos(rider, m.hip_left[0], m.hip_left[1], m.hip_left[2], hip);
        for (int k = 0; k < 3; ++k) {
            const float drawn = body_p[k] + body_r[3 * k] * m.hip_left[0] + body_r[3 * k + 1] * m.hip_left[1] +
                body_r[3 * k + 2] * m.hip_left[2];
            EXPECT_NEAR(drawn, float(hip[k]), 1e-4f) << c.apart;
        }
    }
}

bool skinned_finite(model* m)
{
    for (model* mesh = m; mesh; mesh = mesh->next)
        for (int32_t i = 0; i < 3 * mesh->vertex_count; ++i)
            if (!std::isfinite(mesh->positions[i]) || !std::isfinite(mesh->normals[i])) return false;
    return true;
}

TEST_F(DrawnBike, DegenerateRiderFramesGiveNoNaN)
{
    const bike_model saved = b->model;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        const char* what;
        void (*spoil)(bike*);
    } cases[] = {
        {"grips on the shoulders", [](bike* b) { grips_at(b, 0.0f); }},
        {"both grips at one point",
         [](bike* b) { std::memcpy(b->model.grip_right, b->model.grip_left, sizeof(float[3])); }},
        {"shoulders and grips at one point",
         [](bike* b) {
             std::memcpy(b->model.grip_right, b->model.grip_left, sizeof(float[3]));
             std::memcpy(b->model.shoulder_right, b->model.shoulder_left, sizeof(float[3]));
             grips_at(b, 0.0f);
         }},
        {"feet on the hips",
         [](bike* b) {
             dVector3 hl, hr, fl, fr;
             dBodyGetRelPointPos(b->bodies[BODY_RIDER], b->model.hip_left[0], b->model.hip_left[1],
                                 b->model.hip_left[2], hl);
             dBodyGetRelPointPos(b->bodies[BODY_RIDER], b->model.hip_right[0], b->model.hip_right[1],
                                 b->model.hip_right[2], hr);
             dBodyGetPosRelPoint(b->bodies[BODY_FRAME], hl[0], hl[1], hl[2], fl);
             dBodyGetPosRelPoint(b->bodies[BODY_FRAME], hr[0], hr[1], hr[2], fr);
             for (int k = 0; k < 3; ++k) b->model.foot_left[k] = float(fl[k]), b->model.foot_right[k] = float(fr[k]);
         }},
        {"head velocity straight back at speed",
         [](bike* b) {
             dVector3 back;
             dBodyVectorToWorld(b->bodies[BODY_RIDER], 0, 0, 1, back);
             dBodySetLinearVel(b->bodies[BODY_RIDER], back[0], back[1], back[2]); // d = Z - v = 0
         }},
        {"head velocity straight up", [](bike* b) { dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 1e6, 0); }},
        {"zero-length arms", [](bike* b) { b->model.upper_arm_length = b->model.forearm_length = 0; }},
    };
    for (const auto& c : cases) {
        c.spoil(b);
        rider_bones bones;
        float hp[3], hr[9], bp[3], br[9];
        EXPECT_EQ(bike_draw_pose(b, &bones, hp, hr, bp, br), 1) << c.what;
        const int32_t drawn = drawn_vertices(VIEW_KIND_OTHER);
        EXPECT_GT(drawn, vertices(b->rider_body_model, false)) << c.what;
        EXPECT_TRUE(skinned_finite(b->rider_body_model)) << c.what;
        EXPECT_TRUE(skinned_finite(b->rider_plate_model)) << c.what;
        b->model = saved;
        bike_reset_pose(b);
    }
    // A rider body whose pose is not a number at all: the rider is left out, the bike still drawn.
    const int32_t whole = drawn_vertices(VIEW_KIND_OTHER);
    dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 0, 0);
    dBodySetPosition(b->bodies[BODY_RIDER], nan, 0, 0);
    rider_bones bones;
    float hp[3], hr[9], bp[3], br[9];
    EXPECT_EQ(bike_draw_pose(b, &bones, hp, hr, bp, br), 0);
    int32_t rider = 0;
    for (model* m : {b->rider_body_model, b->helmet_model, b->rider_plate_model})
        rider += vertices(m, false) + vertices(m, true);
    EXPECT_EQ(drawn_vertices(VIEW_KIND_OTHER), whole - rider);
    EXPECT_TRUE(skinned_finite(b->rider_body_model));
    bike_reset_pose(b);
}

} // namespace
