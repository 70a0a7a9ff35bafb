// Profiles of gradients and the committed grid read at coarser levels.
#include "editor/ed_profile.h"

#include <cmath>
#include <cstring>

#include "editor/ed.h"
#include "world/ter.h"

// Evaluates the selected gradient's profile, a list of heights over distance, and reads the
// committed height grid at full or coarser resolution. ed_gradient_linear_at and
// ed_gradient_radial_at turn a map point into a distance and pass it to ed_profile_eval, which
// interpolates straight or through ed_profile_hermite with tangents from ed_profile_slope. The
// grid readers find the enclosing block and share block_height. ed_gradient_from_terrain joins
// both halves: it samples the grid along the axis and thins the samples into a profile. Points and
// segment types lie in two parallel arrays that must grow and shrink together.
static const profile_point* points_of(const gradient* g) { return (const profile_point*)g->points.data; }
static const uint8_t* types_of(const gradient* g) { return (const uint8_t*)g->types.data; }
// The smaller count is used so that an index below it is valid in both arrays.
static int32_t count_of(const gradient* g)
{
    return g->points.count < g->types.count ? g->points.count : g->types.count;
}

// Slope of segment j; a segment of no length is level.
static double segment_slope(const profile_point* p, int32_t j)
{
    // Needs point j + 1 to exist. Points (10, 2) and (14, 4) give a slope of 2 / 4 = 0.5.
    const double d = (double)p[j + 1].t - p[j].t;
    return d != 0 ? ((double)p[j + 1].h - p[j].h) / d : 0.0;
}

// An index outside the profile takes the slope of the nearest end segment, so callers may pass one
// past the last point.
double ed_profile_slope(int32_t i)
{
    const gradient* g = ed_selected_gradient();
    if (!g) return 0;
    const int32_t n = count_of(g);
    if (n < 2) return 0; // a single point has no segment to lean on
    const profile_point* p = points_of(g);
    const uint8_t* type = types_of(g);
    if (i <= 0) return segment_slope(p, 0);
    if (i >= n - 1) return segment_slope(p, n - 2);
    // Where a straight segment meets a curve, the curve takes over the straight slope and joins
    // without a kink. The segment before wins when neither is a curve.
    if (type[i - 1] != ED_SEGMENT_CURVE) return segment_slope(p, i - 1);
    if (type[i] != ED_SEGMENT_CURVE) return segment_slope(p, i);
    // Between two curves the tangent is the mean of both slopes: 1 and 3 give 2.
    return (segment_slope(p, i - 1) + segment_slope(p, i)) / 2;
}

float ed_profile_hermite(int32_t i, float u)
{
    const gradient* g = ed_selected_gradient();
    if (!g || i < 0 || i >= count_of(g)) return 0;
    const profile_point* p = points_of(g);
    // The last point starts no segment, so its own height is the answer.
    if (i >= count_of(g) - 1) return p[i].h;
    const float d = p[i + 1].t - p[i].t;
    // Slopes are per map unit while u runs from 0 to 1, so the tangents are scaled by the
    // segment's length.
    const float m0 = (float)(ed_profile_slope(i) * d);
    const float m1 = (float)(ed_profile_slope(i + 1) * d);
    const float h0 = p[i].h, h1 = p[i + 1].h;
    // At u = 0 this gives h0 and at u = 1 h1. With level tangents and heights 0 and 4, u = 0.25
    // gives 12 * 0.0625 - 8 * 0.015625 = 0.625.
    return h0 + m0 * u + (3 * (h1 - h0) - 2 * m0 - m1) * u * u + (2 * (h0 - h1) + m0 + m1) * u * u * u;
}

float ed_profile_eval(float t)
{
    const gradient* g = ed_selected_gradient();
    if (!g) return 0;
    const int32_t n = count_of(g);
    if (n == 0) return 0;
    const profile_point* p = points_of(g);
    // The profile stays level beyond both ends: the first height before it, the last one after it.
    if (t < p[0].t) return p[0].h;
    // The end of a segment belongs to the next one. Two points at the same distance form a step:
    // their empty segment never matches, which also keeps the divisions below from dividing by
    // zero.
    for (int32_t i = 0; i + 1 < n; i++)
        if (p[i].t <= t && t < p[i + 1].t) {
            const float u = (t - p[i].t) / (p[i + 1].t - p[i].t);
            if (types_of(g)[i] == ED_SEGMENT_CURVE) return ed_profile_hermite(i, u);
            return p[i].h + (t - p[i].t) * (p[i + 1].h - p[i].h) / (p[i + 1].t - p[i].t);
        }
    return p[n - 1].h;
}

