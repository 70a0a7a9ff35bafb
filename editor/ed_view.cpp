// The editor's frame: the map, the tool overlays and the panel.
#include "editor/ed_view.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "common/globals.h"
#include "editor/ed.h"
#include "editor/ed_panel.h"
#include "editor/ed_profile.h"
#include "game/ui.h"
#include "services/font.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/mdl.h"
#include "services/tex.h"
#include "world/billboard.h"
#include "world/lighting.h"
#include "world/statue.h"
#include "world/ter.h"
#include "world/ter_decal.h"
#include "world/ter_draw.h"
#include "world/ter_tiles.h"
#include "world/track.h"

// Draws one editor frame: the ground and statues from straight above, then the current tool's
// markers, then the panel. ed_draw sets up an orthographic view in which map x runs right and map
// -z runs up, and finds the map point under the mouse, which overlay and panel both use. overlay
// draws in map units under that matrix, while panel loads its own with the window 64 units high.
// Most markers lie at height 0 and ignore depth, so what is drawn later covers what came before.
// Drawing the panel also records the widget rectangles that later clicks are tested against.
static const float PI = 3.14159265358979f;
static const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1};
static const float readout_text[4] = {0.9f, 0.9f, 0.9f, 1}, readout_box[4] = {0, 0, 0, 0.25f};

// The slider holds an exponent. At 0 the scale is 1 and the field exactly fills the window's
// height; each whole step up halves the visible part.
static double zoom_scale() { return std::pow(2.0, ed_zoom_slider.value); }
// One percent of the visible map height, so markers keep their size on screen, but at least one
// map unit. With a field of 2048 and scale 2, 1024 units are visible and the result is 10.24.
static float indicator_scale()
{
    const float m = (float)(0.01 * ed_state.terrain->field_size / zoom_scale());
    return m > 1 ? m : 1;
}
// Converts slider pixels to map units. A radius of 64 on a field of 2048 at scale 2 in a window
// 512 high gives 64 * 2048 / (2 * 512) = 128. A height of 0 counts as 1 to avoid dividing by zero.
static float brush_radius()
{
    const double h = viewport.height > 0 ? viewport.height : 1;
    return (float)(ed_radius_slider.value * ed_state.terrain->field_size / (zoom_scale() * h));
}

void ed_draw_ring(float x, float z, float radius, float width)
{
    glBegin(GL_QUAD_STRIP);
    for (int32_t k = 0; k <= 64; k++) {
        const float a = (float)k * PI / 32;
        const float s = std::sin(a), c = std::cos(a);
        glVertex3f(x + (radius - width / 2) * s, 0, z + (radius - width / 2) * c);
        glVertex3f(x + (radius + width / 2) * s, 0, z + (radius + width / 2) * c);
    }
    glEnd();
}

// Points along -z, from a ring at the origin to one at -length. With radius 0.5 and length 4 the
// shaft runs from -0.5 to -3.5, touching both rings.
void ed_draw_arrow(float radius, float length, float width)
{
    ed_draw_ring(0, 0, radius, width);
    ed_draw_ring(0, -length, radius, width);
    const float w = width / 2;
    glBegin(GL_QUADS);
    glVertex3f(-w, 0, -radius);
    glVertex3f(w, 0, -radius);
    glVertex3f(w, 0, radius - length);
    glVertex3f(-w, 0, radius - length);
    // The barbs run back at 45 degrees, from (0, -3.5) to (±1, -2.5) for length 4. Cut parallel to
    // z, they come out half as thick as the shaft.
    const float tip = radius - length, end = radius - 0.75f * length, half = width * std::sqrt(2.0f) / 4;
    for (float side : {-1.0f, 1.0f}) {
        glVertex3f(0, 0, tip - half);
        glVertex3f(0, 0, tip + half);
        glVertex3f(side * length / 4, 0, end + half);
        glVertex3f(side * length / 4, 0, end - half);
    }
    glEnd();
}

