// Gradients, timing gates, billboards, statues and decals edited with the mouse.
#include "editor/ed_objects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/globals.h"
#include "editor/ed.h"
#include "editor/ed_panel.h"
#include "game/ui.h"
#include "services/mdl.h"
#include "services/shp.h"
#include "services/tex.h"
#include "world/billboard.h"
#include "world/statue.h"
#include "world/ter.h"
#include "world/ter_decal.h"
#include "world/track.h"

// Edits the objects lying on the map by comparing the mouse's map position with their handles. A
// press picks an object and leaves its index and a drag_mode in ed_state; the drag calls that
// follow read both, so a press has to come first. For most kinds mode 1 moves the object and mode
// 2 turns it or moves its far end, while mode 0 means that nothing was grabbed. Billboards and
// decals also lay copies of the picked one, spaced out along the drag. Objects live in growable
// arrays, so code that adds or removes one must not keep old pointers or indices.
float ed_pick_radius()
{
    // One hundredth of the field, halved per zoom level, so the reach stays about the same on
    // screen. A field of 1024 gives 10.24 at zoom 0; at zoom 4 the 0.64 is raised to 1.
    const float p = (float)(0.01 * ed_state.terrain->field_size / std::pow(2.0, ed_zoom_slider.value));
    return p > 1 ? p : 1;
}

static ed_point mouse_map() { return ed_screen_to_map((float)mouse_position[0], (float)mouse_position[1]); }
static float dist(float x0, float z0, float x1, float z1) { return std::hypot(x1 - x0, z1 - z0); }

// ---- gradients ----

static profile_point* points(gradient* g) { return (profile_point*)g->points.data; }
// Runs parallel to the points: entry k is the type of the segment from point k to point k + 1.
static uint8_t* types(gradient* g) { return (uint8_t*)g->types.data; }

// True for a profile of at most two points, all at height 0, and also for an empty one. Such a
// gradient has no shape to preserve, so its ends may be moved independently.
static bool flat(const gradient* g)
{
    if (g->points.count > 2) return false;
    for (int32_t i = 0; i < g->points.count; i++)
        if (((const profile_point*)g->points.data)[i].h != 0) return false;
    return true;
}

static void placement_press(ed_point m, float r)
{
    gradient* g = ed_selected_gradient();
    if (!g) return;
    // The selected gradient's ends are tested first, so they win where another gradient's end lies
    // on the same spot.
    if (dist(g->x0, g->z0, m.x, m.z) <= r) {
        ed_state.drag_mode = 1;
    } else if (dist(g->x1, g->z1, m.x, m.z) <= r) {
        ed_state.drag_mode = 2;
    } else {
        ed_state.drag_mode = 0;
        const gradient* list = (const gradient*)ed_state.gradients.data;
        for (int32_t i = 0; i < ed_state.gradients.count; i++)
            if (dist(list[i].x0, list[i].z0, m.x, m.z) <= r || dist(list[i].x1, list[i].z1, m.x, m.z) <= r) {
                // The search runs on after a match, so the last gradient in reach is selected. The
                // point index belonged to the previous profile and is cleared. drag_mode stays 0:
                // moving the new selection takes another press.
                ed_state.selected_gradient = i;
                ed_state.selected_point = -1;
            }
    }
}

static void placement_drag(ed_point m)
{
    gradient* g = ed_selected_gradient();
    if (!g) return;
    if (ed_state.drag_mode == 1) {
        if (!flat(g)) {
            // A shaped profile moves as a whole. The shift is taken from the old start, so the end
            // must be updated before x0 and z0 are overwritten.
            g->x1 += m.x - g->x0;
            g->z1 += m.z - g->z0;
        }
        g->x0 = m.x;
        g->z0 = m.z;
    } else if (ed_state.drag_mode == 2) {
        if (flat(g)) {
            g->x1 = m.x;
            g->z1 = m.z;
            return;
        }
        const float d = dist(g->x0, g->z0, m.x, m.z);
        if (!(d > 0) || g->points.count == 0) return; // onto its own start: no direction to keep
        // The last point's t is the gradient's length, and the mouse sets only the direction. With
        // the start at (0, 0), the mouse at (30, 40) and a length of 100, the distance is 50 and
        // the end lands on (60, 80).
        const float length = points(g)[g->points.count - 1].t;
        g->x1 = g->x0 + (m.x - g->x0) / d * length;
        g->z1 = g->z0 + (m.z - g->z0) / d * length;
    }
}

