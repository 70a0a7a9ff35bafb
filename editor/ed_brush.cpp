// The editor's step and the ground brushes. Height brushes aim at targets computed from the
// committed heights, so within one stroke they converge instead of piling up.
#include "editor/ed_brush.h"

#include <cmath>
#include <cstdlib>

#include "common/globals.h"
#include "editor/ed.h"
#include "editor/ed_objects.h"
#include "editor/ed_panel.h"
#include "editor/ed_profile.h"
#include "game/ui.h"
#include "world/ter.h"
#include "world/ter_shade.h"

// Runs the held tool once per ed_update call, which follows a pan and then hands the drag to a
// panel widget, an object tool or a brush, with brush_counter spacing out the brush steps. Height
// brushes blend a target into the live heights, measuring from the committed ones, and set pending
// for ed_commit. The snap brush copies a block from another height level, and the tile brush
// writes tilemap cells and refits their neighbours. Heights and tile cells are not written while
// the terrain is locked.
static int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Map units per window pixel.
static double map_per_pixel()
{
    const double h = viewport.height > 0 ? viewport.height : 1;
    // The same scale as in ed_screen_to_map; the two must agree, or a radius in pixels would not
    // match the ground under the mouse.
    return (double)ed_state.terrain->field_size / (std::pow(2.0, ed_zoom_slider.value) * h);
}

// A grid index from a map coordinate, clamped; far values (or not a number) clamp too.
static int32_t grid_index(double v, int32_t hi)
{
    if (!(v > 0)) return 0;
    if (v > hi) return hi;
    // Both tests come before this cast because converting a double outside the int32_t range is
    // undefined.
    return (int32_t)v;
}

static void store_height(terrain* t, size_t i, float v)
{
    if (t->locked || !std::isfinite(v)) return;
    t->modified = 1;
    // The bounds only widen: lowering the highest vertex leaves max_height where it was.
    if (v > t->max_height) t->max_height = v;
    if (v < t->min_height) t->min_height = v;
    t->heights[i] = v;
}