// A line loop closes itself, so 64 points suffice. Its thickness is in pixels, unlike the rings,
// whose bands are map geometry.
static void line_circle(float x, float z, float radius)
{
    glBegin(GL_LINE_LOOP);
    for (int32_t k = 0; k < 64; k++) {
        const float a = (float)k * 2 * PI / 64;
        glVertex3f(x + radius * std::sin(a), 0, z + radius * std::cos(a));
    }
    glEnd();
}

// The wider outline has to be drawn first; the narrower ring then covers its middle and leaves a
// rim of 0.0625 * m on both sides. alpha has an effect only while the caller has blending on.
static void indicator(float x, float z, const float* outline, const float* inner, float m, float alpha = 1)
{
    glColor4f(outline[0], outline[1], outline[2], alpha);
    ed_draw_ring(x, z, 0.5f * m, 0.375f * m);
    glColor4f(inner[0], inner[1], inner[2], alpha);
    ed_draw_ring(x, z, 0.5f * m, 0.25f * m);
}

static void brush_cursor(ed_point p)
{
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    const float R = brush_radius();
    // The inner circle marks the focus part of the radius and would shrink to a dot at 0, so it is
    // left out there.
    if (ed_focus_slider.value > 0) line_circle(p.x, p.z, R * (float)ed_focus_slider.value);
    line_circle(p.x, p.z, R);
}

static void gradient_axis(int32_t index, float m)
{
    // An index outside the array draws nothing, so callers need not check it.
    if (index < 0 || index >= ed_state.gradients.count) return;
    const gradient& g = ((const gradient*)ed_state.gradients.data)[index];
    // Saves the blending and texturing state, since brush_cursor and profile_graph draw right
    // after the axes.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool selected = index == ed_state.selected_gradient;
    // Only the selected axis is opaque, and only while it is being placed; otherwise the axes stay
    // faint so the ground shows through.
    const float a = selected && ed_state.tool == ED_TOOL_GRADIENT_PLACEMENT ? 1.0f : 0.25f;
    glColor4f(1, 1, 1, a);
    glBegin(GL_LINES);
    glVertex3f(g.x0, 0, g.z0);
    glVertex3f(g.x1, 0, g.z1);
    // The cross marks the start, from which profile distances are counted, and so tells the two
    // ends apart.
    glVertex3f(g.x0 - 2 * m, 0, g.z0);
    glVertex3f(g.x0 + 2 * m, 0, g.z0);
    glVertex3f(g.x0, 0, g.z0 - 2 * m);
    glVertex3f(g.x0, 0, g.z0 + 2 * m);
    glEnd();
    glColor4f(0, 0, 0, a);
    ed_draw_ring(g.x0, g.z0, 0.5f * m, 0.375f * m);
    ed_draw_ring(g.x1, g.z1, 0.5f * m, 0.375f * m);
    glColor4f(1, 1, 1, a);
    ed_draw_ring(g.x0, g.z0, 0.5f * m, 0.25f * m);
    ed_draw_ring(g.x1, g.z1, 0.5f * m, 0.25f * m);
    if (selected) {
        glColor4f(1, 1, 1, 0.25f);
        const int32_t p = ed_state.selected_point;
        // While a profile is edited the circle shows the selected point's distance around the
        // start. With no point selected, or in another tool, it passes through the axis end
        // instead.
        if (ed_state.tool == ED_TOOL_GRADIENT_EDIT && p >= 0) {
            if (p < g.points.count) line_circle(g.x0, g.z0, ((const profile_point*)g.points.data)[p].t);
        } else {
            line_circle(g.x0, g.z0, std::hypot(g.x1 - g.x0, g.z1 - g.z0));
        }
    }
    glPopAttrib();
}

