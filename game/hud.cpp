/*
 * Draws the riding display and the text overlays from the standings, the bikes and the race clock.
 * The functions in the first half turn that shared state into numbers and strings, and the drawing
 * functions below them place the results on screen. hud_draw works in view space one unit in front
 * of the eye, sized by view_tan, while hud_overlays stacks lines of text downwards in a menu-like
 * space 50 rows high. hud_load_textures must run first for the dial, gear and pit board pictures.
 * Both entry points switch the depth test off and leave it off.
 */
#include "game/hud.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/main_pending.h"
#include "race/race_gates.h"
#include "race/series.h"
#include "bike/bike_drivetrain.h"
#include "game/ui.h"
#include "race/net_client.h"
#include "services/font.h"
#include "services/mem.h"
#include "services/tex.h"
#include "world/ter.h"
#include "world/track.h"

uint32_t hud_tach_texture = 0;
uint32_t hud_shifter_texture = 0;
uint32_t hud_pitboard_texture = 0;
int32_t render_stats_max[7];

void hud_load_textures()
{
    hud_tach_texture = tex_get("!@tach.png");
    hud_shifter_texture = tex_get("!@shifter.png");
    hud_pitboard_texture = tex_get("!@pitboard.png");
}

// ---- values ----

hud_time hud_split_time(float seconds)
{
    // The time is cut to whole milliseconds, not rounded. tenths is the first digit of
    // milliseconds, not a further part: 83.5 s gives 1 minute, 23 seconds, 5 tenths and 500
    // milliseconds.
    int32_t ms = (int32_t)(seconds * 1000);
    hud_time t;
    t.minutes = ms / 1000 / 60;
    t.seconds = ms / 1000 % 60;
    t.tenths = ms % 1000 / 100;
    t.milliseconds = ms % 1000;
    return t;
}

// Lap 1 is left out, so there is no best lap before two are complete and the result is then 0 with
// 0 seconds. A lap time of 0 counts as unknown: laps 2 to 4 with 62.0, 0 and 60.5 s give lap 4. On
// equal times the earlier lap stays.
int32_t hud_best_lap(const bike* b, float* seconds)
{
    *seconds = 0;
    const int32_t laps = race_laps_completed(b);
    if (laps < 2) return 0;
    int32_t best = 2;
    float best_time = race_lap_time(b, 2);
    for (int32_t k = 3; k <= laps; k++) {
        float t = race_lap_time(b, k);
        if (best_time == 0 || (t != 0 && t < best_time)) {
            best = k;
            best_time = t;
        }
    }
    *seconds = best_time;
    return best;
}

// The frame body's position, a world vector in its coordinates and its z axis; a bike without
// bodies (not built into the world) sits at the origin facing +z.
static void bike_frame_position(const bike* b, float out[3])
{
    dBodyID body = bike_frame_body(b);
    const dReal* p = body ? dBodyGetPosition(body) : nullptr;
    for (int i = 0; i < 3; i++) out[i] = p ? (float)p[i] : 0.0f;
}

static void bike_frame_vector_from_world(const bike* b, const float in[3], float out[3])
{
    dBodyID body = bike_frame_body(b);
    if (!body) {
        // Without a body the world axes stand in for the bike's own, matching the other two
        // helpers.
        memcpy(out, in, 3 * sizeof(float));
        return;
    }
    dVector3 v;
    dBodyVectorFromWorld(body, in[0], in[1], in[2], v);
    for (int i = 0; i < 3; i++) out[i] = (float)v[i];
}

static void bike_frame_z_axis(const bike* b, float out[3])
{
    dBodyID body = bike_frame_body(b);
    const dReal* r = body ? dBodyGetRotation(body) : nullptr; // 3 x 4, row-major
    // ODE pads each row of the matrix to four values, so the third column, the body's z axis in
    // the world, sits at 2, 6 and 10.
    out[0] = r ? (float)r[2] : 0.0f;
    out[1] = r ? (float)r[6] : 0.0f;
    out[2] = r ? (float)r[10] : 1.0f;
}

// A row may name a slot that is out of range or has no bike; both give null, which the drawing
// loops test for.
static const bike* row_bike(const result_row& row)
{
    return row.slot >= 0 && row.slot < RIDER_SLOTS ? bike_slots[row.slot] : nullptr;
}