// The profile is laid out on the map from the gradient's start: t runs along +x and h along -z.
// With the start at (100, 50), a point with t 20 and h 5 is picked at (120, 45). A press near a
// point grabs it; a press elsewhere between two points inserts a new one and grabs that.
void ed_gradient_point_pick()
{
    gradient* g = ed_selected_gradient();
    if (!g) return;
    const ed_point m = mouse_map();
    const float r = ed_pick_radius() / 2;
    const int32_t n = g->points.count < g->types.count ? g->points.count : g->types.count;
    for (int32_t i = 0; i < n; i++)
        if (dist(g->x0 + points(g)[i].t, g->z0 - points(g)[i].h, m.x, m.z) <= r) {
            ed_state.selected_point = i;
            ed_state.drag_mode = 1;
            ed_segment_type_choice.index = types(g)[i] == ED_SEGMENT_CURVE ? 1 : 0;
            return;
        }
    ed_state.drag_mode = 0;
    if (n < 2) return;
    for (int32_t k = 1; k < n; k++) {
        // Only strictly between two neighbours, so t keeps rising and the first and last points
        // stay the ends.
        if (!(g->x0 + points(g)[k - 1].t < m.x && m.x < g->x0 + points(g)[k].t)) continue;
        // The new point splits a segment, and both halves keep its type.
        const uint8_t type = types(g)[k - 1];
        if (!ed_profile_append(g, 0, 0, 0)) return; // room for one more in both arrays
        // The append has already raised the count, hence the extra - 1. Inserting at k = 2 among
        // four points makes the count 5 and moves two entries up. points(g) is fetched anew
        // because growing may have moved the storage.
        memmove(points(g) + k + 1, points(g) + k, (size_t)(g->points.count - 1 - k) * sizeof(profile_point));
        memmove(types(g) + k + 1, types(g) + k, (size_t)(g->types.count - 1 - k));
        points(g)[k] = {m.x - g->x0, g->z0 - m.z};
        types(g)[k] = type;
        ed_state.selected_point = k;
        ed_state.drag_mode = 1;
        ed_segment_type_choice.index = type == ED_SEGMENT_CURVE ? 1 : 0;
        return;
    }
}

static void edit_drag(ed_point m)
{
    gradient* g = ed_selected_gradient();
    const int32_t i = ed_state.selected_point;
    if (!g || ed_state.drag_mode != 1 || i < 0 || i >= g->points.count || i >= g->types.count) return;
    // The inverse of the layout used for picking.
    float t = m.x - g->x0, h = g->z0 - m.z;
    const double grain = ed_granularity_slider.value;
    if (grain != 0) {
        // Rounds to the nearest multiple: with a grain of 0.5, 3.3 becomes 3.5. A grain of 0
        // leaves the position free.
        t = (float)(std::floor(t / grain + 0.5) * grain);
        h = (float)(std::floor(h / grain + 0.5) * grain);
    }
    // The end points change height only, since their t values fix where the gradient starts and
    // how long it is.
    if (i == 0 || i == g->points.count - 1) {
        points(g)[i].h = h;
        return;
    }
    if (points(g)[i - 1].t < t && t < points(g)[i + 1].t) {
        points(g)[i] = {t, h};
        return;
    }
    // Dragging a point onto or past a neighbour deletes it. Rounding counts too: with a grain of 5
    // and a neighbour at t 10, a mouse at t 12 rounds to 10 and removes the point.
    memmove(points(g) + i, points(g) + i + 1, (size_t)(g->points.count - i - 1) * sizeof(profile_point));
    memmove(types(g) + i, types(g) + i + 1, (size_t)(g->types.count - i - 1));
    g->points.count--;
    g->types.count--;
    // Ends the drag, or the next point, which now has this index, would be dragged in its place.
    ed_state.drag_mode = 0;
    ed_state.selected_point = -1;
}