static void profile_graph(float m)
{
    const gradient* g = ed_selected_gradient();
    // Both arrays are indexed up to the point count below, so a shorter type array means no graph.
    if (!g || g->points.count < 1 || g->types.count < g->points.count) return;
    const profile_point* p = (const profile_point*)g->points.data;
    const uint8_t* type = (const uint8_t*)g->types.data;
    const int32_t n = g->points.count;
    const float t0 = p[0].t, tn = p[n - 1].t;
    glPushMatrix();
    // The graph starts at the axis start but always runs along +x, whatever the axis direction.
    // Heights are negated because -z is up on the screen; one unit of height takes one map unit.
    glTranslatef(g->x0, 0, g->z0);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 0.25f);
    glBegin(GL_QUADS);
    glVertex3f(t0, 0, 0);
    glVertex3f(tn, 0, 0);
    glVertex3f(tn, 0, -100);
    glVertex3f(t0, 0, -100);
    glEnd();
    // A strong grid every 10 units, then a faint one every 2.5. The cap on k bounds the work for a
    // very long profile.
    for (int pass = 0; pass < 2; pass++) {
        const float step = pass ? 2.5f : 10;
        glColor4f(0, 0, 0, pass ? 0.0625f : 0.25f);
        glBegin(GL_LINES);
        for (int32_t k = 0; k * step <= 100; k++) {
            glVertex3f(t0, 0, -(float)k * step);
            glVertex3f(tn, 0, -(float)k * step);
        }
        for (int32_t k = 0; k * step <= tn - t0 && k < 100000; k++) {
            glVertex3f(t0 + (float)k * step, 0, 0);
            glVertex3f(t0 + (float)k * step, 0, -100);
        }
        glEnd();
    }
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    // The loop starts and ends on the base line, so it encloses the area under the profile.
    glBegin(GL_LINE_LOOP);
    glVertex3f(t0, 0, 0);
    for (int32_t i = 0; i < n; i++) {
        if (type[i] == ED_SEGMENT_CURVE && i + 1 < n) {
            const float span = p[i + 1].t - p[i].t;
            int32_t k = 0;
            // Curves are sampled every 0.25 units, computed from the point each time so rounding
            // doesn't add up. From 2 to 3 this gives 2, 2.25, 2.5 and 2.75; the next point
            // supplies 3. Equal distances skip the loop, so span is never 0 where it divides.
            for (float t = p[i].t; t < p[i + 1].t && k < 100000; t = p[i].t + 0.25f * (float)++k)
                glVertex3f(t, 0, -ed_profile_hermite(i, (t - p[i].t) / span));
        } else {
            // A straight segment needs only its start, since the loop joins it to the next vertex.
            // The last point comes here whatever its type.
            glVertex3f(p[i].t, 0, -p[i].h);
        }
    }
    glVertex3f(tn, 0, 0);
    glEnd();
    for (int32_t i = 0; i < n; i++) {
        const bool sel = i == ed_state.selected_point;
        indicator(p[i].t, -p[i].h, sel ? black : grey, sel ? white : black, m);
    }
    glPopMatrix();
}

