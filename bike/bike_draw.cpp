// Bike and rider drawing. The rider body is skinned on the CPU every frame from the pose of the
// bodies as they stand; the torso tilt is put on a private copy of the rider body (a body in a world
// of its own that is never stepped), so the simulation never sees how often frames are drawn.
#include "bike/bike_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_vec.h"
#include "common/globals.h"
#include "common/race_lines.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/mdl.h"
#include "world/lighting.h"
#include "world/scene.h"

using namespace bike_vec;

namespace {

// One world and one body serve all bikes. They are made on first need, and the body's pose holds
// only until the next call of tilted_rider.
dWorldID pose_world = nullptr;
dBodyID pose_body = nullptr;

bool shaders_on() { return gl_caps.has_fragment_shader != 0; }

bool all_finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// ODE stores a rotation as three rows of four numbers; the fourth of each row is padding and is
// dropped here.
void body_pose(dBodyID body, float position[3], float rotation[9])
{
    const dReal* p = dBodyGetPosition(body);
    const dReal* R = dBodyGetRotation(body);
    for (int k = 0; k < 3; ++k) {
        position[k] = float(p[k]);
        for (int c = 0; c < 3; ++c) rotation[k * 3 + c] = float(R[k * 4 + c]);
    }
}

// The rotation comes in by rows while OpenGL reads a matrix by columns, so it is transposed here.
// The caller must pop the matrix afterwards.
void push_transform(const float p[3], const float r[9])
{
    const GLfloat m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, p[0], p[1], p[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
}

// The drawing-only rider body: a copy of the simulated one turned by the tilt. Null when no tilt.
dBodyID tilted_rider(const bike* b)
{
    const bike_model& m = b->model;
    dBodyID rider = b->bodies[BODY_RIDER];
    const v3 A = world_point(rider, {0, m.shoulder_left[1], m.shoulder_left[2]});
    const v3 B = world_point(b->bodies[BODY_FORK_UPPER], {0, m.grip_left[1], m.grip_left[2]});
    // The tilt grows as the shoulders close in on the grips: none at 1.25 ft or more, half at 0.75
    // and full at 0.25.
    const float w = clampf(1.25f - length(A - B), 0, 1);
    if (!(w > 0)) return nullptr;
    if (!pose_world) {
        pose_world = dWorldCreate();
        pose_body = dBodyCreate(pose_world);
        dBodyDisable(pose_body);
    }
    const v3 X = axis(rider, 0), Y = axis(rider, 1), Z = axis(rider, 2);
    // Tips the body's up axis toward its back, at most about 21 degrees. X stays fixed, and the
    // two cross products complete a right-handed set of axes around it.
    const v3 Y1 = unit_or(Y + Z * (0.375f * w), Y);
    const v3 Z1 = cross(X, Y1), Y2 = cross(Z1, X);
    dMatrix3 R = {X.x, Y2.x, Z1.x, 0, X.y, Y2.y, Z1.y, 0, X.z, Y2.z, Z1.z, 0};
    dBodySetRotation(pose_body, R);
    // The left hip stays where it was.
    const v3 hip = load(m.hip_left);
    const v3 H0 = world_point(rider, hip);
    const v3 turned = X * hip.x + Y2 * hip.y + Z1 * hip.z;
    // The body origin is chosen so that the turned hip offset ends at H0 again; turning about the
    // origin alone would pull the hips off the seat.
    const v3 P = H0 - turned;
    dBodySetPosition(pose_body, P.x, P.y, P.z);
    const dReal* v = dBodyGetLinearVel(rider);
    dBodySetLinearVel(pose_body, v[0], v[1], v[2]);
    const dReal* av = dBodyGetAngularVel(rider);
    dBodySetAngularVel(pose_body, av[0], av[1], av[2]);
    return pose_body;
}

// Group is the row of the skin table in bike_draw. Neighbouring parts with the same group share
// one texture bind, so the order of the parts sets how many binds are needed.
struct part_draw {
    model* m;
    int32_t body;  // BODY_*, or -1 for the skinned parts and the head
    int32_t group; // skin group 0 bike, 1 wheels, 2 gear, 3 helmet, 4 plates
};

} // namespace

// Starts with a bit for each part and removes what the view should not show. Pass 0 is the lit
// pass and pass 1 the environment pass. A running crash_counter brings the swingarm and wheels
// back in the close views, since those are left out only while it is 0.
uint32_t bike_draw_part_mask(int32_t view_kind, int32_t crash_counter, int32_t pass)
{
    uint32_t mask = (1u << BIKE_DRAW_PARTS) - 1;
    if (view_kind == VIEW_KIND_HIDDEN)
        mask &= ~((1u << DRAW_RIDER_BODY) | (1u << DRAW_HEAD) | (1u << DRAW_RIDER_PLATE));
    else if (view_kind != VIEW_KIND_OTHER)
        mask &= ~((1u << DRAW_HEAD) | (1u << DRAW_RIDER_PLATE));
    if (view_kind != VIEW_KIND_OTHER && crash_counter == 0) {
        mask &= ~((1u << DRAW_SWINGARM) | (1u << DRAW_REAR_WHEEL));
        if (pass == 1) mask &= ~((1u << DRAW_FORK_LOWER) | (1u << DRAW_FRONT_WHEEL));
    }
    return mask;
}

// Returns nonzero only when each number of the pose is finite. The outputs are written either way,
// so the caller must test the result before using them.
int bike_draw_pose(const bike* b, rider_bones* bones, float head_position[3], float head_rotation[9],
                   float body_position[3], float body_rotation[9])
{
    const bike* posed = b;
    bike copy;
    if (dBodyID tilted = tilted_rider(b)) {
        // The pose methods read the rider body from the bike, so a byte copy with that one entry
        // swapped makes them use the tilted body. The copy shares the other pointers with the real
        // bike and lives only for this call.
        std::memcpy(static_cast<void*>(&copy), static_cast<const void*>(b), sizeof copy);
        copy.bodies[BODY_RIDER] = tilted;
        posed = &copy;
    }
    rider_pose_arms(posed, bones);
    rider_pose_leg_bones(posed, bones);
    rider_pose_torso_bone(posed, bones);
    rider_pose_head(posed, head_position, head_rotation);
    body_pose(posed->bodies[BODY_RIDER], body_position, body_rotation);
    return all_finite(&bones->bone_positions[0][0], RIDER_BONES * 3) &&
        all_finite(&bones->bone_axes[0][0], RIDER_BONES * 9) && all_finite(head_position, 3) &&
        all_finite(head_rotation, 9) && all_finite(body_position, 3) && all_finite(body_rotation, 9);
}

// The map on the texture unit (the unit off without one); unit 0 stays the active unit.
static void bind_unit_map(GLenum unit, uint32_t map)
{
    gl_procs.glActiveTextureARB(unit);
    if (map) {
        glBindTexture(GL_TEXTURE_2D, map);
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Drops maps that the hardware or the skin cannot support, then picks the program from what is
// left, so the program matches the bound maps. With two texture units the specular map goes and
// the normal map stays; with one unit both go. The diffuse map is bound last, on unit 0, which
// bind_unit_map leaves active.
void bike_bind_part_textures(uint32_t diffuse, uint32_t normal_map, uint32_t specular_map)
{
    if (shaders_on()) {
        if (!normal_map) specular_map = 0;
        if (gl_caps.texture_units > 2) {
            bind_unit_map(GL_TEXTURE2_ARB, specular_map);
        } else {
            specular_map = 0;
        }
        if (gl_caps.texture_units > 1) {
            bind_unit_map(GL_TEXTURE1_ARB, normal_map);
        } else {
            normal_map = specular_map = 0;
        }
        glx_use_program(specular_map ? GLX_NORM_SPEC_LIT : normal_map ? GLX_NORM_LIT : GLX_LIT);
    }
    glBindTexture(GL_TEXTURE_2D, diffuse);
}

// Touches unit 1 only, so the sky texture that bike_draw put on unit 0 stays bound while the
// groups change.
void bike_select_env_program(uint32_t normal_map)
{
    if (!shaders_on()) return;
    if (gl_caps.texture_units > 1) {
        bind_unit_map(GL_TEXTURE1_ARB, normal_map);
    } else {
        normal_map = 0;
    }
    glx_use_program(normal_map ? GLX_NORM_ENV : GLX_ENV);
}

// Emits bare vertices, four per square, so it must be called between glBegin(GL_QUADS) and glEnd.
// The black square is 0.5 wider on each side than the coloured ones above and below it and so
// forms their border.
void rider_draw_marker(const float point[3], const float colour[3], float half_height)
{
    const float x = point[0], y = point[1], z = point[2];
    auto square = [&](float h, float yy, bool both) {
        glVertex3f(x - h, yy, z - h), glVertex3f(x - h, yy, z + h), glVertex3f(x + h, yy, z + h),
            glVertex3f(x + h, yy, z - h);
        // The same square in the opposite winding, so it shows from above and below even with face
        // culling on.
        if (both)
            glVertex3f(x - h, yy, z - h), glVertex3f(x + h, yy, z - h), glVertex3f(x + h, yy, z + h),
                glVertex3f(x - h, yy, z + h);
    };
    glColor3f(0, 0, 0);
    square(1.5f, y, true);
    glColor3f(colour[0], colour[1], colour[2]);
    square(1.0f, y + half_height, false);
    square(1.0f, y - half_height, false);
}

// Draws the parts twice: first lit with their own textures, then the shiny ones again with the sky
// added on top. Both passes use one pose worked out beforehand, so the skinned rider lies in
// exactly the same place in each.
void bike_draw(bike* b, int32_t view_kind, const float eye[3])
{
    if (!b) return;
    const bool shaders = shaders_on();
    const uint32_t lit_mask = bike_draw_part_mask(view_kind, b->crash_counter, 0);
    const uint32_t env_mask = bike_draw_part_mask(view_kind, b->crash_counter, 1);
    const bool rider_drawn = lit_mask & (1u << DRAW_RIDER_BODY);

    model* body_model = b->rider_body_model;
    // A bike without a first-person body model keeps the ordinary one.
    if (view_kind == VIEW_KIND_FIRST_PERSON && b->rider_body_fp_model) body_model = b->rider_body_fp_model;
    // The rows must stand in the order of the DRAW_ values, because row i is tested against bit i
    // of the masks and the head is found by its index.
    const part_draw parts[BIKE_DRAW_PARTS] = {
        {b->frame_model, BODY_FRAME, 0},
        {b->fork_upper_model, BODY_FORK_UPPER, 0},
        {b->fork_lower_model, BODY_FORK_LOWER, 0},
        {b->swingarm_model, BODY_SWINGARM, 0},
        {b->front_wheel_model, BODY_FRONT_WHEEL, 1},
        {b->rear_wheel_model, BODY_REAR_WHEEL, 1},
        {body_model, -1, 2},
        {b->helmet_model, -1, 3},
        {b->front_plate_model, BODY_FORK_UPPER, 4},
        {b->side_plates_model, BODY_FRAME, 4},
        {b->rider_plate_model, -1, 4},
    };
    // One row per skin group, in the order diffuse, normal, specular. Plates have no maps beyond
    // the diffuse one, so they get the plain lit program.
    const uint32_t skins[5][3] = {
        {b->bike_texture, b->bike_normal_map, b->bike_specular_map},
        {b->wheels_texture, b->wheels_normal_map, b->wheels_specular_map},
        {b->gear_texture, b->gear_normal_map, b->gear_specular_map},
        {b->helmet_texture, b->helmet_normal_map, b->helmet_specular_map},
        {b->plate_texture, 0, 0},
    };

    // The pose, only when the rider is drawn; a pose that is not finite leaves the rider out.
    rider_bones bones;
    float head_pos[3], head_rot[9], rider_pos[3], rider_rot[9];
    bool pose_ok = false;
    // The pose arrays hold no values until this call fills them; draw_part reads them only when
    // pose_ok is true.
    if (rider_drawn) pose_ok = bike_draw_pose(b, &bones, head_pos, head_rot, rider_pos, rider_rot) != 0;
    const float* pivots = &b->model.rider_bone_pivots[0][0];

    // Three kinds of part: those with a body are placed rigidly by that body's pose, the head by
    // the head pose, and the rider body and rider plate are bent by the bones. In the first two
    // cases each pushed matrix is popped again before returning.
    auto draw_part = [&](int32_t i, bool env) {
        const part_draw& p = parts[i];
        if (p.body >= 0) {
            float pos[3], rot[9];
            body_pose(b->bodies[p.body], pos, rot);
            // A body with a broken pose loses only its own part; the others are still drawn.
            if (!all_finite(pos, 3) || !all_finite(rot, 9)) return;
            push_transform(pos, rot);
            if (env)
                mdl_draw_env_plain(p.m, eye, pos, rot);
            else
                mdl_draw_plain(p.m, eye, pos, rot);
            glPopMatrix();
        } else if (!pose_ok) {
            return;
        } else if (i == DRAW_HEAD) {
            push_transform(head_pos, head_rot);
            if (env)
                mdl_draw_env_plain(p.m, eye, head_pos, head_rot);
            else
                mdl_draw_plain(p.m, eye, head_pos, head_rot);
            glPopMatrix();
        } else {
            if (env)
                mdl_draw_env(p.m, eye, rider_pos, rider_rot, pivots, &bones.bone_positions[0][0],
                             &bones.bone_axes[0][0], RIDER_BONES);
            else
                mdl_draw(p.m, eye, rider_pos, rider_rot, pivots, &bones.bone_positions[0][0], &bones.bone_axes[0][0],
                         RIDER_BONES);
        }
    };

    // Lit pass.
    glEnable(GL_LIGHTING);
    // The opacity goes into the alpha of the material, from where the blending below lets the
    // whole bike fade.
    const GLfloat material[4] = {1.0f, 1.0f, 1.0f, draw_opacity};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // No group has the number -1, so the first visible part always binds its textures.
    int32_t bound_group = -1;
    for (int32_t i = 0; i < BIKE_DRAW_PARTS; ++i) {
        if (!(lit_mask & (1u << i))) continue;
        const int32_t g = parts[i].group;
        if (g != bound_group) {
            bike_bind_part_textures(skins[g][0], skins[g][1], skins[g][2]);
            bound_group = g;
        }
        if (parts[i].m) draw_part(i, false);
    }

    // Environment pass, added on top at full strength.
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE);
    // The lit pass may have left a specular map on unit 2, and bike_select_env_program does not
    // touch that unit, so it is cleared here.
    if (shaders && gl_caps.texture_units > 2) {
        gl_procs.glActiveTextureARB(GL_TEXTURE2_ARB);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // All parts reflect the same texture, so one bind before the loop is enough; only the normal
    // map changes with the group.
    glBindTexture(GL_TEXTURE_2D, sky_env_texture);
    int32_t env_group = -1;
    for (int32_t i = 0; i < BIKE_DRAW_PARTS; ++i) {
        if (!(env_mask & (1u << i)) || !mdl_has_env(parts[i].m)) continue;
        const int32_t g = parts[i].group;
        if (g != env_group) {
            bike_select_env_program(skins[g][1]);
            env_group = g;
        }
        draw_part(i, true);
    }
    // Unit 1 and the program are reset so that later fixed-function drawing does not pick up the
    // last bike's normal map.
    if (shaders) {
        if (gl_caps.texture_units > 1) {
            gl_procs.glActiveTextureARB(GL_TEXTURE1_ARB);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
            gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
        }
        glx_use_program(GLX_FIXED);
    }

    // The robot's path, for looking at the auto pilot.
    if (debug_level == 2 && b->robot_path.count > 0) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glBegin(GL_QUADS);
        const line_point* path = static_cast<const line_point*>(b->robot_path.data);
        for (int32_t i = 0; i < b->robot_path.count; ++i) {
            const float at[3] = {path[i].x, path[i].y, path[i].z};
            static const float white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f}, air[3] = {0.5f, 0.5f, 1};
            // The point the robot is heading for is white with twice the height. Of the rest,
            // those with a negative speed are bluish and the others grey.
            if (i == b->path_index)
                rider_draw_marker(at, white, 0.25f);
            else
                rider_draw_marker(at, path[i].speed >= 0 ? grey : air, 0.125f);
        }
        glEnd();
        // The markers change the current colour, which would otherwise tint what is drawn next.
        glColor3f(1, 1, 1);
    }
}

// Destroying the world also destroys the body in it, so pose_body only needs clearing. With
// pose_world null again, a later tilted_rider call builds both anew.
void bike_draw_release()
{
    if (pose_world) dWorldDestroy(pose_world);
    pose_world = nullptr;
    pose_body = nullptr;
}