// ---- timing gates ----

static void gate_press(ed_point m, float r)
{
    ed_state.selected_gate = 0;
    // Each gate has two handles, its centre and a point one radius along its direction. The first
    // gate with either in reach wins, centre before tip.
    for (int32_t i = 0; i < gate_count; i++) {
        const timing_gate& g = gates[i];
        if (dist(g.position[0], g.position[2], m.x, m.z) < r) {
            ed_state.selected_gate = i;
            ed_state.drag_mode = 1;
            return;
        }
        // The direction is not stored at unit length, so it is normalised here. A gate without a
        // horizontal direction has no tip to grab.
        const float len = std::hypot(g.direction[0], g.direction[2]);
        if (len > 0 &&
            dist(g.position[0] + g.direction[0] / len * g.radius, g.position[2] + g.direction[2] / len * g.radius, m.x,
                 m.z) < r) {
            ed_state.selected_gate = i;
            ed_state.drag_mode = 2;
            return;
        }
    }
    ed_state.selected_gate = -1;
    ed_state.drag_mode = 0;
}

static void gate_drag(ed_point m)
{
    const int32_t i = ed_state.selected_gate;
    if (ed_state.terrain->locked || i < 0 || i >= gate_count || !gates) return;
    timing_gate& g = gates[i];
    if (ed_state.drag_mode == 1) {
        g.position[0] = m.x;
        g.position[1] = 0;
        g.position[2] = m.z;
    } else if (ed_state.drag_mode == 2) {
        const float dx = m.x - g.position[0], dz = m.z - g.position[2];
        const float len = std::hypot(dx, dz);
        if (!(len > 0)) return; // aimed onto itself: no direction
        // One drag sets both direction and radius. For a gate at (10, 10) and the mouse at (13,
        // 14) they become (3, 0, 4) and 5, which puts the tip handle right under the mouse.
        g.direction[0] = dx;
        g.direction[1] = 0;
        g.direction[2] = dz;
        g.radius = len;
    } else {
        return;
    }
    ed_state.terrain->modified = 1;
}

// ---- billboards ----

static billboard* billboard_list() { return (billboard*)billboards.data; }

// The whole list once, from the one after picked_billboard, wrapping; the first within reach of m.
static int32_t billboard_search(ed_point m, float reach)
{
    const int32_t n = billboards.count;
    if (n <= 0) return -1;
    int32_t start = ed_state.picked_billboard;
    // With nothing picked the start is 0, so entry 1 is tested first and entry 0 last.
    start = start < 0 ? 0 : start > n - 1 ? n - 1 : start;
    // The picked billboard comes last: with five entries and 3 picked, the order is 4, 0, 1, 2, 3.
    // Repeated clicks on overlapping billboards therefore step through them.
    for (int32_t k = 1; k <= n; k++) {
        const int32_t i = (start + k) % n;
        if (dist(billboard_list()[i].position[0], billboard_list()[i].position[2], m.x, m.z) < reach) return i;
    }
    return -1;
}

static void place_billboard_copy(ed_point m)
{
    const int32_t q = ed_state.picked_billboard;
    if (q < 0 || q >= billboards.count) return;
    const billboard src = billboard_list()[q]; // the list may move as it grows
    const int32_t before = billboards.count;
    const int32_t i = track_billboard_add(m.x, src.y_offset, m.z, src.size, src.aspect, tex_name_of(src.texture));
    // An unchanged count means nothing was added, so the index must not be used.
    if (billboards.count == before) return;
    ed_state.last_billboard = i;
    // The colour is not among the arguments of the add call, so it is copied afterwards, through
    // the list's current address.
    for (int c = 0; c < 3; c++) billboard_list()[i].colour[c] = src.colour[c];
}

static void billboard_press(ed_point m, float r)
{
    const int32_t i = billboard_search(m, r);
    if (i >= 0) {
        ed_height_slider.value = billboard_list()[i].y_offset;
        ed_state.picked_billboard = i;
        // Without a last billboard the drag places nothing, so picking an existing one does not
        // start a row of copies.
        ed_state.last_billboard = -1;
        return;
    }
    place_billboard_copy(m);
}