static void timing_gates(float m)
{
    glDisable(GL_TEXTURE_2D);
    for (int32_t i = 0; i < gate_count; i++) {
        const timing_gate& g = gates[i];
        const bool sel = i == ed_state.selected_gate;
        glColor4fv(sel ? white : black);
        // atan2 takes x before z to match the sin and cos below, where angle 0 is +z.
        const float theta = std::atan2(g.direction[0], g.direction[2]);
        glBegin(GL_LINE_LOOP);
        float a = theta - PI / 2;
        // A half circle centred on the gate's direction: for +x it runs from +z through +x to -z.
        // The vertex added after the loop returns the outline through the centre.
        for (int32_t k = 0; k <= 32; k++, a = theta - PI / 2 + (float)k * PI / 32)
            glVertex3f(g.position[0] + g.radius * std::sin(a), 0, g.position[2] + g.radius * std::cos(a));
        glVertex3f(g.position[0], 0, g.position[2]);
        glEnd();
        const float len = std::hypot(g.direction[0], g.direction[2]);
        // The second marker sits one radius ahead. A direction without a horizontal part can't be
        // normalised, so both markers then share the centre.
        const float ex = len > 0 ? g.position[0] + g.direction[0] / len * g.radius : g.position[0];
        const float ez = len > 0 ? g.position[2] + g.direction[2] / len * g.radius : g.position[2];
        indicator(g.position[0], g.position[2], sel ? black : grey, sel ? white : black, m);
        indicator(ex, ez, sel ? black : grey, sel ? white : black, m);
    }
    // The numbers have their own loop so that no later gate is drawn over them.
    for (int32_t i = 0; i < gate_count; i++) {
        char text[16];
        snprintf(text, sizeof text, "%d", i);
        glPushMatrix();
        glTranslatef(gates[i].position[0], 0, gates[i].position[2]);
        // Cancels the quarter turn of the map view, so the text lies flat on the map and reads
        // upright from above.
        glRotatef(-90, 1, 0, 0);
        glScalef(25, 25, 25);
        font_draw_white(text);
        glPopMatrix();
    }
    // Sets the state the rest of the overlay expects, whatever the text drawing left on.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

// a colours the circle and the marker's inside, c its outline. The radius is half of size times
// aspect: size 4 with aspect 2 gives 4.
static void pick_circle(const billboard& b, const float* a, const float* c, float m)
{
    glColor4fv(a);
    line_circle(b.position[0], b.position[2], b.size * b.aspect / 2);
    indicator(b.position[0], b.position[2], c, a, m);
}

static void billboard_indicators(float m)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    const billboard* list = (const billboard*)billboards.data;
    // Billboards below first_editable_billboard get no marker.
    for (int32_t i = first_editable_billboard; i < billboards.count; i++) pick_circle(list[i], black, grey, m);
    const int32_t p = ed_state.picked_billboard;
    // The picked one is drawn again after the others, so its white circle isn't hidden where
    // several overlap.
    if (p >= 0 && p < billboards.count) pick_circle(list[p], white, black, m);
}

static void arrow_at(float x, float z, float angle, float m, const float* outline, const float* inner)
{
    glPushMatrix();
    // The scaling applies first, then the turn, then the move, so the angle turns the arrow about
    // its own start. At angle 0 it points up the screen, and a positive angle turns it to the
    // left. glRotatef wants degrees.
    glTranslatef(x, 0, z);
    glRotatef(angle * 180 / PI, 0, 1, 0);
    glScalef(m, m, m);
    glColor4fv(outline);
    ed_draw_arrow(0.5f, 4, 0.375f);
    glColor4fv(inner);
    ed_draw_arrow(0.5f, 4, 0.25f);
    glPopMatrix();
}

static void statue_arrows(float m)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int32_t i = 0; i < statues.count; i++) {
        const statue* s = track_statue(i);
        const bool sel = i == ed_state.selected_statue;
        arrow_at(s->position[0], s->position[2], s->heading, m, sel ? black : grey, sel ? white : black);
    }
}

static void decal_arrows(ed_point p, float m)
{
    terrain* t = ed_state.terrain;
    if (!t->decals.data || t->decals.count == 0) return;
    // Fetches the square around the mouse; the distance check below trims it to a circle. A decal
    // 80 away on both axes is in the square but about 113 away, so it is skipped.
    const grow_array* near = ter_decals_in_rect(t, p.x - 100, p.z - 100, p.x + 100, p.z + 100);
    if (!near) return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    const decal* list = (const decal*)t->decals.data;
    const int32_t sel = ed_state.selected_decal;
    const bool has_sel = sel >= 0 && sel < t->decals.count;
    for (int32_t k = 0; k < near->count; k++) {
        const int32_t i = ((const int32_t*)near->data)[k];
        if (i < 0 || i >= t->decals.count) continue;
        const decal& d = list[i];
        if (std::hypot(d.x - p.x, d.z - p.z) > 100) continue;
        // With hiding on, only decals that share the selected decal's texture and pixels are
        // shown. Without a selection there is nothing to compare with, so none are.
        if (ed_hide_different_choice.index == 1 &&
            (!has_sel || d.texture != list[sel].texture || d.pixels != list[sel].pixels))
            continue;
        arrow_at(d.x, d.z, d.angle, m, i == sel ? black : grey, i == sel ? white : black);
    }
}

