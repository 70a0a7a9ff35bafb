// Error bounds of the terrain quadtree, their resumable recomputation, and the per-frame active set.
#include "world/ter_lod.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/vexa.h"

// Gives each quadtree node a squared distance within which it must be active, and uses it to mark
// the nodes each frame draws. ter_compute_lod_errors works from the finest level to the root,
// filling lod_error_next through row_deviation and node_bound, and swaps it into lod_error only
// when complete. Its position is kept in the terrain's lod_pass fields, so a pass can span many
// calls. ter_mark_frame then marks the coarse nodes, the areas around the eye, and whatever
// ter_mark_active finds by distance. ter_check_cracks tests the result.
int32_t ter_ring_origin(int32_t e, int32_t t, int32_t level)
{
    // Places the window of 4 nodes around the eye: cell 100 in ring 0 gives (99 >> 1) - 1 = 48, so
    // nodes 48 to 51 cover cells 96 to 103.
    const int32_t v = ((e - (1 << t)) >> (t + 1)) - 1;
    const int32_t hi = (1 << (level - t)) - 4; // negative for the two coarsest levels: kept as it is
    return v < 0 ? 0 : (v > hi ? hi : v);
}

int32_t ter_eye_cell(float v, float cell)
{
    const float c = std::floor(v / cell);
    // The negated test catches NaN along with far negative values; the limit keeps real cells
    // clear of the forced value.
    if (!(c > -999999.0f)) return std::isnan(c) ? 0 : -999999; // -1000000 means a forced refresh
    return c < 999999.0f ? static_cast<int32_t>(c) : 999999;
}

// ---- error bounds ----

// One right triangle of a node's square: samples (cx + sx * k, cz + sz * r), r = 0..s, k = 0..s - r.
struct lod_triangle {
    int32_t cx, cz, sx, sz;
};

static lod_triangle node_triangle(int32_t x, int32_t z, int32_t h, int32_t half)
{
    const int32_t x0 = 2 * x * h, x1 = x0 + 2 * h, z0 = 2 * z * h, z1 = z0 + 2 * h;
    // The diagonal flips with the parity of x + z, so the diagonals of four sibling nodes form a
    // diamond around their parent's centre. Each half starts at its right-angled corner and steps
    // inwards.
    if ((x & 1) == (z & 1)) return half == 0 ? lod_triangle{x0, z0, 1, 1} : lod_triangle{x1, z1, -1, -1};
    return half == 0 ? lod_triangle{x0, z1, 1, -1} : lod_triangle{x1, z0, -1, 1};
}

// Largest |height - plane| along row r of the triangle.
static float row_deviation(const terrain* t, const lod_triangle& tri, int32_t s, int32_t r)
{
    const int32_t n = t->side;
    const float* H = t->heights;
    const double hc = H[static_cast<int64_t>(tri.cz) * n + tri.cx];
    // Slopes per sample along the two legs; with the corner height they define the plane through
    // the triangle's three corners.
    const double ax = (H[static_cast<int64_t>(tri.cz) * n + tri.cx + tri.sx * s] - hc) / s;
    const double az = (H[static_cast<int64_t>(tri.cz + tri.sz * s) * n + tri.cx] - hc) / s;
    const float* row = H + static_cast<int64_t>(tri.cz + tri.sz * r) * n + tri.cx;
    const double base = hc + r * az;
    float worst = 0.0f;
    for (int32_t k = 0; k <= s - r; ++k) {
        const float d = static_cast<float>(std::fabs(row[tri.sx * k] - (base + k * ax)));
        if (d > worst) worst = d;
    }
    return worst;
}