static void billboard_drag(ed_point m)
{
    const int32_t p = ed_state.picked_billboard, l = ed_state.last_billboard;
    if (p < 0 || p >= billboards.count || l < 0 || l >= billboards.count) return;
    const billboard& last = billboard_list()[l];
    // The gap is a multiple of the billboard's width: spacing 1.5, size 4 and aspect 2 give 12. A
    // copy needs that distance from the last one and also from every other billboard, so crossing
    // an older row does not crowd it.
    const float d = (float)(ed_billboard_spacing_slider.value * last.size * last.aspect);
    if (dist(last.position[0], last.position[2], m.x, m.z) < d || billboard_search(m, d) >= 0) return;
    place_billboard_copy(m);
}

static void billboard_delete(ed_point m, float r)
{
    // Takes the first match of the wrapping search, which need not be the nearest.
    const int32_t i = billboard_search(m, r);
    if (i < 0 || i < first_editable_billboard) return; // the particle pool and the flaggers stay
    memmove(billboard_list() + i, billboard_list() + i + 1, (size_t)(billboards.count - i - 1) * sizeof(billboard));
    billboards.count--;
    if (billboard_order.count >= 2) billboard_order.count -= 2; // the draw order is rebuilt every frame
}

// ---- statues ----

static void statue_press(ed_point m, float r)
{
    const float P = ed_pick_radius();
    // All centres are tested before any heading handle, so a statue can be grabbed even where
    // another's handle covers it.
    for (int32_t i = 0; i < statues.count; i++) {
        const statue* s = track_statue(i);
        if (dist(s->position[0], s->position[2], m.x, m.z) < r) {
            ed_state.selected_statue = i;
            ed_state.drag_mode = 1;
            return;
        }
    }
    for (int32_t i = 0; i < statues.count; i++) {
        const statue* s = track_statue(i);
        // The handle lies four pick radii from the centre, opposite to the heading's (sin, cos)
        // direction. It shrinks with zoom along with the reach.
        const float hx = s->position[0] - std::sin(s->heading) * 4 * P,
                    hz = s->position[2] - std::cos(s->heading) * 4 * P;
        if (dist(hx, hz, m.x, m.z) < r) {
            ed_state.selected_statue = i;
            ed_state.drag_mode = 2;
            return;
        }
    }
    ed_state.drag_mode = 0;
    ed_state.selected_statue = -1;
}

static void statue_drag(ed_point m)
{
    statue* s = ed_state.selected_statue >= 0 ? track_statue(ed_state.selected_statue) : nullptr;
    if (ed_state.terrain->locked || !s) return;
    if (ed_state.drag_mode == 1) {
        s->position[0] = m.x;
        s->position[1] = 0;
        s->position[2] = m.z;
        // Moving changes which part of the grid the statue belongs to, so the grid is rebuilt;
        // turning it below needs only the reseat.
        track_statue_reseat(s);
        track_statue_grid_rebuild();
    } else if (ed_state.drag_mode == 2) {
        if (s->heading >= 3.25f) return; // always faces the camera
        // Headings at or below -2 pi form a band of their own, shifted by 4 pi, and turning must
        // not leave it. An angle of 0.5 is stored as about -12.07. As atan2 stays within pi of
        // zero, the result lies between -5 pi and -3 pi.
        const float level = s->heading <= -2 * 3.14159265f ? 4 * 3.14159265f : 0;
        s->heading = std::atan2(s->position[0] - m.x, s->position[2] - m.z) - level;
        track_statue_reseat(s);
    } else {
        return;
    }
    ed_state.terrain->modified = 1;
}