static void snap_cell(ed_point q)
{
    const float s = (float)std::pow(2.0, ed_strength_slider.value);
    float block = ed_state.terrain->cell_size;
    // The cell doubles until it is at least the strength: cells of 3 and a strength of 8 give 3,
    // 6, 12. The bound on k ends the loop even if doubling never gets there.
    for (int k = 0; block < s && k < 30; k++) block *= 2;
    // floor rounds down below zero too, so with blocks of 12 the point (20, -5) lies in the cell
    // starting at (12, -12).
    const float x = std::floor(q.x / block) * block, z = std::floor(q.z / block) * block;
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex3f(x, 0, z);
    glVertex3f(x, 0, z + block);
    glVertex3f(x + block, 0, z + block);
    glVertex3f(x + block, 0, z);
    glEnd();
}

static void statues_wire()
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    for (int32_t i = 0; i < statues.count; i++) {
        const statue* s = track_statue(i);
        if (!s || !s->model) continue;
        glPushMatrix();
        glBindTexture(GL_TEXTURE_2D, s->texture);
        glTranslatef(s->position[0], s->position[1], s->position[2]);
        const float* r = s->orientation;
        // The orientation is stored by rows and OpenGL reads columns, so the entries are
        // transposed here. The position is already applied by the translation above.
        const GLfloat m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, 0, 0, 0, 1};
        glMultMatrixf(m);
        glColor4f(0, 0, 0, 1);
        mdl_draw_wire(s->model);
        glPopMatrix();
    }
}

// Needs the map matrix from ed_draw, since the markers use map coordinates. Tools without a case
// of their own get the brush circles.
static void overlay(ed_point p)
{
    const float m = indicator_scale();
    const int32_t tool = ed_state.tool;
    switch (tool) {
    case ED_TOOL_SNAP:
        snap_cell(p);
        break;
    case ED_TOOL_GRADIENT_LINEAR_PAINT:
    case ED_TOOL_GRADIENT_LINEAR_ADD:
    case ED_TOOL_GRADIENT_RADIAL_PAINT:
    case ED_TOOL_GRADIENT_RADIAL_ADD:
        for (int32_t i = 0; i < ed_state.gradients.count; i++) gradient_axis(i, m);
        // The brush comes after the axes so that they don't cover it.
        brush_cursor(p);
        break;
    case ED_TOOL_GRADIENT_PLACEMENT:
        for (int32_t i = 0; i < ed_state.gradients.count; i++) gradient_axis(i, m);
        break;
    case ED_TOOL_GRADIENT_EDIT:
        // Without a selected gradient there is no profile to edit, so the axes are left out as
        // well.
        if (!ed_selected_gradient()) break;
        for (int32_t i = 0; i < ed_state.gradients.count; i++) gradient_axis(i, m);
        profile_graph(m);
        break;
    case ED_TOOL_TIMING_GATE:
        timing_gates(m);
        break;
    case ED_TOOL_BILLBOARDS:
        billboard_indicators(m);
        break;
    case ED_TOOL_STATUES:
        statue_arrows(m);
        break;
    case ED_TOOL_DECALS:
        decal_arrows(p, m);
        break;
    default:
        brush_cursor(p);
        break;
    }
}

// ---- the panel ----

struct panel_pen {
    // The pen follows the drawing position and scale converts panel units to pixels, so widgets
    // can record the rectangle they were drawn in.
    ui_vec2 pen, scale;
};

// One row is 1.5 panel units: in a window 1024 high a unit is 16 pixels and a row 24.
static void row(panel_pen& p) { ui_advance(&p.pen, &p.scale, 0, -1.5f); }