// The gap in ticks to the rider one place ahead, or to second place for the leader. It is the
// other's time minus this rider's, so it is positive for a leader with a lead and negative for a
// rider who is behind. 0 also means that no gap is known.
int32_t hud_gap(const result_row* rows, int32_t count, int32_t p)
{
    if (count < 2 || p < 0 || p >= count) return 0;
    const result_row& me = rows[p];
    const result_row& ref = rows[p == 0 ? 1 : p - 1];
    int32_t a, b;
    if (me.gates_passed == ref.gates_passed) {
        a = ref.time;
        b = me.time;
    } else {
        // Riders with different gate counts are compared at the last gate both have passed, whose
        // index is one below the smaller count. With 12 and 14 gates that is gate 11; if the rider
        // ahead passed it at tick 5000 and this one at 5200, the gap is -200.
        int32_t g = me.gates_passed < ref.gates_passed ? me.gates_passed : ref.gates_passed;
        a = race_gate_tick(row_bike(ref), g - 1);
        b = race_gate_tick(row_bike(me), g - 1);
    }
    return a > 0 && b > 0 ? a - b : 0;
}

// Places count from 0. A slot that is not in the standings gets standings_count, so callers must
// compare before using the result as an index.
int32_t hud_position(int32_t slot)
{
    for (int32_t i = 0; i < standings_count; i++)
        if (standings[i].slot == slot) return i;
    return standings_count;
}

static void format_lap(char* out, size_t size, const char* head, float seconds, const char* tail)
{
    hud_time t = hud_split_time(seconds);
    snprintf(out, size, "%s%d:%02d.%d%s", head, t.minutes, t.seconds, t.tenths, tail);
}

void hud_pit_board_texts(int32_t slot, hud_pit_board* out)
{
    // Clearing the record first leaves "last" and "best" empty while there is no such lap, and
    // draw_pit_board skips empty lines.
    memset(out, 0, sizeof *out);
    const bike* b = slot >= 0 && slot < RIDER_SLOTS ? bike_slots[slot] : nullptr;
    if (!b) return;
    const int32_t p = hud_position(slot);
    const char* number = bike_number_text(b);
    snprintf(out->number, sizeof out->number, "%.7s", number ? number : "");
    if (time_trial)
        snprintf(out->place, sizeof out->place, "P%d", p + 1);
    else
        snprintf(out->place, sizeof out->place, "L%d P%d", race_laps_completed(b) + 1, p + 1);
    // A rider missing from the standings has p equal to standings_count and gets a gap of 0, shown
    // as "+0.0".
    int32_t gap = standings_count > 1 && p < standings_count ? hud_gap(standings, standings_count, p) : 0;
    snprintf(out->gap, sizeof out->gap, "%+.1f ", gap * tick_seconds);

    const int32_t laps = race_laps_completed(b);
    float last = 0;
    if (time_trial)
        last = last_lap_time * tick_seconds;
    else if (laps >= 2)
        last = race_lap_time(b, laps);
    if (last > 0) format_lap(out->last, sizeof out->last, "Last - ", last, " ");
    float best = 0;
    if (time_trial)
        best = best_lap * tick_seconds;
    else
        hud_best_lap(b, &best);
    if (best > 0) format_lap(out->best, sizeof out->best, "Best - ", best, "");
}