// The bound of node (l, x, z) from its deviation and the finer bounds already in lod_error_next.
static float node_bound(const terrain* t, int32_t l, int32_t x, int32_t z, float deviation)
{
    const float* next = t->lod_error_next;
    // The first term is the distance at which the deviation becomes acceptable; the second, half
    // the node's diagonal, allows for measuring from its centre. A field of 256 at level 7 adds
    // about 1.41, so a deviation of 0.5 at scale 0.01 gives 51.41 squared, about 2643.
    const float a = deviation / t->ground_detail_scale + 0.70710678f * t->field_size * std::ldexp(1.0f, -l);
    float bound = a * a;
    if (l == t->level) return bound;
    const int32_t m = 1 << (l + 1);
    // The eight finer nodes that share an edge with this node's four children, as offsets from its
    // first child.
    static const int32_t around[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    float most = 0.0f;
    for (const auto& d : around) {
        const int32_t nx = 2 * x + d[0], nz = 2 * z + d[1];
        if (nx < 0 || nz < 0 || nx >= m || nz >= m) continue;
        const float e = next[ter_node_index(l + 1, nx, nz)];
        if (e > most) most = e;
    }
    // A neighbour's centre lies sqrt(10) / 2 child widths from this node's centre, and the factor
    // is slightly above that. An eye near enough to activate the neighbour is therefore within
    // this bound too, which keeps the finer node from splitting an edge of an inactive one.
    const float sum = std::sqrt(most) + std::ldexp(t->field_size, -(l + 1)) * 3.1622777f * 0.50048828125f;
    const float c = sum * sum;
    if (c > bound) bound = c;
    // A node's bound is no smaller than its children's, because ter_mark_active doesn't look below
    // an inactive node.
    for (int32_t b = 0; b < 2; ++b)
        for (int32_t a2 = 0; a2 < 2; ++a2) {
            const float e = next[ter_node_index(l + 1, 2 * x + a2, 2 * z + b)];
            if (e > bound) bound = e;
        }
    return bound;
}

int ter_compute_lod_errors(terrain* t, int32_t budget)
{
    if (!t->heights || !t->lod_error || !t->lod_error_next) return 1;
    // Zero or more is the height version last finished; a negative value is the version of a pass
    // still under way, which carries on without a new start.
    if (t->lod_pass_version >= 0) {
        if (t->lod_pass_version == t->height_version) return 1;
        t->lod_pass_version = -t->height_version;
    }
    t->lod_pass_budget = budget;
    int64_t left = budget;
    const int32_t L = t->level;
    int32_t l = t->lod_pass_level, x = t->lod_pass_x, z = t->lod_pass_z;
    int32_t half = t->lod_pass_half, row = t->lod_pass_row;
    float deviation = t->lod_pass_deviation;
    // Finest level first, since node_bound reads the bounds of level l + 1. The counters are reset
    // only on advancing, so the first round continues from the saved position.
    for (; l >= 0; --l, z = 0) {
        const int32_t h = 1 << (L - l), s = 2 * h, count = 1 << l;
        for (; z < count; ++z, x = 0) {
            for (; x < count; ++x) {
                for (; half < 2; ++half, row = 0) {
                    const lod_triangle tri = node_triangle(x, z, h, half);
                    left -= 10;
                    while (row <= s) {
                        const float d = row_deviation(t, tri, s, row);
                        if (d > deviation) deviation = d;
                        left -= s - (row + 1);
                        ++row;
                        // Tested after a row is done, so even a budget of 0 makes progress.
                        if (left < 0) {
                            // A finished triangle resumes at the next one, row 0.
                            const bool done = row > s;
                            t->lod_pass_level = l, t->lod_pass_x = x, t->lod_pass_z = z;
                            // This can store 2: the next call then skips the triangle loop and
                            // goes straight to the node's bound with the saved deviation.
                            t->lod_pass_half = done ? half + 1 : half;
                            t->lod_pass_row = done ? 0 : row;
                            t->lod_pass_deviation = deviation;
                            t->lod_pass_budget = left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left);
                            return 0;
                        }
                    }
                }
                half = 0;
                t->lod_error_next[ter_node_index(l, x, z)] = node_bound(t, l, x, z, deviation);
                deviation = 0.0f;
            }
        }
    }
    // Readers of lod_error see either the old bounds or the complete new ones. The old array is
    // overwritten by the next pass.
    std::swap(t->lod_error, t->lod_error_next);
    t->lod_pass_version = -t->lod_pass_version;
    t->lod_pass_level = L, t->lod_pass_x = 0, t->lod_pass_z = 0;
    t->lod_pass_half = 0, t->lod_pass_row = 0;
    t->lod_pass_deviation = 0.0f;
    t->lod_pass_budget = left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
    return 1;
}

// ---- active set ----

