// The terrain record and the ground queries: height, normal and the frame of an object on the ground.
#include "world/ter.h"
#include "world/ter_grid.h"
#include <cmath>

static constexpr float two_pi = 6.28318530717958647692f;

terrain ter_record; // all zero until a terrain is loaded

// One ground triangle: its three vertices (clamped) and the barycentric weights of V1 and V2.
struct ground_triangle {
    int32_t c[3], r[3];
    float u, v;
};

static ground_triangle triangle_at(const terrain* t, float x, float z)
{
    const float inv = 1.0f / t->cell_size;
    const float gx = ter_grid_coord(x * inv, t->side);
    const float gz = ter_grid_coord(z * inv, t->side);
    // Floor by conversion: the clamped coordinates are small, so truncation is defined and exact.
    int32_t c = static_cast<int32_t>(gx), r = static_cast<int32_t>(gz);
    c -= gx < static_cast<float>(c) ? 1 : 0;
    r -= gz < static_cast<float>(r) ? 1 : 0;
    float fx = gx - static_cast<float>(c), fz = gz - static_cast<float>(r);
    // The far edges belong to the last cell: taken as the first cell beyond, all of a triangle's
    // vertices would clamp onto the edge line and its normal would vanish.
    if (c == t->side - 1 && fx == 0.0f && c > 0) {
        c -= 1;
        fx = 1.0f;
    }
    if (r == t->side - 1 && fz == 0.0f && r > 0) {
        r -= 1;
        fz = 1.0f;
    }
    ground_triangle tri;
    const bool main_diagonal = ((c ^ r) & 1) == 0; // split along (c, r)-(c+1, r+1)
    if (main_diagonal) {
        if ((1.0f - fx) + fz <= 1.0f)
            tri = {{c + 1, c, c + 1}, {r, r, r + 1}, 1.0f - fx, fz};
        else
            tri = {{c, c + 1, c}, {r + 1, r + 1, r}, fx, 1.0f - fz};
    } else {
        if (fx + fz <= 1.0f)
            tri = {{c, c + 1, c}, {r, r, r + 1}, fx, fz};
        else
            tri = {{c + 1, c, c + 1}, {r + 1, r + 1, r}, 1.0f - fx, 1.0f - fz};
    }
    for (int i = 0; i < 3; ++i) {
        tri.c[i] = ter_grid_index(tri.c[i], t->side);
        tri.r[i] = ter_grid_index(tri.r[i], t->side);
    }
    return tri;
}

static float height_of(const terrain* t, int32_t c, int32_t r) { return t->heights[r * t->side + c]; }

float ter_height_at(const terrain* t, float x, float z)
{
    const ground_triangle tri = triangle_at(t, x, z);
    const float h0 = height_of(t, tri.c[0], tri.r[0]);
    const float h1 = height_of(t, tri.c[1], tri.r[1]);
    const float h2 = height_of(t, tri.c[2], tri.r[2]);
    return h0 + tri.u * (h1 - h0) + tri.v * (h2 - h0);
}

void ter_normal_at(const terrain* t, float x, float z, float out[3])
{
    // Off the field the ground is the edge's profile drawn outward, flat across the edge. Clamped
    // vertices would collapse the triangle there and give no normal at all, so take the edge cell's
    // triangle and drop the slope across the edge instead.
    const float edge = t->field_size;
    const bool off_x = !(x >= 0.0f && x <= edge), off_z = !(z >= 0.0f && z <= edge);
    if (off_x) x = x > edge ? edge : 0.0f;
    if (off_z) z = z > edge ? edge : 0.0f;
    const ground_triangle tri = triangle_at(t, x, z);
    float p[3][3];
    for (int i = 0; i < 3; ++i) {
        p[i][0] = tri.c[i] * t->cell_size;
        p[i][1] = height_of(t, tri.c[i], tri.r[i]);
        p[i][2] = tri.r[i] * t->cell_size;
    }
    const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    if (out[1] < 0.0f) {
        out[0] = -out[0];
        out[1] = -out[1];
        out[2] = -out[2];
    }
    if (off_x) out[0] = 0.0f;
    if (off_z) out[2] = 0.0f;
}

static void normalise(float v[3])
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

static void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void ter_frame_at(float out[9], float x, float z, float heading)
{
    if (heading >= 3.25f) { // drawn facing the camera
        for (int i = 0; i < 9; ++i) out[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        return;
    }
    float ax[3] = {std::cos(heading), 0.0f, -std::sin(heading)};
    float up[3] = {0.0f, 1.0f, 0.0f};
    if (!(heading <= -two_pi) && !std::isnan(heading)) {
        const terrain* t = current_terrain;
        const float h0 = ter_height_at(t, x, z);
        const float h1 = ter_height_at(t, x + 1.0f, z);
        const float h2 = ter_height_at(t, x, z + 1.0f);
        up[0] = -(h1 - h0);
        up[1] = 1.0f;
        up[2] = -(h2 - h0);
        normalise(up);
    }
    float az[3];
    cross(ax, up, az);
    normalise(az);
    cross(up, az, ax);
    normalise(up);
    for (int i = 0; i < 3; ++i) {
        out[i * 3 + 0] = ax[i];
        out[i * 3 + 1] = up[i];
        out[i * 3 + 2] = az[i];
    }
}