// Lists the riders about to lap this one, with the seconds each is behind on the track. Only
// riders placed ahead are looked at, and nobody is listed until this rider has passed
// first_lap_gates gates. buffer needs room for at least the terminating zero.
void hud_blue_flag_text(int32_t slot, char* buffer, size_t size)
{
    buffer[0] = 0;
    const bike* me = slot >= 0 && slot < RIDER_SLOTS ? bike_slots[slot] : nullptr;
    // Without gates per lap there is no lap to be lapped by.
    if (!me || standings_count < 2 || lap_gates <= 0) return;
    const int32_t p = hud_position(slot);
    const int32_t mine = race_gates_passed(me);
    if (mine < first_lap_gates || p >= standings_count) return;
    const int32_t own_time = standings[p].time;
    size_t used = 0;
    for (int32_t r = 0; r < p; r++) {
        const result_row& row = standings[r];
        const bike* other = row_bike(row);
        if (!other || row.gates_passed <= mine) continue;
        int32_t d = row.gates_passed - mine;
        // k removes the whole laps of lead beyond the first, so g is the gate at the other rider's
        // place on the track, as this rider last passed it. With 10 gates a lap, 25 gates here and
        // 33 there, d is 8, k is 0 and g is 22. With 43 there, d is 18, k is 10 and g is again 22.
        int32_t k = (d - 1) / lap_gates * lap_gates;
        int32_t g = row.gates_passed - k - lap_gates - 1;
        int32_t t = race_gate_tick(me, g);
        // The entry is dropped when this rider has no time for that gate or passed it more than 15
        // seconds before his own latest time.
        if (t < 0 || row.time < t || (own_time - t) * tick_seconds > 15.0f) continue;
        // Both times belong to the same spot on the track, so the difference is how far back the
        // other rider is. Up to 3 seconds counts as close.
        float x = (row.time - t) * tick_seconds;
        if (!(x > 0 && x <= 3)) continue;
        char part[64];
        const char* number = bike_number_text(other);
        int n = snprintf(part, sizeof part, " %.5s (%.1f) ", number ? number : "", x);
        // An entry goes in whole or not at all, and the list ends at the first that does not fit.
        // Using >= for size leaves a byte for the zero, which the copy below brings along.
        if (n < 0 || used + (size_t)n > 1023 || used + (size_t)n >= size) break;
        memcpy(buffer + used, part, (size_t)n + 1);
        used += (size_t)n;
    }
}

// The lap credited for a gate count. With 12 gates in the first lap and 10 in the others, 11 gates
// give 0, 12 to 21 give 1, and 22 give 2.
int32_t hud_results_lap(int32_t gates)
{
    if (lap_gates <= 0 || gates < first_lap_gates) return 0;
    return (gates - first_lap_gates) / lap_gates + 1;
}

int32_t hud_frames_per_second()
{
    // Before the first measured frame the maximum is still 0.
    if (!(main_loop.frame_time_max > 0)) return 0;
    // The longest frame since the last reset is used, so the figure shows the worst moment and not
    // the average: 0.03125 s gives 32.
    return (int32_t)(1.0 / main_loop.frame_time_max);
}

void hud_race_length_text(char* buffer, size_t size)
{
    if (race_clock.duration >= 1) {
        // Adding one half rounds to the nearest minute, so a duration that is not an exact number
        // of ticks still shows the intended figure.
        int32_t m = (int32_t)(race_clock.duration * tick_seconds / 60 + 0.5f);
        if (race_clock.laps > 0)
            snprintf(buffer, size, "%d minutes + %d laps", m, race_clock.laps);
        else
            snprintf(buffer, size, "%d minutes", m);
    } else {
        snprintf(buffer, size, "%d laps", race_clock.laps);
    }
}

// ---- drawing helpers ----

// Centred between x0 and x1, scaled down to fit when the text is wider than the span.
static void draw_fitted_centered(float r, float g, float b, float a, float x0, float x1, const char* text, int shadowed)
{
    float tw = font_text_width(text), span = x1 - x0;
    glPushMatrix();
    if (tw > span && tw > 0) {
        // The last transform applies first: x0 moves to the origin, the text shrinks, then it
        // moves back. A text 40 wide in a span of 20 gets s = 0.5 and is raised by 0.25, which
        // keeps a line one unit high centred in its row.
        float s = span / tw;
        glTranslatef(x0, (1 - s) / 2, 0);
        glScalef(s, s, 1);
        // The span is widened to the text's own width, so the centring adds no offset and the
        // scaled text runs exactly from the old x0 to the old x1.
        x1 = x0 + tw;
        glTranslatef(-x0, 0, 0);
    }
    if (shadowed)
        font_draw_centered_shadowed(r, g, b, a, x0, x1, text);
    else
        font_draw_centered_rgba(r, g, b, a, x0, x1, text);
    glPopMatrix();
}

static void textured_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
    glEnd();
}