float ed_gradient_linear_at(float x, float z)
{
    const gradient* g = ed_selected_gradient();
    if (!g || count_of(g) == 0) return 0;
    const float ax = g->x1 - g->x0, az = g->z1 - g->z0;
    const float length = std::sqrt(ax * ax + az * az);
    if (!(length > 0)) return ed_profile_eval(0); // an axis of no length has no direction
    const float f = 1 / length;
    const float ux = ax * f, uz = az * f;
    // The projection is a signed distance in map units, not a fraction. For an axis from (0, 0) to
    // (3, 4), the point (6, 8) gives 6 * 0.6 + 8 * 0.8 = 10.
    return ed_profile_eval((x - g->x0) * ux + (z - g->z0) * uz);
}

float ed_gradient_radial_at(float x, float z)
{
    const gradient* g = ed_selected_gradient();
    if (!g || count_of(g) == 0) return 0;
    const float dx = x - g->x0, dz = z - g->z0;
    const float ax = g->x1 - g->x0, az = g->z1 - g->z0;
    const float length = std::sqrt(ax * ax + az * az);
    float r;
    // In front of the start the distance is measured from the start point, behind it from the axis
    // line. With the axis along +x, (3, 4) gives 5 and (-3, 4) gives 4. Both rules agree on the
    // dividing line, so the surface has no jump there.
    if (dx * ax + dz * az >= 0 || !(length > 0)) {
        r = std::sqrt(dx * dx + dz * dz);
    } else {
        const float ux = ax / length, uz = az / length;
        const float along = dx * ux + dz * uz;
        const float sx = dx - ux * along, sz = dz - uz * along;
        r = std::sqrt(sx * sx + sz * sz);
    }
    return ed_profile_eval(r);
}

static int32_t clamp_index(int32_t v, int32_t n) { return v < 0 ? 0 : v > n - 1 ? n - 1 : v; }

// The shared interpolation: block origin (xi, zi) of B cells and the fractions inside it.
static float block_height(const terrain* t, int32_t block, int32_t xi, int32_t zi, float fx, float fz)
{
    const float* h = ed_state.committed_heights;
    const int32_t n = t->side;
    int32_t xa = xi, xb = xi + block, za = zi, zb = zi + block;
    const float b = (float)block;
    // Blocks are cut into two triangles, with the diagonal changing direction like a chessboard.
    // (xa, za) is the triangle's right-angled corner, and fx and fz run from it. Here that corner
    // is on the high x side, so fx is mirrored.
    if (((xi / block) & 1) == ((zi / block) & 1)) {
        xa = xi + block;
        xb = xi;
        fx = b - fx;
    }
    // Past the diagonal the opposite corner becomes the base. For block 2 at (2, 0) with fractions
    // 1.5 and 1, the base is (4, 2) and the fractions become 0.5 and 1.
    if (fx + fz > b) {
        const int32_t swap = xa;
        xa = xb;
        xb = swap;
        za = zi + block;
        zb = zi;
        fx = b - fx;
        fz = b - fz;
    }
    // Clamping comes after the triangle is chosen, so corners outside the grid repeat the edge
    // heights without changing the weights.
    xa = clamp_index(xa, n);
    xb = clamp_index(xb, n);
    za = clamp_index(za, n);
    zb = clamp_index(zb, n);
    const float base = h[(size_t)za * n + xa];
    return base + (h[(size_t)za * n + xb] - base) * fx / b + (h[(size_t)zb * n + xa] - base) * fz / b;
}

static int32_t block_of(const terrain* t, int32_t level)
{
    // A level equal to the terrain's own gives blocks of one cell, and each level below doubles
    // them: 10 against 7 gives 8. The limits keep finer levels at 1 and the shift within 32 bits.
    int32_t shift = t->level - level;
    if (shift < 0) shift = 0;
    if (shift > 30) shift = 30;
    return 1 << shift;
}

// Rounds down to a multiple of block, also below zero.
static int32_t block_floor(int32_t v, int32_t block)
{
    // Plain division would round -1 up to 0; with blocks of 4 this gives -4, while -4 itself stays
    // -4.
    return v >= 0 ? v / block * block : -((-v + block - 1) / block) * block;
}

float ed_height_on_level(const terrain* t, int32_t level, int32_t x, int32_t z)
{
    const int32_t block = block_of(t, level);
    const int32_t xi = block_floor(x, block), zi = block_floor(z, block);
    return block_height(t, block, xi, zi, (float)(x - xi), (float)(z - zi));
}

float ed_height_at_on_level(const terrain* t, int32_t level, float x, float z)
{
    const int32_t block = block_of(t, level);
    const float gx = x / t->cell_size, gz = z / t->cell_size;
    // Far off the field every index clamps to the edge anyway.
    const float limit = 1e9f;
    // The limit also keeps the conversion to int32_t defined: 1e9 plus the largest block, 2^30,
    // still fits.
    const float cx = gx < -limit ? -limit : gx > limit ? limit : gx;
    const float cz = gz < -limit ? -limit : gz > limit ? limit : gz;
    // Infinities were clamped above, so this catches NaN, which passes both comparisons unchanged.
    if (!std::isfinite(cx) || !std::isfinite(cz)) return block_height(t, block, 0, 0, 0, 0);
    const int32_t xi = block_floor((int32_t)std::floor(cx), block), zi = block_floor((int32_t)std::floor(cz), block);
    return block_height(t, block, xi, zi, cx - (float)xi, cz - (float)zi);
}

