// Terrain vertex shading: the ground's vertex colours lit from the sun, the ambient light and the
// shadow map, recomputed wherever the ground changes.
#include "world/ter_shade.h"
#include "world/ter.h"
#include "world/lighting.h"
#include "world/ter_tiles.h"
#include <cmath>
#include "world/ter_grid.h"

// Neighbours of a vertex, in ring order.
static const int32_t ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

void ter_shade_vertex(const terrain* t, int32_t x, int32_t z, uint8_t out[3])
{
    const int32_t n = t->side;
    const float cell = t->cell_size;
    x = ter_grid_index(x, n);
    z = ter_grid_index(z, n);
    const float h0 = t->heights[static_cast<size_t>(z) * n + x];

    // Neighbours relative to the vertex: true horizontal positions, heights clamped to the grid.
    const float x0 = static_cast<float>(x) * cell, z0 = static_cast<float>(z) * cell;
    float p[8][3];
    for (int i = 0; i < 8; ++i) {
        const int32_t dx = ring[i][0], dz = ring[i][1];
        const int32_t hx = ter_grid_index(x + dx, n), hz = ter_grid_index(z + dz, n);
        p[i][0] = static_cast<float>(x + dx) * cell - x0;
        p[i][1] = t->heights[static_cast<size_t>(hz) * n + hx] - h0;
        p[i][2] = static_cast<float>(z + dz) * cell - z0;
    }

    float normal[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        const float* a = p[i];
        const float* b = p[(i + 1) & 7];
        const float c[3] = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2], b[0] * a[1] - b[1] * a[0]};
        const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (!(length > 0.0f)) continue; // a zero cell size leaves no triangle to face anywhere
        for (int k = 0; k < 3; ++k) normal[k] += c[k] / length;
    }
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length > 0.0f && std::isfinite(length)) {
        for (float& v : normal) v /= length;
    } else {
        normal[0] = 0.0f, normal[1] = 1.0f, normal[2] = 0.0f;
    }

    const float* sun = lighting.sun_vector;
    float diffuse = normal[0] * sun[0] + normal[1] * sun[1] + normal[2] * sun[2];
    diffuse = diffuse > 0.0f ? (diffuse < 1.0f ? diffuse : 1.0f) : 0.0f; // NaN gives 0
    const uint8_t shadow = t->shadows ? t->shadows[static_cast<size_t>(z) * n + x] : 0;
    diffuse *= 1.0f - static_cast<float>(shadow) / 255.0f;

    for (int c = 0; c < 3; ++c) {
        const float value = (lighting.sun_colour[c] * diffuse + lighting.ambient[c]) * 0.5f * 255.0f;
        // Clamped before the conversion, so overbright light saturates and NaN gives 0.
        out[c] = static_cast<uint8_t>(value > 0.0f ? (value < 255.0f ? static_cast<int32_t>(value) : 255) : 0);
    }
}

void ter_reshade_rect(terrain* t, int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    const int32_t n = t->side;
    x0 = ter_grid_index(x0, n);
    z0 = ter_grid_index(z0, n);
    x1 = ter_grid_index(x1, n);
    z1 = ter_grid_index(z1, n);
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t x = x0; x <= x1; ++x)
            ter_shade_vertex(t, x, z, t->vertex_colours + (static_cast<size_t>(z) * n + x) * 3);
    ter_mark_tiles_dirty(t, x0, z0, x1, z1);
}