void ed_statue_delete_nearest()
{
    if (ed_state.terrain->locked) return;
    const ed_point m = mouse_map();
    const float r = ed_pick_radius() / 2;
    // Removes the first editable statue in list order within reach, not the closest; entries
    // before first_editable_statue are skipped.
    for (int32_t i = first_editable_statue; i < statues.count; i++) {
        statue* s = track_statue(i);
        if (dist(s->position[0], s->position[2], m.x, m.z) >= r) continue;
        // The shape is heap memory held by the entry, so it is freed before the move overwrites
        // the pointer.
        std::free(s->shape);
        statue* list = (statue*)statues.data;
        memmove(list + i, list + i + 1, (size_t)(statues.count - i - 1) * sizeof(statue));
        statues.count--;
        track_statue_grid_rebuild();
        ed_state.terrain->modified = 1;
        return;
    }
}

static void statue_duplicate(ed_point m)
{
    const statue* s = ed_state.selected_statue >= 0 ? track_statue(ed_state.selected_statue) : nullptr;
    if (ed_state.terrain->locked || !s) return;
    const statue copy = *s; // the list may move as it grows
    // The names as given, so that a copy of a statue whose model did not load still writes it back.
    track_statue_add(m.x, copy.y_offset, m.z, copy.heading, copy.model_name, copy.texture_name, copy.shape_name);
    track_statue_grid_rebuild();
    ed_state.terrain->modified = 1;
}

// ---- decals ----

static grow_array* decal_array() { return ed_state.terrain->decals.data ? &ed_state.terrain->decals : nullptr; }
static decal* decal_list() { return (decal*)ed_state.terrain->decals.data; }
// Null when there are no decals or the index is out of range. The pointer goes into the list, so
// it must not be used after a push or a removal.
static decal* selected_decal()
{
    grow_array* a = decal_array();
    const int32_t i = ed_state.selected_decal;
    return a && i >= 0 && i < a->count ? decal_list() + i : nullptr;
}
static bool same_texture(const decal& a, const decal& b) { return a.texture == b.texture && a.pixels == b.pixels; }
// With the filter on, only decals that share the selected one's texture count; without a selection
// none do.
static bool eligible(const decal& d, const decal* selected)
{
    if (ed_hide_different_choice.index == 0) return true;
    return selected && same_texture(d, *selected);
}
// Fifteen random bits scaled to -pi through pi: 0 gives -pi and 0x7fff gives pi.
static float rand_angle() { return (float)(std::rand() & 0x7fff) * 3.0518509e-05f * 6.2831855f - 3.1415927f; }

// Adds a copy of the selected decal, at the mouse for step 0 and otherwise one spacing from the
// source toward the mouse. The copy becomes the selection, so repeated calls build a chain.
void ed_decal_place(int32_t step)
{
    grow_array* a = decal_array();
    const decal* sel = selected_decal();
    if (!a || !sel) return;
    const decal d = *sel;
    decal n = d;
    const ed_point m = mouse_map();
    const float spacing = (float)ed_decal_spacing_slider.value;
    if (step == 0) {
        n.x = m.x;
        n.z = m.z;
    } else {
        const float len = dist(d.x, d.z, m.x, m.z);
        if (len > 0) { // on the decal itself there is no way toward the mouse: the copy lies on it
            // With the source at (0, 0), size 2, spacing 1.5 and the mouse at (30, 40), the copy
            // goes 3 units along the way, to (1.8, 2.4).
            n.x = d.x + (m.x - d.x) / len * spacing * d.size;
            n.z = d.z + (m.z - d.z) / len * spacing * d.size;
        }
    }
    float angle = d.angle;
    switch (ed_orientation_choice.index) {
    case 1:
        angle = rand_angle();
        break;
    case 2:
        angle = std::atan2(d.x - m.x, d.z - m.z);
        break;
    case 3: {
        // Joins decals end to end. (bx, bz) is the source's rear end, and the new angle points
        // from the mouse to it. For step 0 the copy's rear end lies at the mouse; otherwise its
        // front end meets the source's rear. With the source at (0, 0), angle 0, size 2, spacing 1
        // and the mouse at (0, -5), the centres are (0, -4) and (0, -2).
        const float bx = d.x - d.sine * d.size * spacing * 0.5f, bz = d.z - d.cosine * d.size * spacing * 0.5f;
        angle = std::atan2(bx - m.x, bz - m.z);
        const float h = spacing * d.size * 0.5f;
        if (step == 0) {
            n.x = m.x + std::sin(angle) * h;
            n.z = m.z + std::cos(angle) * h;
        } else {
            n.x = bx - std::sin(angle) * h;
            n.z = bz - std::cos(angle) * h;
        }
        break;
    }
    case 4: {
        float normal[3];
        ter_normal_at(ed_state.terrain, n.x, n.z, normal);
        // A normal shorter than 1/32 (squared, 1/1024) gives no usable direction, so the angle is
        // random instead.
        if (normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2] >= 0.0009765625f)
            angle = std::atan2(normal[0], normal[2]);
        else
            angle = rand_angle();
        break;
    }
    default:
        break;
    }
    if (ed_orientation_choice.index != 0) {
        // Sine and cosine are stored beside the angle and must change with it, since picking and
        // joining read them directly.
        n.angle = angle;
        n.sine = std::sin(angle);
        n.cosine = std::cos(angle);
    }
    if (!std::isfinite(n.x) || !std::isfinite(n.z) || !std::isfinite(n.angle)) return;
    if (!vexa_array_push(a, &n)) return;
    ed_state.selected_decal = a->count - 1;
    // The grid refers to decals by index, so the decal must be in the list first.
    ter_decal_grid_insert(ed_state.terrain, ed_state.selected_decal);
}