static void readout(panel_pen& p, const char* text)
{
    // The label is given no pen and appears at the current matrix, so the step down must come
    // first.
    row(p);
    ui_box_label_draw(text, readout_text, readout_box, 20, 0);
}

// Clears the rectangles of widgets that belong to single tools. Without this, a widget drawn for
// the previous tool could still be hit at its old place.
static void reset_tool_rects()
{
    for (ui_rect* r : {&ed_billboard_spacing_slider.rect, &ed_height_slider.rect, &ed_new_gradient_button.rect,
                       &ed_copy_gradient_button.rect, &ed_segment_type_choice.rect, &ed_granularity_slider.rect,
                       &ed_from_terrain_button.rect, &ed_flatten_button.rect, &ed_tile_slider.rect,
                       &ed_decal_spacing_slider.rect, &ed_orientation_choice.rect, &ed_hide_different_choice.rect})
        ui_rect_reset(r);
}

static void tile_swatch(panel_pen& p)
{
    // Makes room for the 4 by 4 square with a small margin. The sideways step is taken back at the
    // end so later rows line up.
    ui_advance(&p.pen, &p.scale, 0.5f, -4.5f);
    double v = ed_tile_slider.value;
    // The value is cut to a whole number and kept within 0 to 255 before it indexes the texture
    // table.
    const int32_t type = v < 0 ? 0 : v > 255 ? 255 : (int32_t)v;
    const uint32_t tex = ed_state.terrain->tile_textures[type];
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Shows the texture's own colours, untinted by the current one. The mode goes back to
    // GL_MODULATE afterwards, because it would otherwise affect later textured drawing.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(1, 1);
    glVertex2f(4, 0);
    glTexCoord2f(1, 0);
    glVertex2f(4, 4);
    glTexCoord2f(0, 0);
    glVertex2f(0, 4);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    ui_advance(&p.pen, &p.scale, -0.5f, 0);
}

