// The shell's frame: a fixed order of drawing with fixed GL state, from the sky box to the lens
// flares, handing the track world and the bikes what each draws. Flaggers are moved here, once per
// drawn frame, by the race clock, so a paused or fast-forwarded race shows them at the clock's time.
#include "game/scene_frame.h"

#include <GL/gl.h>
#include <cmath>

#include "bike/bike_controls.h"
#include "bike/bike_draw.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "game/ui_projection.h"
#include "race/net_client.h"
#include "race/race_off_course.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/mdl.h"
#include "services/tex.h"
#include "world/billboard.h"
#include "world/lighting.h"
#include "world/scene.h"
#include "world/statue.h"
#include "world/ter.h"
#include "world/ter_draw.h"
#include "world/ter_tiles.h"
#include "world/track.h"

namespace {

// Scales the unit cube below; its corners end up 2886 * sqrt(3), about 4999 units, from the eye.
constexpr float sky_half_size = 2886.0f;

struct sky_face {
    int32_t texture;
    float corners[4][3];
};
// Corners run top left, bottom left, bottom right, top right as seen from inside the cube,
// matching sky_uv entry by entry. There is no face below.
constexpr sky_face sky_faces[SKY_FACES] = {
    {SKY_NORTH, {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}},
    {SKY_EAST, {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}}},
    {SKY_SOUTH, {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}}},
    {SKY_WEST, {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}},
    {SKY_UP, {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}}},
};
// Kept 1/128 inside the picture's edges, so filtering does not wrap round to the opposite side and
// show seams between faces.
constexpr float sky_uv[4][2] = {
    {1 / 128.0f, 1 / 128.0f}, {1 / 128.0f, 127 / 128.0f}, {127 / 128.0f, 127 / 128.0f}, {127 / 128.0f, 1 / 128.0f}};

// Must run while the modelview matrix holds the camera's rotation but not its translation: the
// cube then stays centred on the eye however far the camera moves.
void draw_sky()
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glPushMatrix();
    glScalef(sky_half_size, sky_half_size, sky_half_size);
    glColor3f(1, 1, 1);
    for (const sky_face& f : sky_faces) {
        glBindTexture(GL_TEXTURE_2D, lighting.sky[f.texture]);
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k) {
            glTexCoord2fv(sky_uv[k]);
            glVertex3fv(f.corners[k]);
        }
        glEnd();
    }
    glPopMatrix();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Swaps a flagger billboard's picture, restarting its animation from the current tick.
void show_picture(billboard* bb, uint32_t picture)
{
    // Without this return the animation would restart on each frame and never get past its
    // beginning.
    if (bb->texture == picture) return;
    tex_anim_stop(bb->texture);
    tex_anim_start(picture, race_clock.tick);
    bb->texture = picture;
}

bool valid_billboard(int32_t i) { return i >= 0 && i < billboards.count; }

