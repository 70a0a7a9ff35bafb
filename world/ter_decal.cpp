// Decal grid: sorted index lists per cell, merged for rectangles that span several cells.
#include "world/ter_decal.h"

#include <cmath>
#include <cstring>

#include "platform/vexa.h"
#include "world/ter.h"
#include "world/ter_tiles.h"

// Finds the decals near a world rectangle without scanning the whole list. Each decal's turned
// rectangle is widened to an axis-parallel box, and its index goes into the list of every grid
// cell that box covers; a query then merges the lists of its cells. Insertion and removal both
// work out the cells from the decal's current numbers, so removal has to come before a decal is
// moved or resized, and insertion after.
static const int32_t GRID_SIDE = 8;

int ter_decal_sound(float x, float z, float angle, float size, float aspect)
{
    // The product is tested too, because finite factors can overflow: 1e30 times 1e30 is infinite
    // as a float, and box_of multiplies the two.
    return std::isfinite(x) && std::isfinite(z) && std::isfinite(angle) && std::isfinite(size) &&
        std::isfinite(aspect) && size > 0.0f && aspect > 0.0f && std::isfinite(size * aspect);
}

static const decal* decal_at(const terrain* t, int32_t index)
{
    return static_cast<const decal*>(t->decals.data) + index;
}

// Grid cell of a world coordinate, clamped in floating point.
static int32_t grid_cell(const terrain* t, float c)
{
    const float g = std::floor(c / t->field_size * GRID_SIDE);
    // Written as a negated test so that NaN also lands in cell 0. With field_size 800, c = 250
    // gives 2.5 and cell 2, while c = 900 ends in cell 7.
    if (!(g > 0.0f)) return 0;
    return g < GRID_SIDE - 1 ? static_cast<int32_t>(g) : GRID_SIDE - 1;
}

struct decal_box {
    float x0, z0, x1, z1;
};

static decal_box box_of(const decal* d)
{
    // Half of each side projected on the axis. Size 2 and aspect 3 with cosine 1 and sine 0 give
    // ex = 3, ez = 1; a quarter turn swaps them.
    const float ex = std::fabs(d->size * d->aspect * d->cosine / 2) + std::fabs(d->size * d->sine / 2);
    const float ez = std::fabs(d->size * d->aspect * d->sine / 2) + std::fabs(d->size * d->cosine / 2);
    return {d->x - ex, d->z - ez, d->x + ex, d->z + ez};
}

// Truncation toward zero of a world coordinate in cells, clamped in floating point.
static int32_t cell_of(float world, float cell)
{
    const float c = std::trunc(world / cell);
    if (!(c > -1e9f)) return std::isnan(c) ? 0 : -1000000000;
    return c < 1e9f ? static_cast<int32_t>(c) : 1000000000;
}

void ter_decal_mark_dirty(terrain* t, int32_t index)
{
    if (!t->decals.data || index < 0 || index >= t->decals.count) return;
    const decal_box b = box_of(decal_at(t, index));
    ter_mark_cells_dirty(t, cell_of(b.x0, t->cell_size), cell_of(b.z0, t->cell_size), cell_of(b.x1, t->cell_size),
                         cell_of(b.z1, t->cell_size));
}

static int32_t* entries(grow_array* a) { return static_cast<int32_t*>(a->data); }

// Marks the decal's cells dirty and calls visit(list) for every grid cell list its box covers, rows
// outer; nothing for a terrain without decals or an index out of range.
template <class Visit> static void for_each_grid_list(terrain* t, int32_t index, Visit visit)
{
    if (!t->decals.data || index < 0 || index >= t->decals.count) return;
    ter_decal_mark_dirty(t, index);
    const decal_box b = box_of(decal_at(t, index));
    for (int32_t gz = grid_cell(t, b.z0); gz <= grid_cell(t, b.z1); ++gz)
        for (int32_t gx = grid_cell(t, b.x0); gx <= grid_cell(t, b.x1); ++gx)
            visit(&t->decal_grid[gz * GRID_SIDE + gx]);
}

void ter_decal_grid_insert(terrain* t, int32_t index)
{
    for_each_grid_list(t, index, [index](grow_array* list) {
        int32_t at = 0;
        while (at < list->count && entries(list)[at] <= index) ++at;
        if (!vexa_array_push(list, nullptr)) return; // no room: this cell goes without
        // Fetched after the push, since growing may move the storage. Inserting 5 into 1, 4, 7
        // stops at place 2; count is now 4, so one entry moves up.
        int32_t* e = entries(list);
        memmove(e + at + 1, e + at, sizeof(int32_t) * static_cast<size_t>(list->count - 1 - at));
        e[at] = index;
    });
}

void ter_decal_grid_remove(terrain* t, int32_t index)
{
    for_each_grid_list(t, index, [index](grow_array* list) {
        int32_t* e = entries(list);
        for (int32_t i = 0; i < list->count; ++i)
            if (e[i] == index) {
                // Closing the gap in order keeps the list ascending, which merge relies on.
                memmove(e + i, e + i + 1, sizeof(int32_t) * static_cast<size_t>(list->count - 1 - i));
                --list->count;
                break;
            }
    });
}

void ter_decal_grid_rebuild(terrain* t)
{
    if (!t->decals.data) return;
    for (grow_array& cell : t->decal_grid) cell.count = 0;
    for (int32_t i = 0; i < t->decals.count; ++i) ter_decal_grid_insert(t, i);
}

// out = the sorted union of a and b, equal heads once.
static void merge(const grow_array* a, const grow_array* b, grow_array* out)
{
    // Cleared before the inputs are read, so out must be neither a nor b.
    out->count = 0;
    const int32_t* pa = static_cast<const int32_t*>(a->data);
    const int32_t* pb = static_cast<const int32_t*>(b->data);
    int32_t i = 0, j = 0;
    while (i < a->count || j < b->count) {
        int32_t v;
        if (j >= b->count || (i < a->count && pa[i] < pb[j])) {
            v = pa[i++];
        } else if (i >= a->count || pb[j] < pa[i]) {
            v = pb[j++];
        } else {
            v = pa[i++];
            ++j;
        }
        if (!vexa_array_push(out, &v)) return;
    }
}

const grow_array* ter_decals_in_rect(terrain* t, float x0, float z0, float x1, float z1)
{
    if (!t->decals.data) return nullptr;
    const int32_t gx0 = grid_cell(t, x0), gx1 = grid_cell(t, x1), gz0 = grid_cell(t, z0), gz1 = grid_cell(t, z1);
    if (gx0 == gx1 && gz0 == gz1) return &t->decal_grid[gz0 * GRID_SIDE + gx0];
    t->decal_merge[0].count = t->decal_merge[1].count = 0;
    int32_t result = 0;
    for (int32_t gz = gz0; gz <= gz1; ++gz)
        for (int32_t gx = gx0; gx <= gx1; ++gx) {
            // The union so far is in decal_merge[result]; it is merged with the next cell into the
            // other buffer, then the roles swap. A 2 x 2 block of cells takes four merges and ends
            // in buffer 0.
            merge(&t->decal_merge[result], &t->decal_grid[gz * GRID_SIDE + gx], &t->decal_merge[1 - result]);
            result = 1 - result;
        }
    return &t->decal_merge[result];
}