void ed_decal_pick()
{
    grow_array* a = decal_array();
    if (!a) return;
    const ed_point m = mouse_map();
    const float P = ed_pick_radius(), r = P / 2;
    const decal* s = selected_decal();
    for (int32_t i = 0; i < a->count; i++) {
        const decal& d = decal_list()[i];
        if (eligible(d, s) && dist(d.x, d.z, m.x, m.z) < r) {
            ed_state.selected_decal = i;
            ed_state.drag_mode = 1;
            return;
        }
    }
    for (int32_t i = 0; i < a->count; i++) {
        const decal& d = decal_list()[i];
        if (eligible(d, s) && dist(d.x - d.sine * 4 * P, d.z - d.cosine * 4 * P, m.x, m.z) < r) {
            ed_state.selected_decal = i;
            ed_state.drag_mode = 2;
            return;
        }
    }
    ed_state.drag_mode = 0;
    // A press on empty ground lays a copy there, and drag_mode 0 makes the drag that follows lay
    // more.
    ed_decal_place(0);
}

static void decal_drag(ed_point m)
{
    decal* d = selected_decal();
    if (!d) return;
    const int32_t i = ed_state.selected_decal;
    terrain* t = ed_state.terrain;
    if (ed_state.drag_mode == 1) {
        // A mouse that has hardly moved causes no grid work.
        if (std::fabs(d->x - m.x) < 0.001f && std::fabs(d->z - m.z) < 0.001f) return;
        // The decal leaves the grid under its old placement and returns under the new one, so the
        // fields change between the two calls.
        ter_decal_grid_remove(t, i);
        d->x = m.x;
        d->z = m.z;
        ter_decal_grid_insert(t, i);
    } else if (ed_state.drag_mode == 2) {
        const float a = std::atan2(d->x - m.x, d->z - m.z);
        if (std::fabs(d->angle - a) < 0.001f) return;
        ter_decal_grid_remove(t, i);
        d->angle = a;
        d->sine = std::sin(a);
        d->cosine = std::cos(a);
        ter_decal_grid_insert(t, i);
    } else {
        const float spacing = (float)ed_decal_spacing_slider.value;
        float gap = dist(d->x, d->z, m.x, m.z);
        if (ed_orientation_choice.index == 3) {
            const float bx = d->x - d->sine * d->size * spacing * 0.5f,
                        bz = d->z - d->cosine * d->size * spacing * 0.5f;
            // When joining, the distance to the rear end counts as well, and the smaller one
            // decides. With spacing 1 and size 2 the next copy comes once both exceed 2.
            gap = std::fmin(gap, dist(bx, bz, m.x, m.z));
        }
        if (gap > spacing * d->size) ed_decal_place(0);
    }
}