void ed_gradient_copy()
{
    const gradient* source = ed_selected_gradient();
    if (!source) {
        ed_state.status = "No gradient selected";
        return;
    }
    const int32_t from = ed_state.selected_gradient;
    ed_gradient_new(); // may move the array: the source is found again by index
    gradient* g = ed_selected_gradient();
    if (!g) return;
    const gradient* src = (const gradient*)ed_state.gradients.data + from;
    const float ax = src->x1 - src->x0, az = src->z1 - src->z0;
    const float length = std::sqrt(ax * ax + az * az);
    // An axis of no length has no side: the copy lies on it.
    const float ox = length > 0 ? az * 10 / length : 0, oz = length > 0 ? -ax * 10 / length : 0;
    g->x0 = src->x0 + ox;
    g->z0 = src->z0 + oz;
    g->x1 = src->x1 + ox;
    g->z1 = src->z1 + oz;
    // Clears what the new gradient may have started with, so the appended points are exactly those
    // of the source.
    g->points.count = g->types.count = 0;
    for (int32_t i = 0; i < count_of(src); i++)
        ed_profile_append(g, points_of(src)[i].t, points_of(src)[i].h, types_of(src)[i]);
}

static void remove_point(gradient* g, int32_t i)
{
    // Needs i to be valid in both arrays; they shift together so each point keeps its type.
    profile_point* p = (profile_point*)g->points.data;
    uint8_t* type = (uint8_t*)g->types.data;
    memmove(p + i, p + i + 1, (size_t)(g->points.count - i - 1) * sizeof *p);
    memmove(type + i, type + i + 1, (size_t)(g->types.count - i - 1));
    g->points.count--;
    g->types.count--;
}

// Distance of point i from the chord of its neighbours.
static float chord_error(const gradient* g, int32_t i)
{
    // Needs a neighbour on both sides. The error is a height difference: for (0, 0), (1, 3), (4,
    // 4) the chord is 1 high at distance 1, so the error is 2.
    const profile_point* p = points_of(g);
    return std::fabs(p[i].h -
                     (p[i - 1].h + (p[i].t - p[i - 1].t) / (p[i + 1].t - p[i - 1].t) * (p[i + 1].h - p[i - 1].h)));
}

void ed_gradient_from_terrain()
{
    gradient* g = ed_selected_gradient();
    if (!g) return;
    const terrain* t = ed_state.terrain;
    const float ax = g->x1 - g->x0, az = g->z1 - g->z0;
    const float length = std::sqrt(ax * ax + az * az);
    g->points.count = g->types.count = 0;
    // Counted in whole samples: a float distance stepped by the cell would stall on a long axis.
    const int64_t wanted = length > 0 ? (int64_t)std::ceil((double)length / t->cell_size) : 0;
    // A length of 10 with cells of 4 gives three samples, at 0, 4 and 8. Beyond the cap, the end
    // point added after the loop covers the rest in one segment.
    const int64_t samples = wanted < 0 ? 0 : wanted > 65536 ? 65536 : wanted;
    for (int64_t k = 0; k < samples; k++) {
        const float s = (float)((double)k * t->cell_size);
        // Rounding to float can bring a sample up to the end, which is appended separately.
        if (!(s < length)) break;
        ed_profile_append(g, s, ed_height_at_on_level(t, t->level, g->x0 + ax * s / length, g->z0 + az * s / length),
                          ED_SEGMENT_LINE);
    }
    // Added for an axis of no length too, so the profile has at least this point.
    ed_profile_append(g, length, ed_height_at_on_level(t, t->level, g->x1, g->z1), ED_SEGMENT_LINE);
    uint8_t* type = (uint8_t*)g->types.data;
    for (int32_t i = 0; i < g->types.count; i++) type[i] = ED_SEGMENT_CURVE;
    // Drops points that lie almost on the chord and makes the merged segment straight. Going
    // backwards keeps the lower indices valid. Four points on one slope at 0, 4, 8 and 10 end as a
    // single line from 0 to 10.
    for (int32_t i = count_of(g) - 2; i >= 1; i--)
        if (chord_error(g, i) < 1.0f / 1024) {
            remove_point(g, i);
            ((uint8_t*)g->types.data)[i - 1] = ED_SEGMENT_LINE;
        }
    // The second pass thins only points between two curves and allows a larger error, because the
    // curve's tangents still carry the shape. Points touching a straight segment stay, so its ends
    // don't move.
    for (int32_t i = count_of(g) - 2; i >= 1; i--) {
        const uint8_t* ty = types_of(g);
        if (ty[i - 1] == ED_SEGMENT_CURVE && ty[i] == ED_SEGMENT_CURVE && chord_error(g, i) < 0.0625f)
            remove_point(g, i);
    }
    // The old index would now name an unrelated point.
    ed_state.selected_point = -1;
}