void ter_mark_active(terrain* t, int32_t l, int32_t x, int32_t z)
{
    const int32_t h = 1 << (t->level - l);
    // Distance is measured on the ground from the node's centre; the eye's height plays no part.
    const float dx = static_cast<float>((2 * x + 1) * h) * t->cell_size - t->eye[0];
    const float dz = static_cast<float>((2 * z + 1) * h) * t->cell_size - t->eye[2];
    const int32_t index = ter_node_index(l, x, z);
    // Negated so that a NaN distance leaves the node inactive. Its descendants are then not
    // visited.
    if (!(t->lod_error[index] > dx * dx + dz * dz)) return;
    ter_node_set_active(t, index);
    if (l == t->level) return;
    for (int32_t b = 0; b < 2; ++b)
        for (int32_t a = 0; a < 2; ++a) ter_mark_active(t, l + 1, 2 * x + a, 2 * z + b);
}

void ter_mark_frame(terrain* t)
{
    const int32_t L = t->level;
    memset(t->active_nodes, 0, static_cast<size_t>(ter_node_count(L) + 7) / 8);
    // Everything coarser than a base-grid tile: covered by active children, never drawn itself.
    const int32_t last = L >= 5 ? ter_node_offset(L - 5) : ter_node_count(L) - 1;
    for (int32_t k = 0; k <= last; ++k) ter_node_set_active(t, k);
    // The ring areas: inside ring t the mesh is at least as fine as its tiles' children.
    int32_t px0 = -1, px1 = -1, pz0 = -1, pz1 = -1;
    // Finest to coarsest, so each area can be compared with the finer one inside it.
    for (int32_t l = L; l >= 1; --l) {
        const int32_t tl = L - l;
        const int32_t rx = ter_ring_origin(t->eye_cell[0], tl, L), rz = ter_ring_origin(t->eye_cell[1], tl, L);
        // Where a finer area ends exactly on this window's edge, the window grows by one node, so
        // the finer nodes keep a coarser border. Coordinates double from one level to the next
        // finer, hence the factor 2.
        int32_t x0 = rx - (2 * rx == px0 ? 1 : 0), x1 = rx + 4 + (2 * (rx + 4) == px1 ? 1 : 0);
        int32_t z0 = rz - (2 * rz == pz0 ? 1 : 0), z1 = rz + 4 + (2 * (rz + 4) == pz1 ? 1 : 0);
        const int32_t count = 1 << l;
        x0 = x0 > 0 ? x0 : 0, z0 = z0 > 0 ? z0 : 0;
        x1 = x1 < count ? x1 : count, z1 = z1 < count ? z1 : count;
        for (int32_t z = z0; z < z1; ++z)
            for (int32_t x = x0; x < x1; ++x) ter_node_set_active(t, ter_node_index(l, x, z));
        px0 = x0, px1 = x1, pz0 = z0, pz1 = z1;
    }
    // Only adds to the marks above, so the fixed areas stay active whatever their bounds.
    ter_mark_active(t, 0, 0, 0);
}

// An inactive node (l, x, z) drawn by its parent's fan: no level-(l + 1) node around its children
// may be active, or that node's corner would split an edge of the fan.
static bool inactive_node_sound(const terrain* t, int32_t l, int32_t x, int32_t z)
{
    if (l >= t->level) return true;
    const int32_t m = 1 << (l + 1);
    static const int32_t around[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    for (const auto& d : around) {
        const int32_t nx = 2 * x + d[0], nz = 2 * z + d[1];
        if (nx < 0 || nz < 0 || nx >= m || nz >= m) continue;
        if (ter_node_active(t, ter_node_index(l + 1, nx, nz))) return false;
    }
    return true;
}

static bool walk_sound(const terrain* t, int32_t l, int32_t x, int32_t z)
{
    if (l == t->level) return true;
    for (int32_t b = 0; b < 2; ++b)
        for (int32_t a = 0; a < 2; ++a) {
            const int32_t cx = 2 * x + a, cz = 2 * z + b;
            // Descends through active nodes only; where the walk stops at an inactive one, the
            // nodes around its children are tested.
            const bool ok = ter_node_active(t, ter_node_index(l + 1, cx, cz)) ? walk_sound(t, l + 1, cx, cz)
                                                                              : inactive_node_sound(t, l + 1, cx, cz);
            if (!ok) return false;
        }
    return true;
}

int ter_check_cracks(terrain* t)
{
    static bool told = false;
    // An inactive root has no mesh to walk and counts as sound.
    if (!ter_node_active(t, 0) || walk_sound(t, 0, 0, 0)) return 1;
    if (!told) vexa_log("Found a crack!\n");
    // The message appears once per run, but later calls still return 0 for a crack.
    told = true;
    return 0;
}