// Draws a ring segment whose colour blends from the inner to the outer edge. Angles are in radians
// from straight up, positive to the right, since x uses the sine and y the cosine.
void hud_arc(float start, float end, float inner_radius, float outer_radius, const float* inner_colour,
             const float* outer_colour)
{
    // About 31 steps go into half a turn. A quarter turn gives n = 15, hence 16 pieces and 17
    // pairs of points. Dividing by n + 1 keeps even an arc of zero length from dividing by zero.
    int32_t n = (int32_t)(std::fabs(end - start) * 31 / (float)M_PI);
    glBegin(GL_QUAD_STRIP);
    for (int32_t i = 0; i <= n + 1; i++) {
        float a = start + (end - start) * (float)i / (float)(n + 1);
        float s = std::sin(a), c = std::cos(a);
        glColor4fv(inner_colour);
        glVertex3f(inner_radius * s, inner_radius * c, 0);
        glColor4fv(outer_colour);
        glVertex3f(outer_radius * s, outer_radius * c, 0);
    }
    glEnd();
}

void hud_lean_indicator(const bike* b)
{
    if (!b || !current_terrain) return;
    float pos[3], n_world[3], n[3];
    bike_frame_position(b, pos);
    ter_normal_at(current_terrain, pos[0], pos[2], n_world);
    bike_frame_vector_from_world(b, n_world, n);
    // The ground's normal is seen from the bike, so this is the lean against the terrain and not
    // against the horizon: a bike square to a banked turn reads 0.
    const float lean = std::atan2(n[0], n[1]);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -1);
    float s = 0.9336100509462797f * view_tan.y;
    glScalef(s, s, s);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    const float red_in[4] = {1, 0, 0, 0}, red_out[4] = {1, 0, 0, 0.25f};
    const float black_in[4] = {0, 0, 0, 0}, black_out[4] = {0, 0, 0, 0.25f};
    // The arc turns from black to red beyond a fifth of pi, which is 36 degrees to either side.
    const int over = std::fabs(lean) > (float)M_PI / 5;
    const float* in = over ? red_in : black_in;
    const float* out = over ? red_out : black_out;
    const float half_pi = (float)M_PI / 2;
    // A positive lean grows upwards from the left horizontal, a negative one from the right. Both
    // calls run from the larger angle to the smaller, so the strip has the same winding on either
    // side.
    if (lean >= 0)
        hud_arc(lean - half_pi, -half_pi, 0.5f, 1, in, out);
    else
        hud_arc(half_pi, half_pi + lean, 0.5f, 1, in, out);
    glDisable(GL_BLEND);
    glPopMatrix();
}

static void draw_tach_and_gear(const bike* b)
{
    const float tx = view_tan.x, ty = view_tan.y;
    glPushMatrix();
    glLoadIdentity();
    // At depth 1 the view reaches from -view_tan to +view_tan, so this is the bottom right corner.
    // The step of (-1, 1) after scaling brings the whole dial, which spans -1 to 1, into view.
    glTranslatef(tx, -ty, -1);
    float s = 0.23340251273656992f * ty;
    glScalef(s, s, s);
    glTranslatef(-1, 1, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, hud_tach_texture);
    textured_quad(-1, 1, 1, -1, 0, 0, 1, 1);

    // The needle is plain colour, so texturing has to be off here or the dial's picture would tint
    // it.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPushMatrix();
    // The needle is modelled pointing straight up. At 0 rpm it is turned 135 degrees to the left,
    // at 8000 rpm it stands upright and at 16000 rpm it is 135 degrees to the right.
    glRotatef(-(bike_engine_rpm(b) * 4.6875e-05f - 0.375f) * 360, 0, 0, 1); // clockwise
    glColor3f(0.75f, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0.75f);
    glVertex2f(-0.1f, 0.25f);
    glVertex2f(0.1f, 0.25f);
    glEnd();
    glPopMatrix();

    int32_t g = bike_gear(b);
    if (g < 0) g = 0;
    // The gear picture is a sheet of three by three cells, filled row by row. Gear 4 is column 1
    // of row 1, so its cell starts at u = v = 1/3. Negative gears use the first cell.
    const float u = (float)(g % 3) / 3, v = (float)(g / 3 % 3) / 3, third = 1.0f / 3;
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, hud_shifter_texture);
    textured_quad(-third, third, third, -third, u, v, u + third, v + third);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
}