// Needs the camera's rotation already in the modelview matrix, because OpenGL transforms a light
// position by the matrix current at the call. The fourth component 0 makes the sun a direction, so
// the eye's translation has no effect on it.
void set_light()
{
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    const GLfloat global[4] = {lighting.global_ambient[0], lighting.global_ambient[1], lighting.global_ambient[2], 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    const GLfloat position[4] = {lighting.sun_vector[0], lighting.sun_vector[1], lighting.sun_vector[2], 0};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    const GLfloat ambient[4] = {lighting.ambient[0], lighting.ambient[1], lighting.ambient[2], 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    const GLfloat sun[4] = {lighting.sun_colour[0], lighting.sun_colour[1], lighting.sun_colour[2], 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

// 0 for a rider the camera does not sit on; for the viewed one, 1 with the hide-rider option set
// and 2 without. A viewed value of -1 matches no slot.
int32_t view_kind_of(int32_t slot, int32_t viewed)
{
    if (slot != viewed) return 0;
    return camera_options.hide_rider.index != 0 ? 1 : 2;
}

} // namespace

// Works in stages that depend on their order: the start and lap flaggers follow the clock and the
// standings, then the gate flags are rebuilt from riders with a pending incident, and last the
// trackside flaggers pick their pictures from those flags.
void scene_update_flaggers()
{
    if (first_lap_gates + lap_gates == 0) return;
    if (valid_billboard(start_flagger.billboard)) {
        billboard* bb = billboard_at(start_flagger.billboard);
        const float t = race_clock.tick * tick_seconds;
        // The countdown time is cut to a whole second. At 5.3 s c is 5, so a walk lasting 4 s
        // begins at t = 6, is halfway at t = 8 and ends at t = 10.
        const float c = std::floor(race_clock.countdown_tick * tick_seconds);
        const float walk = start_flagger.walk_duration;
        float frac = (t - (c + 1)) / walk;
        frac = frac > 0 ? (frac < 1 ? frac : 1) : 0; // also a walk of no length: at its start
        for (int k = 0; k < 3; ++k)
            bb->position[k] = start_flagger.start[k] + (start_flagger.end[k] - start_flagger.start[k]) * frac;
        // The interpolated y is a height above the ground. It was set afresh just above, so the
        // terrain height does not add up over frames.
        if (current_terrain) bb->position[1] += ter_height_at(current_terrain, bb->position[0], bb->position[2]);
        // With c = 5: picture 0 before 5.1 s, 1 until 5.4 s, 2 until 6 s, 3 during the walk and 4
        // after it.
        const int32_t picture = t < c + 0.1f ? 0 : t < c + 0.4f ? 1 : t < c + 1 ? 2 : t < c + 1 + walk ? 3 : 4;
        show_picture(bb, start_flagger.pictures[picture]);
    }
    if (valid_billboard(lap_flagger.billboard)) {
        // The added 1 changes the picture one gate before the first rider in the standings
        // completes the lap. With 10 first-lap gates and 8 per later lap, 8 passed gives n = 0, 9
        // passed gives 1 and 17 passed gives 2.
        const int32_t g = (standings_count > 0 ? standings[0].gates_passed : 0) + 1;
        const int32_t n = g < first_lap_gates || lap_gates == 0 ? 0 : (g - first_lap_gates) / lap_gates + 1;
        int32_t picture = 0; // racing
        // The order settles ties: in a short race where halfway is also the lap before the last,
        // the last-lap picture wins.
        if (n >= race_clock.last_lap)
            picture = 3; // finished
        else if (n == race_clock.last_lap - 1)
            picture = 2; // last lap
        else if (n == race_clock.halfway_lap)
            picture = 1; // halfway
        show_picture(billboard_at(lap_flagger.billboard), lap_flagger.pictures[picture]);
    }
    // Cleared on each update, so a gate's flag drops once no rider with a pending incident is
    // heading for it.
    for (int32_t i = 0; i < gate_count; ++i) gates[i].flag = 0;
    const int32_t entries = first_lap_gates + lap_gates;
    for (int32_t r = 0; r < standings_count; ++r) {
        const int32_t slot = standings[r].slot;
        if (slot < 0 || slot >= RIDER_SLOTS || !bike_slots[slot] || !bike_incident_pending(bike_slots[slot])) continue;
        int32_t s = standings[r].gates_passed;
        // Folds later laps onto the single stored lap: with 10 and 8 gates, 27 passed becomes 10 +
        // 17 % 8 = 11, the index in gate_order of the next gate.
        if (s >= first_lap_gates && lap_gates > 0) s = first_lap_gates + (s - first_lap_gates) % lap_gates;
        if (s < 0 || s >= entries) continue;
        int32_t gate = gate_order[s];
        // Entries of gate_order may carry GATE_NO_SEGMENT as an offset; taking it off leaves the
        // plain gate index.
        if (gate >= GATE_NO_SEGMENT) gate -= GATE_NO_SEGMENT;
        if (gate >= 0 && gate < gate_count) gates[gate].flag = 1;
    }
    for (int32_t i = 0; i < flaggers.count; ++i) {
        const flagger* f = flagger_at(i);
        if (!valid_billboard(f->billboard)) continue;
        bool warn = false;
        for (int32_t g : f->gates) warn = warn || (g >= 0 && g < gate_count && gates[g].flag);
        // Set directly, not through show_picture, so changing between the two pictures starts or
        // stops no animation.
        billboard_at(f->billboard)->texture = warn ? f->warning_picture : f->normal_picture;
    }
}

// Only RIDER_FRAMES slots can fade. Offline they fade by distance from the first local rider, and
// stay opaque if there is none; online they are either shown or hidden.
void scene_rider_fades(float fades[RIDER_SLOTS])
{
    int32_t local = -1;
    for (int32_t i = 0; i < RIDER_SLOTS && local < 0; ++i)
        if (bike_slots[i] && rider_kinds[i] == RIDER_LOCAL) local = i;
    const bool online = net_online() != 0;
    const int32_t own = online ? net_own_slot() : RIDER_SLOTS;
    const float half = static_cast<float>(ghost_fade_distance_option.value) * 0.5f;
    dBodyID local_frame = local >= 0 ? bike_frame_body(bike_slots[local]) : nullptr;
    for (int32_t i = 0; i < RIDER_SLOTS; ++i) {
        fades[i] = 1.0f;
        bike* b = bike_slots[i];
        if (!b || rider_kinds[i] != RIDER_FRAMES) continue;
        if (!online) {
            dBodyID frame = bike_frame_body(b);
            if (!local_frame || !frame) continue;
            const dReal* p = dBodyGetPosition(local_frame);
            const dReal* q = dBodyGetPosition(frame);
            const float dx = float(p[0] - q[0]), dy = float(p[1] - q[1]), dz = float(p[2] - q[2]);
            const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            // A fade distance of 0 leaves every ghost solid (no division by zero).
            float f = half > 0 ? (distance - half) / half : 1.0f;
            // With a fade distance of 10, half is 5: a ghost is invisible at 5 units or nearer,
            // half solid at 7.5 and opaque from 10 on.
            fades[i] = f > 0 ? (f < 1 ? f : 1) : 0;
        } else if (i != own) {
            // Another player's rider vanishes after one second of race time without an update,
            // instead of standing frozen on the track.
            const float silent = (race_clock.tick - net_rider_last_update(i)) * tick_seconds;
            if (silent >= 1.0f || race_rider_off_course(b)) fades[i] = 0.0f;
        }
    }
}

void scene_draw_world(const float eye[3], const float orientation[9], int32_t viewed)
{
    render_stats = {};
    // Comes before the animation update and the billboard drawing, so both work with this frame's
    // pictures and positions.
    scene_update_flaggers();
    tex_anim_update(race_clock.tick);

    for (int k = 0; k < 3; ++k) camera_position[k] = eye[k];
    for (int k = 0; k < 9; ++k) camera_axes[k] = orientation[k];
    terrain* t = current_terrain && current_terrain->heights ? current_terrain : nullptr; // none loaded: no ground
    if (t) {
        for (int k = 0; k < 3; ++k) {
            t->eye[k] = eye[k];
            // The third column is the camera's z axis and the camera looks along its negative; an
            // identity orientation gives (0, 0, -1).
            t->view_dir[k] = -orientation[3 * k + 2];
        }
        ter_update_ground_textures(t);
    }

    ui_set_projection(static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    const float* o = orientation;
    // OpenGL reads the array column by column, so the row-major orientation arrives transposed.
    // For a pure rotation that is its inverse, which turns world directions into camera ones.
    const GLfloat view[16] = {o[0], o[1], o[2], 0, o[3], o[4], o[5], 0, o[6], o[7], o[8], 0, 0, 0, 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixf(view);
    const bool shaders = gl_caps.has_fragment_shader != 0;
    if (shaders) {
        const float rows[3][3] = {{o[0], o[1], o[2]}, {o[3], o[4], o[5]}, {o[6], o[7], o[8]}};
        glx_set_envmat(rows);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    if (flat_shading) {
        // The colour buffer is cleared here because no sky is drawn in this mode.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_sky();
    }
    const bool fog = lighting.fog_density > 0;
    if (fog) glEnable(GL_FOG);

    // Applied after the sky, which must stay around the eye, and before the ground and riders,
    // which are placed in world coordinates.
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    if (t) ter_draw(t);

    set_light();
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // Texels with alpha below 0.75 are dropped whole, so cut-out shapes leave no depth behind and
    // need no sorting.
    glAlphaFunc(GL_GEQUAL, 0.75f);

    float fades[RIDER_SLOTS];
    scene_rider_fades(fades);
    for (int32_t i = 0; i < RIDER_SLOTS; ++i)
        if (bike_slots[i] && fades[i] >= 1.0f) bike_draw(bike_slots[i], view_kind_of(i, viewed), eye);

    scene_draw_statues(eye);
    // Must be off before the faded riders, since a fragment with alpha 0.5 would fail the 0.75
    // threshold.
    glDisable(GL_ALPHA_TEST);

    if (billboards.count > 0) scene_draw_billboards(eye, orientation);

    // Faded riders come after the opaque ones, the statues and the billboards, so that what lies
    // behind them is already in the picture to show through.
    for (int32_t i = 0; i < RIDER_SLOTS; ++i) {
        if (!bike_slots[i] || fades[i] >= 1.0f) continue;
        draw_opacity = fades[i];
        bike_draw(bike_slots[i], view_kind_of(i, viewed), eye);
        // The opacity is a global, so it goes back to 1 before anything else is drawn with it.
        draw_opacity = 1.0f;
    }
    if (shaders) glx_use_program(GLX_FIXED);
    if (debug_level == 2) scene_draw_racing_lines(eye);
    if (fog) glDisable(GL_FOG);

    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    scene_draw_lens_flare(eye, orientation);
}

void scene_draw_racing_lines(const float eye[3])
{
    if (!line_store) return;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The lines are still hidden by nearer ground and riders, but leave no depth of their own, so
    // they do not cut one another off.
    glDepthMask(GL_FALSE);
    for (int32_t s = 0; s < first_lap_segments; ++s)
        for (int32_t k = 0; k < LINES_PER_SEGMENT; ++k) {
            const line_slot& slot = line_store[s * LINES_PER_SEGMENT + k];
            if (!slot.points || slot.count <= 0) continue;
            glBegin(GL_LINE_STRIP);
            for (int32_t i = 0; i < slot.count; ++i) {
                const line_point& p = slot.points[i];
                const float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
                // Alpha falls with the squared distance: 0.9 at 10 units, 0.6 at 20, and from
                // about 30.6 units it stays at 0.0625, so far lines remain faintly visible.
                float a = 1 - (dx * dx + dy * dy + dz * dz) * 0.001f;
                a = a > 0.0625f ? (a < 1 ? a : 1) : 0.0625f;
                glColor4f(1, 1, 1, a);
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
}