void ed_decal_delete_near(float radius)
{
    grow_array* a = decal_array();
    if (!a) return;
    const ed_point m = mouse_map();
    const float r = radius != 0 ? radius : ed_pick_radius() / 2;
    const decal* s = selected_decal();
    decal kept = {};
    const bool had = s != nullptr;
    // A copy, because removals shift the list under the pointer and may delete the selected decal
    // itself, while the texture filter still needs it.
    if (had) kept = *s;
    const decal* like = had ? &kept : nullptr;
    // The index stays put after a removal, since the next decal has moved into that place.
    for (int32_t i = 0; i < a->count;) {
        const decal& d = decal_list()[i];
        if (!eligible(d, like) || !(dist(d.x, d.z, m.x, m.z) < r)) {
            i++;
            continue;
        }
        ter_decal_grid_remove(ed_state.terrain, i);
        memmove(decal_list() + i, decal_list() + i + 1, (size_t)(a->count - i - 1) * sizeof(decal));
        a->count--;
        // Keeps the selection on the same decal: with 5 selected, removing 2 makes it 4, and
        // removing 4 after that clears it.
        if (i < ed_state.selected_decal)
            ed_state.selected_decal--;
        else if (i == ed_state.selected_decal)
            ed_state.selected_decal = -1;
    }
    // If the selected decal went, the last one with its texture takes over, else the last of all,
    // so placing can go on. In an empty list index 0 still counts as no selection.
    if (ed_state.selected_decal < 0) {
        int32_t pick = -1;
        for (int32_t i = 0; i < a->count; i++)
            if (had && same_texture(decal_list()[i], kept)) pick = i;
        ed_state.selected_decal = pick >= 0 ? pick : a->count > 0 ? a->count - 1 : 0;
    }
    // Every decal behind a removed one has a new index, so the grid's entries are made afresh.
    ter_decal_grid_rebuild(ed_state.terrain);
}

// ---- the tools' entries ----

void ed_object_press(int32_t tool)
{
    const ed_point m = mouse_map();
    const float r = ed_pick_radius() / 2;
    switch (tool) {
    case ED_TOOL_GRADIENT_PLACEMENT:
        placement_press(m, r);
        break;
    case ED_TOOL_GRADIENT_EDIT:
        ed_gradient_point_pick();
        break;
    case ED_TOOL_TIMING_GATE:
        gate_press(m, r);
        break;
    case ED_TOOL_BILLBOARDS:
        billboard_press(m, r);
        break;
    case ED_TOOL_STATUES:
        statue_press(m, r);
        break;
    case ED_TOOL_DECALS:
        ed_decal_pick();
        break;
    default:
        break;
    }
}

void ed_object_drag(int32_t tool)
{
    const ed_point m = mouse_map();
    switch (tool) {
    case ED_TOOL_GRADIENT_PLACEMENT:
        placement_drag(m);
        break;
    case ED_TOOL_GRADIENT_EDIT:
        edit_drag(m);
        break;
    case ED_TOOL_TIMING_GATE:
        gate_drag(m);
        break;
    case ED_TOOL_BILLBOARDS:
        billboard_drag(m);
        break;
    case ED_TOOL_STATUES:
        statue_drag(m);
        break;
    case ED_TOOL_DECALS:
        decal_drag(m);
        break;
    default:
        break;
    }
}

int32_t ed_object_key(int32_t tool, int32_t code)
{
    const bool del = code == 127 || code == 'x';
    switch (tool) {
    case ED_TOOL_BILLBOARDS:
        if (!del) return 0;
        billboard_delete(mouse_map(), ed_pick_radius() / 2);
        return 1;
    case ED_TOOL_STATUES:
        if (del) {
            ed_statue_delete_nearest();
            return 1;
        }
        if (code == 'd') {
            statue_duplicate(mouse_map());
            return 1;
        }
        return 0;
    case ED_TOOL_DECALS:
        if (del) {
            ed_decal_delete_near(0);
            return 1;
        }
        if (code == 'X') {
            // A fixed reach in map units that clears a wide area, whatever the zoom.
            ed_decal_delete_near(50);
            return 1;
        }
        if (code == 'd') {
            ed_decal_place(1);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