static void panel(ed_point mouse)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Puts the origin at the window's top left corner and makes the window 64 units high, so the
    // layout grows with the window.
    glTranslatef(-view_tan.x, view_tan.y, -1);
    glScalef(view_tan.y / 32, view_tan.y / 32, view_tan.y / 32);
    const float h = (float)viewport.height;
    // The vertical scale is negative because panel units count upwards and window pixels
    // downwards.
    panel_pen p = {{0, 0}, {h / 64, -h / 64}};
    // Covers the panel's whole height, so gaps between widgets can register a hit too;
    // ed_panel_event does nothing with it.
    ed_dummy_button.rect = {0, 0, (int32_t)(20 * h / 64), (int32_t)h};

    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0.5f);
    glVertex2f(0, 0);
    glVertex2f(21, 0);
    glVertex2f(21, -64);
    glVertex2f(0, -64);
    glVertex2f(21, 0);
    // The second quad fades from half opacity to none over a quarter unit, which softens the
    // panel's edge.
    glColor4f(0, 0, 0, 0);
    glVertex2f(21.25f, 0);
    glVertex2f(21.25f, -64);
    glColor4f(0, 0, 0, 0.5f);
    glVertex2f(21, -64);
    glEnd();
    glDisable(GL_BLEND);

    ui_advance(&p.pen, &p.scale, 0.5f, 0);
    const int32_t tool = ed_state.tool;
    for (int32_t i = 0; i < ED_TOOLS; i++) {
        row(p);
        // A button is lit under the mouse and also while its tool is the current one.
        ui_button_draw(&ed_tool_buttons[i], panel_hit == i || tool == i, &p.pen, &p.scale, 20, 0);
    }
    row(p);
    ui_choice_draw(&ed_submode_choice, panel_hit == ED_HIT_SUBMODE, &p.pen, &p.scale, 20, 0, 0.5f);
    row(p);
    ui_button_draw(&ed_save_button, panel_hit == ED_HIT_SAVE, &p.pen, &p.scale, 20, 0);
    const struct {
        number_option* slider;
        int32_t hit;
    } always[] = {{&ed_zoom_slider, ED_HIT_ZOOM},
                  {&ed_strength_slider, ED_HIT_STRENGTH},
                  {&ed_focus_slider, ED_HIT_FOCUS},
                  {&ed_radius_slider, ED_HIT_RADIUS}};
    for (const auto& a : always) {
        row(p);
        ui_slider_draw(a.slider, panel_hit == a.hit, &p.pen, &p.scale, 20, 0, 0.5f);
    }
    char text[128];
    const float R = brush_radius();
    // The same two radii that brush_cursor draws: the full one and, in brackets, the focus part.
    snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", R, R * ed_focus_slider.value);
    readout(p, text);
    snprintf(text, sizeof text, "Actual Strength: %.3f", std::pow(2.0, ed_strength_slider.value));
    readout(p, text);

    // Has to come before the tool's own widgets are drawn, since drawing them sets their
    // rectangles again.
    reset_tool_rects();
    auto slider = [&](number_option* s, int32_t hit) {
        row(p);
        ui_slider_draw(s, panel_hit == hit, &p.pen, &p.scale, 20, 0, 0.5f);
    };
    auto choice = [&](choice_option* c, int32_t hit) {
        row(p);
        ui_choice_draw(c, panel_hit == hit, &p.pen, &p.scale, 20, 0, 0.5f);
    };
    auto button = [&](menu_button* b, int32_t hit) {
        row(p);
        ui_button_draw(b, panel_hit == hit, &p.pen, &p.scale, 20, 0);
    };
    switch (tool) {
    case ED_TOOL_BILLBOARDS: {
        slider(&ed_billboard_spacing_slider, ED_HIT_BILLBOARD_SPACING);
        slider(&ed_height_slider, ED_HIT_HEIGHT);
        const int32_t i = ed_state.picked_billboard;
        const char* name =
            i >= 0 && i < billboards.count ? tex_name_of(((const billboard*)billboards.data)[i].texture) : nullptr;
        readout(p, name ? name : "[none]");
        break;
    }
    case ED_TOOL_GRADIENT_PLACEMENT:
        button(&ed_new_gradient_button, ED_HIT_NEW_GRADIENT);
        button(&ed_copy_gradient_button, ED_HIT_COPY_GRADIENT);
        if (const gradient* g = ed_selected_gradient()) {
            snprintf(text, sizeof text, "Length: %.2f", std::hypot(g->x1 - g->x0, g->z1 - g->z0));
            readout(p, text);
        }
        break;
    case ED_TOOL_GRADIENT_EDIT: {
        choice(&ed_segment_type_choice, ED_HIT_SEGMENT_TYPE);
        slider(&ed_granularity_slider, ED_HIT_GRANULARITY);
        ui_advance(&p.pen, &p.scale, 0, -3.0f);
        button(&ed_from_terrain_button, ED_HIT_SET_FROM_TERRAIN);
        button(&ed_flatten_button, ED_HIT_FLATTEN);
        const gradient* g = ed_selected_gradient();
        const int32_t s = ed_state.selected_point;
        if (g && s >= 0 && s < g->points.count && s < g->types.count) {
            const bool curve = ((const uint8_t*)g->types.data)[s] == ED_SEGMENT_CURVE;
            // A curve shows the tangent at the point. For a straight segment, s + 1 makes
            // ed_profile_slope return the slope of segment s itself; at the last point it falls
            // back to the last segment.
            snprintf(text, sizeof text, "Slope: %.3f", ed_profile_slope(curve ? s : s + 1));
            readout(p, text);
            snprintf(text, sizeof text, "Height: %.2f", ((const profile_point*)g->points.data)[s].h);
            readout(p, text);
        }
        break;
    }
    case ED_TOOL_TILEMAP_EDIT:
        slider(&ed_tile_slider, ED_HIT_TILE);
        tile_swatch(p);
        break;
    case ED_TOOL_DECALS:
        slider(&ed_decal_spacing_slider, ED_HIT_DECAL_SPACING);
        choice(&ed_orientation_choice, ED_HIT_ORIENTATION);
        choice(&ed_hide_different_choice, ED_HIT_HIDE_DIFFERENT);
        break;
    default:
        break;
    }
    snprintf(text, sizeof text, "%.2f %.2f %.2f", mouse.x, ter_height_at(ed_state.terrain, mouse.x, mouse.z), mouse.z);
    readout(p, text);
    readout(p, ed_state.status);
}