static void draw_pit_board(int32_t slot)
{
    hud_pit_board texts;
    hud_pit_board_texts(slot, &texts);
    const float tx = view_tan.x, ty = view_tan.y;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-tx, -ty, -1);
    float s = 0.6227179039811686f * ty;
    glScalef(s, s, s);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, hud_pitboard_texture);
    // Only the used band of the picture is drawn, with y = 1 - v at both edges. The text positions
    // below can therefore be read off the picture, measured as fractions from its bottom left
    // corner.
    textured_quad(0, 0.8125f, 1, 0.125f, 0, 0.1875f, 1, 0.875f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTranslatef(0.37109375f, 0.6796875f, 0);
    glScalef(0.0703125f, 0.0703125f, 0.0703125f);
    font_draw_rgba(0, 0, 0, 1, texts.number);
    // The moves add up and each is measured in the current text size, so changing one line shifts
    // all that follow.
    glTranslatef(0, -2, 0);
    glScalef(1.25f, 1.25f, 1.25f);
    font_draw_rgba(0, 0, 0, 1, texts.place);
    glTranslatef(0, -1, 0);
    font_draw_rgba(0, 0, 0, 1, texts.gap);
    glTranslatef(-2, -1, 0);
    // The pen moves down only when a line was drawn, so a best lap without a last lap takes the
    // upper place.
    if (texts.last[0]) {
        font_draw_rgba(0, 0, 0, 1, texts.last);
        glTranslatef(0, -1, 0);
    }
    if (texts.best[0]) {
        font_draw_rgba(0, 0, 0, 1, texts.best);
        glTranslatef(0, -1, 0);
    }
    glPopMatrix();
}

static void draw_blue_flag(int32_t slot)
{
    char text[1024];
    hud_blue_flag_text(slot, text, sizeof text);
    if (!text[0]) return;
    const float tx = view_tan.x, ty = view_tan.y;
    float s = 0.06666666666666667f * ty;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-tx, -ty, -1);
    glScalef(s, s, s);
    // The bar is one unit high, so its length is the full view width divided by the scale. A long
    // list of riders is shrunk to fit this length.
    float right = 2 * tx / s;
    ui_fill_rect(0, 0.5f, 1, 0.5f, 0, 0, right, 1);
    draw_fitted_centered(1, 1, 1, 1, 0, right, text, 0);
    glPopMatrix();
}

static void map_square(float x, float z, float h)
{
    glVertex3f(x - h, 0, z - h);
    glVertex3f(x - h, 0, z + h);
    glVertex3f(x + h, 0, z + h);
    glVertex3f(x + h, 0, z - h);
}