static void height_brush(int32_t tool)
{
    editor_state& e = ed_state;
    terrain* t = e.terrain;
    const int32_t n = t->side;
    const float cell = t->cell_size;
    const ed_point m = ed_screen_to_map((float)mouse_position[0], (float)mouse_position[1]);
    const double f = map_per_pixel();
    // Radii are in window pixels, so the same slider setting covers more ground when zoomed out.
    // Focus is the share of the radius that gets the full effect.
    const float R = (float)(ed_radius_slider.value * f);
    const float Ri = (float)(ed_radius_slider.value * ed_focus_slider.value * f);
    // A slider value of 3 gives 8. Raise and Lower use it as a height, Smooth as a radius in
    // vertices, Smudge as a reach in cells, and the gradient tools as the share of the way covered
    // per step.
    const float s = (float)std::pow(2.0, ed_strength_slider.value);

    float ux = 0, uz = 0;
    if (tool == ED_TOOL_SMUDGE) {
        const float dx = e.smudge_point.x - m.x, dz = e.smudge_point.z - m.z;
        const float d2 = dx * dx + dz * dz;
        // Without a full unit of movement there is no usable direction, so the step ends before
        // anything is marked pending.
        if (d2 < 1) return;
        const float d = std::sqrt(d2);
        ux = dx / d;
        uz = dz / d;
        // Left one unit behind the mouse, not on it: moving from (0, 0) to (10, 0) stores (9, 0),
        // so the next direction still carries part of this one.
        e.smudge_point = {m.x + ux, m.z + uz};
    }
    const int32_t x0 = grid_index(std::floor((m.x - R) / cell), n - 1);
    const int32_t x1 = grid_index(std::ceil((m.x + R) / cell), n - 1);
    const int32_t z0 = grid_index(std::floor((m.z - R) / cell), n - 1);
    const int32_t z1 = grid_index(std::ceil((m.z + R) / cell), n - 1);

    int32_t r = 1;
    int32_t half[1024];
    if (tool == ED_TOOL_SMOOTH) {
        r = s >= 1024 ? 1024 : s < 1 ? 1 : (int32_t)s;
        // Half-widths of the rows of a disc: for r = 5, the row 3 away from the centre reaches 4
        // to each side. Rows run to r - 1, so the cap of 1024 just fits the array.
        for (int32_t a = 0; a < r; a++) half[a] = (int32_t)std::sqrt((double)r * r - (double)a * a);
    }
    const float* committed = e.committed_heights;
    // Positions off the map read the nearest edge vertex, so discs near the border keep their full
    // sample count.
    auto sample = [&](int32_t row, int32_t col) {
        return committed[(size_t)clamp(row, 0, n - 1) * n + clamp(col, 0, n - 1)];
    };
    float smooth_sum = 0;
    // -2 can't be the left neighbour of any vertex, so the first one visited takes the full sum.
    int32_t smooth_count = 0, last_x = -2, last_z = -2;
    const int32_t sub = ed_submode_choice.index;

    for (int32_t z = z0; z <= z1; z++)
        for (int32_t x = x0; x <= x1; x++) {
            const float px = (float)x * cell - m.x, pz = (float)z * cell - m.z;
            const float dist = std::sqrt(px * px + pz * pz);
            if (!(dist < R)) continue;
            float w = 1;
            // The division is never by zero: here dist is at least Ri and below R. The weight
            // falls smoothly from 1 at Ri through 0.5 halfway to 0 at R.
            if (!(dist < Ri)) {
                const float u = (dist - Ri) / (R - Ri);
                w = 2 * u * u * u - 3 * u * u + 1;
            }
            const size_t i = (size_t)z * n + x;
            const float h0 = committed[i], cur = t->heights[i];
            float T = h0;
            switch (tool) {
            case ED_TOOL_RAISE:
                T = h0 + s;
                break;
            case ED_TOOL_LOWER:
                T = h0 - s;
                break;
            case ED_TOOL_SMOOTH:
                // Directly right of the last vertex, the disc is slid along: each row drops its
                // leftmost sample and gains one on the right, so the count stays the same and the
                // cost is two samples per row.
                if (z == last_z && x == last_x + 1) {
                    for (int32_t a = -(r - 1); a <= r - 1; a++) {
                        const int32_t b = half[a < 0 ? -a : a];
                        smooth_sum = smooth_sum - sample(z + a, x - b - 1) + sample(z + a, x + b);
                    }
                } else {
                    smooth_sum = 0;
                    smooth_count = 0;
                    for (int32_t a = -(r - 1); a <= r - 1; a++) {
                        const int32_t b = half[a < 0 ? -a : a];
                        for (int32_t j = -b; j <= b; j++) {
                            smooth_sum += sample(z + a, x + j);
                            smooth_count++;
                        }
                    }
                }
                // Recorded before the distance test further down can skip the vertex, so the
                // sliding sum stays unbroken along the row.
                last_x = x;
                last_z = z;
                T = smooth_sum / (float)smooth_count;
                break;
            case ED_TOOL_SMUDGE: {
                float sum = 0;
                int32_t count = 0;
                const float half_cell = cell / 2, reach = s * cell;
                // Averages along a line from the vertex back towards the previous mouse position,
                // every half cell: s = 2 takes 4 samples, at 0, 0.5, 1 and 1.5 cells.
                for (int32_t k = 0; (float)k * half_cell < reach && k < 1 << 16; k++) {
                    const float u = (float)k * half_cell;
                    sum += ed_height_at_on_level(t, t->level, (float)x * cell + u * ux, (float)z * cell + u * uz);
                    count++;
                }
                T = count ? sum / (float)count : h0;
                break;
            }
            case ED_TOOL_GRADIENT_LINEAR_PAINT:
                T = ed_gradient_linear_at((float)x * cell, (float)z * cell);
                break;
            case ED_TOOL_GRADIENT_LINEAR_ADD:
                T = h0 + ed_gradient_linear_at((float)x * cell, (float)z * cell);
                break;
            case ED_TOOL_GRADIENT_RADIAL_PAINT:
                T = ed_gradient_radial_at((float)x * cell, (float)z * cell);
                break;
            case ED_TOOL_GRADIENT_RADIAL_ADD:
                T = h0 + ed_gradient_radial_at((float)x * cell, (float)z * cell);
                break;
            default:
                break;
            }
            const float next = h0 + (T - h0) * w;
            // Both distances are measured from the committed height. With h0 10 and cur 14, a
            // target of 13 is skipped, but 5 is taken, being farther away on the other side.
            if (std::fabs(next - h0) <= std::fabs(cur - h0)) continue; // a stroke only moves farther
            float V = next;
            // Gradient tools approach the target in equal steps: with h0 0, next 8 and k 0.25, a
            // vertex goes 2, 4, 6, 8, and then the test above stops it.
            if (tool >= ED_TOOL_GRADIENT_LINEAR_PAINT && tool <= ED_TOOL_GRADIENT_RADIAL_ADD) {
                const float k = s < 0 ? 0 : s > 1 ? 1 : s;
                const float step = k * (next - h0);
                V = step >= 0 ? std::fmin(next, cur + step) : std::fmax(next, cur + step);
            }
            // The limit is the committed height, not the current one, so Raise Only can still take
            // back part of this stroke but never goes below h0.
            if (sub == ED_SUBMODE_RAISE_ONLY) V = std::fmax(V, h0);
            if (sub == ED_SUBMODE_LOWER_ONLY) V = std::fmin(V, h0);
            store_height(t, i, V);
        }
    e.pending = 1;
    e.status = "Update needed!";
    ter_reshade_rect(t, x0, z0, x1, z1);
    t->height_version++;
}