void ed_draw()
{
    editor_state& e = ed_state;
    terrain* t = e.terrain;
    // With no ground to show, the window is only cleared and the panel isn't drawn.
    if (!t || !t->heights) {
        glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    const ed_point p = ed_screen_to_map((float)mouse_position[0], (float)mouse_position[1]);
    // The terrain's eye is placed at the mouse instead of the view centre, and must be set before
    // the texture update and ter_draw work on t.
    t->eye[0] = p.x;
    t->eye[1] = 0;
    t->eye[2] = p.z;
    t->view_dir[0] = t->view_dir[1] = t->view_dir[2] = 0;
    // The Decals tool runs the update four times per frame instead of once.
    for (int i = 0; i < (e.tool == ED_TOOL_DECALS ? 4 : 1); i++) ter_update_ground_textures(t);

    glViewport(0, 0, viewport.width, viewport.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-view_tan.x, view_tan.x, -view_tan.y, view_tan.y, -1000, 1000);
    if (gl_caps.has_fragment_shader) {
        const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        glx_set_envmat(identity);
    }
    glEnable(GL_DEPTH_TEST);
    // The ground is drawn without depth rejection, so the order of drawing alone decides what is
    // visible.
    glDepthFunc(GL_ALWAYS);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Read from the bottom up: the view centre moves to the origin, the map is scaled and lowered,
    // then turned so that the viewer looks straight down.
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, -1, 0);
    // The view is 2 * view_tan.y high, so at zoom scale 2 half of the field's size fills the
    // window from top to bottom.
    const float scale = (float)(2 * zoom_scale() * view_tan.y / t->field_size);
    glScalef(scale, scale, scale);
    glTranslatef(-e.view_centre.x, 0, -e.view_centre.z);

    // The detail setting is shared, so it is saved and put back after drawing. Only the Decals
    // tool draws the ground with the setting itself.
    const int32_t detail = ground_texture_detail;
    if (e.tool != ED_TOOL_DECALS) ground_texture_detail = 6;
    ter_draw(t);
    ground_texture_detail = detail;

    const GLfloat sun[4] = {lighting.sun_vector[0], lighting.sun_vector[1], lighting.sun_vector[2], 0};
    const GLfloat one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    // A light position is transformed by the matrix current at this call, so it has to follow the
    // map transforms. The last component of 0 makes it a direction.
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    // This light gives ambient light only, so statues are lit evenly whichever way their surfaces
    // face.
    glLightfv(GL_LIGHT0, GL_AMBIENT, one);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);

    // Statues overlap themselves and each other, so they need a real depth test; GL_ALWAYS returns
    // afterwards for the flat markers.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // Drops fragments with an alpha below 0.75, so cut-out parts of a texture stay open without
    // blending.
    glAlphaFunc(GL_GEQUAL, 0.75f);
    statues_wire();
    const float eye[3] = {0, 1000, 0};
    scene_draw_statues(eye);
    glDisable(GL_ALPHA_TEST);
    glDepthFunc(GL_ALWAYS);
    // The markers and the panel are plain fixed-function drawing, so a statue shader must not stay
    // active.
    if (gl_caps.has_fragment_shader) glx_use_program(GLX_FIXED);
    glDisable(GL_LIGHTING);

    // The markers still need the map matrix. The panel replaces it, so it has to come second,
    // which also puts it on top.
    overlay(p);
    panel(p);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}