static void draw_map()
{
    // field_size is a divisor further down, so a field without a positive size must leave here.
    if (!map_texture || !current_terrain || !(current_terrain->field_size > 0)) return;
    const float tx = view_tan.x, ty = view_tan.y;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(tx, ty, -1);
    float sc = 0.46680502547313985f * ty;
    glScalef(sc, sc, sc);
    glTranslatef(-1, 0, 0);
    // The turn lays the map's x-z plane onto the screen, with x to the right and z downwards.
    // Positions can then be drawn in ground coordinates, with y left at 0.
    glRotatef(90, 1, 0, 0);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, map_texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(0, 0, 1);
    glTexCoord2f(1, 1);
    glVertex3f(1, 0, 1);
    glTexCoord2f(1, 0);
    glVertex3f(1, 0, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);

    // World positions become fractions of the field: on a field of 1000, a bike at x 250 and z 500
    // is drawn at 0.25, 0.5.
    const float s = 1.0f / current_terrain->field_size;
    float pos[3];
    glColor3f(0, 0, 0);
    glBegin(GL_QUADS);
    // A black square goes down for each bike first. The coloured ones are half as wide, so the
    // black remains as a border, and a bike outside the standings shows as plain black.
    for (int32_t i = 0; i < RIDER_SLOTS; i++)
        if (bike_slots[i]) {
            bike_frame_position(bike_slots[i], pos);
            map_square(pos[0] * s, pos[2] * s, 0.015625f);
        }
    glEnd();
    glBegin(GL_QUADS);
    // Going from last to first draws the leader on top where squares overlap. A finished rider is
    // grey even in first place, because that test comes first.
    for (int32_t r = standings_count - 1; r >= 0; r--) {
        const bike* b = row_bike(standings[r]);
        if (!b) continue;
        if (race_rider_finished(b))
            glColor3f(0.25f, 0.25f, 0.25f);
        else if (r == 0)
            glColor3f(0, 1, 0);
        else
            glColor3f(1, 1, 1);
        bike_frame_position(b, pos);
        map_square(pos[0] * s, pos[2] * s, 0.0078125f);
    }
    glEnd();

    if (viewed_rider >= 0 && viewed_rider < RIDER_SLOTS && bike_slots[viewed_rider]) {
        const bike* b = bike_slots[viewed_rider];
        float z[3];
        bike_frame_position(b, pos);
        bike_frame_z_axis(b, z);
        glTranslatef(pos[0] * s, 0, pos[2] * s);
        // The angle comes from the horizontal part of the bike's z axis alone, so pitch does not
        // distort the marker. With no horizontal part there is no heading and the marker stays
        // unturned.
        if (z[0] != 0 || z[2] != 0) glRotatef((float)(std::atan2(z[0], z[2]) * 180 / M_PI), 0, 1, 0);
        // Each marker is two triangles sharing a tip. The smaller red pair lies inside the black
        // pair and leaves a dark rim, so the black must be drawn first.
        const float big[2][6] = {{0, -0.03515625f, -0.03515625f, 0.03515625f, 0.03515625f, 0.03515625f},
                                 {0, -0.03515625f, -0.0234375f, 0.05859375f, 0.0234375f, 0.05859375f}};
        const float small[2][6] = {{0, -0.0234375f, -0.0234375f, 0.0234375f, 0.0234375f, 0.0234375f},
                                   {0, -0.0234375f, -0.01171875f, 0.046875f, 0.01171875f, 0.046875f}};
        glBegin(GL_TRIANGLES);
        glColor3f(0, 0, 0);
        for (const auto& t : big)
            for (int32_t v = 0; v < 3; v++) glVertex3f(t[2 * v], 0, t[2 * v + 1]);
        glColor3f(1, 0, 0);
        for (const auto& t : small)
            for (int32_t v = 0; v < 3; v++) glVertex3f(t[2 * v], 0, t[2 * v + 1]);
        glEnd();
    }
    glPopMatrix();
}

static void draw_intro()
{
    const float t = race_clock.tick * tick_seconds;
    if (!(t < 3)) return;
    // The text is fully opaque for two seconds and fades during the third: at 2.25 s the alpha is
    // 0.75.
    float a = 3 - t;
    a = a < 0 ? 0 : a > 1 ? 1 : a;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -1);
    glScalef(0.1f, 0.1f, 0.1f);
    if (active_series >= 0) {
        const char* name = "";
        // The series and event numbers are checked against their counts before use; if either is
        // out of range the name stays empty.
        if (active_series < series_state.count && active_event >= 0 &&
            active_event < series_state.list[active_series].event_count)
            name = series_state.list[active_series].events[active_event].name;
        draw_fitted_centered(1, 1, 1, a, -10, 10, name ? name : "", 1);
    } else {
        draw_fitted_centered(1, 1, 1, a, -10, 10, track_title ? track_title : "", 1);
        char text[64];
        hud_race_length_text(text, sizeof text);
        glTranslatef(0, -1, 0);
        draw_fitted_centered(1, 1, 1, a, -10, 10, text, 1);
    }
    glPopMatrix();
}