static void snap_brush()
{
    editor_state& e = ed_state;
    terrain* t = e.terrain;
    const int32_t n = t->side;
    const float cell = t->cell_size;
    const ed_point m = ed_screen_to_map((float)mouse_position[0], (float)mouse_position[1]);
    const float s = (float)std::pow(2.0, ed_strength_slider.value);
    // Finds the smallest power-of-two block at least s units wide, limited by the terrain's level:
    // with cells of 1 unit and s = 5, k is 3 and the block 8 cells.
    int32_t k = 0;
    while (k < t->level && cell * (float)(1 << k) < s) k++;
    const int32_t block = 1 << k;
    const int32_t bx = grid_index(std::floor(m.x / cell), n - 1), bz = grid_index(std::floor(m.z / cell), n - 1);
    // Integer division aligns the block to its own grid: column 13 with block 8 starts at 8 and
    // runs to 16, both edges included.
    const int32_t bx0 = clamp(bx / block * block, 0, n - 1), bz0 = clamp(bz / block * block, 0, n - 1);
    const int32_t bx1 = clamp(bx0 + block, 0, n - 1), bz1 = clamp(bz0 + block, 0, n - 1);
    for (int32_t z = bz0; z <= bz1; z++)
        for (int32_t x = bx0; x <= bx1; x++)
            store_height(t, (size_t)z * n + x, ed_height_on_level(t, t->level - k, x, z));
    e.pending = 1;
    e.status = "Update needed!";
    ter_reshade_rect(t, bx0 - 1, bz0 - 1, bx1 + 1, bz1 + 1);
    t->height_version++;
}

// The four corner types of a tile word, in the order of the corner bits 8, 4, 2, 1.
static void corner_types(int32_t word, int32_t out[4])
{
    // A set bit picks the second type, a clear one the first: 0x01020c gives 2, 2, 1, 1.
    const int32_t a = (word >> 16) & 0xff, b = (word >> 8) & 0xff;
    static const int32_t bits[4] = {8, 4, 2, 1};
    for (int32_t c = 0; c < 4; c++) out[c] = (word & bits[c]) ? b : a;
}

void ed_tilemap_set_corners(terrain* t, int32_t cx, int32_t cz, int32_t type, int32_t mask)
{
    const int32_t cells = 1 << t->level;
    // A cell off the map reads the nearest edge cell here; the test before the write turns it
    // away.
    const int32_t tile = t->tilemap[(size_t)clamp(cz, 0, cells - 1) * cells + clamp(cx, 0, cells - 1)];
    int32_t have[4], want[4];
    corner_types(tile < t->tile_count ? t->tile_words[tile] : 0, have);
    static const int32_t bits[4] = {8, 4, 2, 1};
    bool fitted = true;
    for (int32_t c = 0; c < 4; c++) {
        want[c] = (mask & bits[c]) ? type : have[c];
        if ((mask & bits[c]) && have[c] != type) fitted = false;
    }
    // A cell that already fits is left alone, so a randomly chosen alternative is not replaced by
    // the first matching tile.
    if (fitted) return;
    // Corners outside the mask keep their types, and the lowest tile index showing all four wanted
    // types wins. If no tile does, the cell stays as it was.
    for (int32_t i = 0; i < t->tile_count && i < TILE_TYPES_MAX; i++) {
        int32_t got[4];
        corner_types(t->tile_words[i], got);
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != want[3]) continue;
        if (cx < 0 || cz < 0 || cx >= cells || cz >= cells || t->locked) return;
        t->modified = 1;
        t->tilemap[(size_t)cz * cells + cx] = (uint8_t)i;
        return;
    }
}

// 15 bits, as the scatter of alternative tiles has always drawn.
static int32_t rand15() { return std::rand() & 0x7fff; }

static void tile_brush()
{
    editor_state& e = ed_state;
    terrain* t = e.terrain;
    const int32_t n = t->side;
    const float cell = t->cell_size;
    const ed_point m = ed_screen_to_map((float)mouse_position[0], (float)mouse_position[1]);
    const float R = (float)(ed_radius_slider.value * map_per_pixel());
    const int32_t tile = (int32_t)ed_tile_slider.value;
    const int32_t x0 = grid_index(std::floor((m.x - R) / cell), n - 2);
    const int32_t x1 = grid_index(std::ceil((m.x + R) / cell), n - 2);
    const int32_t z0 = grid_index(std::floor((m.z - R) / cell), n - 2);
    const int32_t z1 = grid_index(std::ceil((m.z + R) / cell), n - 2);
    ter_reshade_rect(t, x0, z0, x1, z1);
    if (tile < 0 || tile >= t->tile_count) return; // no such tile on this track
    const int32_t cells = 1 << t->level;
    // A tile spans two grid steps, so the odd vertices are tile centres: x0 = 4 starts at 5, which
    // is tile 2.
    for (int32_t z = z0 | 1; z < z1; z += 2)
        for (int32_t x = x0 | 1; x < x1; x += 2) {
            const float px = (float)x * cell - m.x, pz = (float)z * cell - m.z;
            if (std::sqrt(px * px + pz * pz) > R) continue;
            // Tiles with identical words are interchangeable looks of one type; one is drawn at
            // random for each cell.
            int32_t same[TILE_TYPES_MAX], count = 0;
            for (int32_t i = 0; i < t->tile_count && i < TILE_TYPES_MAX; i++)
                if (t->tile_words[i] == t->tile_words[tile]) same[count++] = i;
            const int32_t pick = count >= 2 ? same[rand15() % count] : tile;
            const int32_t cx = x / 2, cz = z / 2;
            if (cx < cells && cz < cells && !t->locked) {
                t->modified = 1;
                t->tilemap[(size_t)cz * cells + cx] = (uint8_t)pick;
            }
            // Column and row offset of a neighbour, then the corners it shares with the painted
            // cell. The right neighbour gets 10, bits 8 and 2, its two corners on the low x side.
            static const int32_t around[8][3] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                                                 {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
            // The tile index doubles as the corner type, which holds because ed_init limits the
            // slider to tiles whose types equal their index.
            for (const auto& a : around) ed_tilemap_set_corners(t, cx + a[0], cz + a[1], tile, a[2]);
        }
}

// Calls of a brush since the press; the brush acts when the count is a multiple of period.
static bool brush_due(int32_t period)
{
    // The count is tested before it goes up, so the brush acts on the first call after a reset,
    // then on calls 33 and 65 for a period of 32.
    const int32_t c = ed_state.brush_counter++;
    return c % period == 0;
}

void ed_update()
{
    editor_state& e = ed_state;
    if (!e.terrain) return;
    ed_panel_hit_refresh();
    if (e.panning) {
        const double f = map_per_pixel();
        // The map moves with the mouse: 10 pixels to the right at 2 units per pixel shift the
        // centre by -20. Resetting the anchor makes the next call count only new movement.
        e.view_centre.x += (float)((e.pan_anchor[0] - (float)mouse_position[0]) * f);
        e.view_centre.z += (float)((e.pan_anchor[1] - (float)mouse_position[1]) * f);
        e.pan_anchor[0] = (float)mouse_position[0];
        e.pan_anchor[1] = (float)mouse_position[1];
    }
    if (e.drag == 0) return;
    if (e.drag & ED_DRAG_PANEL) {
        // Clearing the flag leaves the widget's index, 0x10003 giving 3. The widget gets drag
        // events only while the mouse is over it, which needs the refresh above.
        if ((e.drag & ~ED_DRAG_PANEL) == panel_hit) ed_panel_event(UI_KEY_DRAG);
        return;
    }
    switch (e.tool) {
    case ED_TOOL_SNAP:
        if (brush_due(16)) snap_brush();
        break;
    case ED_TOOL_TILEMAP_EDIT:
        if (brush_due(32)) tile_brush();
        break;
    case ED_TOOL_GRADIENT_PLACEMENT:
    case ED_TOOL_GRADIENT_EDIT:
    case ED_TOOL_TIMING_GATE:
    case ED_TOOL_BILLBOARDS:
    case ED_TOOL_STATUES:
    case ED_TOOL_DECALS:
        ed_object_drag(e.tool);
        break;
    default:
        if (brush_due(32)) height_brush(e.tool);
        break;
    }
}