void hud_draw(int32_t slot)
{
    const bike* b = slot >= 0 && slot < RIDER_SLOTS ? bike_slots[slot] : nullptr;
    glDisable(GL_DEPTH_TEST);
    if (b) {
        draw_tach_and_gear(b);
        draw_pit_board(slot);
        draw_blue_flag(slot);
        // The calls above can return with blending and texturing still on, so both are put back to
        // off before the next parts are drawn.
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        if (lean_indicator_option.index == 1) hud_lean_indicator(b);
    }
    draw_map();
    draw_intro();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

// ---- overlays ----

static void overlay_line(const char* text)
{
    // Each line moves the origin down by one row, so consecutive calls stack. The caller's matrix
    // pop undoes the moves.
    font_draw_shadowed_rgba(1, 1, 1, 1, text);
    glTranslatef(0, -1, 0);
}

static void draw_results_board(const result_row* list, int32_t count, int32_t slot)
{
    char text[256];
    glTranslatef(0.25f, -0.25f, 0);
    ui_fill_rect(0, 0, 0, 0.25f, 0, -0.5f, 17, 1);
    glEnable(GL_BLEND);
    font_draw_centered_shadowed(1, 1, 1, 1, 0, 17, local_results_valid ? "Final Results" : "Unofficial Results");
    glTranslatef(0, -1, 0);
    glPushMatrix();
    glScalef(0.5f, 0.5f, 0.5f);
    static const struct {
        const char* text;
        float x0, x1;
    } heads[] = {{"No.", 0, 4}, {"Lap", 4, 8.5f}, {"Gap", 8.5f, 19}, {"Best Time", 19, 29}, {"BLap", 29, 34}};
    for (const auto& h : heads) font_draw_centered_shadowed(1, 1, 1, 1, h.x0, h.x1, h.text);
    glPopMatrix();
    glTranslatef(0, -1, 0);
    int32_t drawn = 0;
    for (int32_t r = 0; r < count; r++) {
        const bike* b = row_bike(list[r]);
        if (!b || !race_rider_finished(b)) continue;
        // The stripes follow the rows drawn and not the index r, so they still alternate when
        // unfinished riders are skipped.
        if (drawn & 1) ui_fill_rect(1, 1, 1, 0.25f, 0, 0, 17, 1);
        glEnable(GL_BLEND);
        drawn++;
        const float c = list[r].slot == slot ? 1.0f : 0.75f;
        const char* number = bike_number_text(b);
        snprintf(text, sizeof text, "%3.7s", number ? number : "");
        font_draw_right_shadowed(c, c, c, 1, 2, text);
        snprintf(text, sizeof text, "L%d", hud_results_lap(list[r].gates_passed));
        font_draw_right_shadowed(c, c, c, 1, 4.25f, text);
        int32_t gap = count > 1 ? hud_gap(list, count, r) : 0;
        // Riders behind have a negative gap, shown here as a positive time behind the rider one
        // place ahead. The leader's positive gap shows as 0.000.
        snprintf(text, sizeof text, "%7.3f", gap < 0 ? -gap * tick_seconds : 0.0f);
        font_draw_right_shadowed(c, c, c, 1, 9, text);
        float best_time;
        int32_t best = hud_best_lap(b, &best_time);
        hud_time t = hud_split_time(best_time);
        snprintf(text, sizeof text, "%d:%02d.%03d", t.minutes, t.seconds, t.milliseconds);
        font_draw_right_shadowed(c, c, c, 1, 14.5f, text);
        snprintf(text, sizeof text, "(%d)", best);
        font_draw_right_shadowed(c, c, c, 1, 17, text);
        glTranslatef(0, -1, 0);
    }
    if (!local_results_valid) return;
    glTranslatef(0, -1, 0);
    // list[0] exists because hud_overlays calls this only with at least one row.
    hud_time total = hud_split_time((list[0].time - race_clock.start_tick) * tick_seconds);
    snprintf(text, sizeof text, "Total Race Time: %d:%02d.%03d", total.minutes, total.seconds, total.milliseconds);
    font_draw_shadowed_rgba(0.75f, 0.75f, 0.75f, 1, text);
    glTranslatef(0, -1, 0);
    glScalef(0.5f, 0.5f, 0.5f);
    for (int32_t r = 0; r < count; r++) {
        const bike* b = row_bike(list[r]);
        if (!b) continue;
        // A result time later than the rider's last gate contains added time, and the difference
        // is the penalty: a last gate at tick 12000 and a result of 12640 mean 640 ticks.
        int32_t last_gate = race_gate_tick(b, race_gates_passed(b) - 1);
        if (list[r].time <= last_gate) continue;
        const char* number = bike_number_text(b);
        int n = snprintf(text, sizeof text, "%3.7s penalized ", number ? number : "");
        // Laps taken away show as the difference between the laps ridden and those credited in the
        // result: 10 completed and 9 credited print "1 lap".
        int32_t laps = race_laps_completed(b) - hud_results_lap(list[r].gates_passed);
        // snprintf returns the length it wanted to write, which can exceed the buffer, so n is
        // checked before each further piece is added at text + n.
        if (laps > 0 && n > 0 && (size_t)n < sizeof text)
            n += snprintf(text + n, sizeof text - (size_t)n, "%d %s ", laps, laps == 1 ? "lap" : "laps");
        if (n > 0 && (size_t)n < sizeof text)
            snprintf(text + n, sizeof text - (size_t)n, "%.2f seconds for cutting track",
                     (list[r].time - last_gate) * tick_seconds);
        font_draw_shadowed_rgba(1, 0, 0, 1, text);
        glTranslatef(0, -1, 0);
    }
}

void hud_overlays(int32_t slot)
{
    char text[256];
    ui_begin_overlay(50);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const result_row* list = local_results_valid ? results : standings;
    const int32_t count = standings_count;
    glPushMatrix();
    if (count > 0 && row_bike(list[0]) && race_rider_finished(row_bike(list[0]))) {
        draw_results_board(list, count, slot);
        // Popping and pushing drops the moves and scales the board made. The other lines then
        // start to the right of it, as it ends at 17.25.
        glPopMatrix();
        glPushMatrix();
        glTranslatef(17.5f, 0, 0);
    }
    int32_t fps = hud_frames_per_second();
    // The extremes are reset here even when the rate is hidden, so each reading covers the frames
    // since the previous call. The rate has to be read before this.
    main_loop.frame_time_min = 1.0;
    main_loop.frame_time_max = 0;
    if (show_fps) {
        snprintf(text, sizeof text, "FPS - %d", fps);
        overlay_line(text);
    }
    if (show_time) {
        // Before the start the difference is negative, and the clock then shows zero.
        int32_t ticks = race_clock.tick - race_clock.start_tick;
        hud_time t = hud_split_time((ticks > 0 ? ticks : 0) * tick_seconds);
        snprintf(text, sizeof text, "Time - %d:%02d.%d ", t.minutes, t.seconds, t.tenths);
        overlay_line(text);
    }
    if (show_ping && net_client.socket >= 0 && net_client.slot >= 0 && net_client.slot < RIDER_SLOTS) {
        snprintf(text, sizeof text, "Ping - %dms (%dms offset)",
                 (int32_t)(net_slots[net_client.slot].lag_ticks * tick_seconds * 1000),
                 (int32_t)((net_client.server_tick - race_clock.tick) * tick_seconds * 1000));
        overlay_line(text);
    }
    if (run_options.show_render_stats) {
        const int32_t now[7] = {current_terrain ? current_terrain->ground_polygons : 0,
                                render_stats.triangles,
                                render_stats.billboards,
                                current_terrain ? current_terrain->decals.count : 0,
                                render_stats.texture_changes,
                                render_stats.shader_changes,
                                render_stats.vertices};
        // The maxima grow until the "renderstats" command clears them. The seventh value, the
        // vertices, has its maximum kept but is not printed.
        for (int32_t i = 0; i < 7; i++)
            if (now[i] > render_stats_max[i]) render_stats_max[i] = now[i];
        static const char* const names[6] = {"Ground polygons", "Model polygons",  "Billboards",
                                             "Decals",          "Texture Changes", "Shader Changes"};
        for (int32_t i = 0; i < 6; i++) {
            snprintf(text, sizeof text, "%s - %d max=%d", names[i], now[i], render_stats_max[i]);
            overlay_line(text);
        }
    }
    int32_t recent = con_ring.recent_count < CONSOLE_RECENT_MAX ? con_ring.recent_count : CONSOLE_RECENT_MAX;
    for (int32_t k = recent; k >= 1; k--) {
        // k counts back from the newest line, so the oldest recent one is printed first. Adding
        // CONSOLE_LINES before the second remainder handles a wrap: next_line 2 with k 5 gives -3,
        // which becomes CONSOLE_LINES - 3.
        int32_t i = ((con_ring.next_line - k) % CONSOLE_LINES + CONSOLE_LINES) % CONSOLE_LINES;
        overlay_line(con_ring.lines[i]);
    }
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    ui_end();
}
