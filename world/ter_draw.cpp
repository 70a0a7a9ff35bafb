// The terrain mesh as triangle fans over the active quadtree nodes.
#include "world/ter_draw.h"

#include <GL/gl.h>
#include <cstring>

#include "common/globals.h"
#include "world/ter.h"
#include "world/ter_lod.h"

// Fan directions in units of a node's half-width: even ones edge midpoints, odd ones corners.
static const int32_t fan_dir[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

// Children by the eye's quadrant q: the child in the eye's quadrant first, the opposite one last.
static const int32_t child_order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// Offset into fan_dir for each eye quadrant, two places per quarter turn, so that mask_steps needs
// only the layout for quadrant 0.
static const int32_t child_rotation[4] = {0, 6, 2, 4};

// What a node draws for each mask of active children: fans (start relative to the rotation, count)
// and the walks of children order[k], farthest first.
struct draw_step {
    // A place in child_order's row, 0 being the eye's quadrant, not the child's own number.
    int8_t child; // -1 for a fan
    int8_t start;
    int8_t count;
};
// Bit k of the mask stands for child order[k]. Three directions (edge, corner, edge) fill one
// quadrant; mask 1 therefore draws seven directions around the three inactive quadrants and then
// walks child 0. The nine of mask 0 repeat the first direction to close the fan.
static const draw_step mask_steps[16][4] = {
    {{-1, 1, 9}}, // start absolute
    {{-1, 2, 7}, {0, 0, 0}},
    {{-1, 3, 4}, {1, 0, 0}, {-1, 0, 4}},
    {{-1, 2, 5}, {1, 0, 0}, {0, 0, 0}},
    {{-1, 4, 4}, {2, 0, 0}, {-1, 7, 4}},
    {{-1, 4, 5}, {2, 0, 0}, {0, 0, 0}},
    {{-1, 4, 3}, {1, 0, 0}, {2, 0, 0}, {-1, 0, 3}},
    {{-1, 4, 3}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}},
    {{3, 0, 0}, {-1, 6, 7}},
    {{3, 0, 0}, {-1, 6, 3}, {-1, 2, 3}, {0, 0, 0}},
    {{3, 0, 0}, {1, 0, 0}, {-1, 0, 5}},
    {{3, 0, 0}, {1, 0, 0}, {-1, 2, 3}, {0, 0, 0}},
    {{3, 0, 0}, {2, 0, 0}, {-1, 6, 5}},
    {{3, 0, 0}, {2, 0, 0}, {-1, 6, 3}, {0, 0, 0}},
    {{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {-1, 0, 3}},
    {{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}},
};
// Needed because the unused places of a row are zero and would read as a walk of child 0.
static const int32_t mask_step_count[16] = {1, 2, 3, 3, 3, 3, 4, 4, 2, 4, 3, 4, 3, 4, 4, 4};

// Room for the centre and nine directions. Each fan overwrites the last one.
static float fan_positions[10][3];
static float fan_texcoords[10][2];
static uint8_t fan_colours[10][4];
static uint32_t bound_texture = 0;
static int32_t bound_level = -1;

int32_t ter_node_texture_level(const terrain* t, int32_t l, int32_t x, int32_t z)
{
    // X and Z are the node's first tile-map cell, and the node spans 1 << (L - l) cells. Starting
    // the search no lower than L - l means that a ring tile always holds the whole node.
    const int32_t L = t->level, X = x << (L - l), Z = z << (L - l);
    for (int32_t tl = (L - l > ground_texture_detail ? L - l : ground_texture_detail); tl <= 5; ++tl) {
        if (tl < 0) continue;
        const int32_t rx = ter_ring_origin(t->eye_cell[0], tl, L), rz = ter_ring_origin(t->eye_cell[1], tl, L);
        if (X < rx << tl || X >= (rx + 4) << tl || Z < rz << tl || Z >= (rz + 4) << tl) continue;
        if (t->ring_valid[tl][((Z >> tl) - rz) * 4 + (X >> tl) - rx]) return tl;
    }
    // Level 6 stands for the base tiles, used when no ring level both covers the node and has a
    // valid tile.
    return 6;
}

void ter_bind_ground_texture(terrain* t, int32_t l, int32_t x, int32_t z, int32_t tl)
{
    const int32_t L = t->level, X = x << (L - l), Z = z << (L - l);
    uint32_t texture;
    if (tl < 6) {
        const int32_t rx = ter_ring_origin(t->eye_cell[0], tl, L), rz = ter_ring_origin(t->eye_cell[1], tl, L);
        texture = t->ring_tiles[tl][(((Z >> tl) - rz) & 3) * 4 + (((X >> tl) - rx) & 3)];
    } else {
        // Base tiles are 64 cells wide and stored by rows. With L = 8 there are 4 per row, so X =
        // 130, Z = 70 picks tile 1 * 4 + 2 = 6.
        texture = t->base_tiles[(Z >> 6) * (1 << (L - 6)) + (X >> 6)];
    }
    // Skips the texture setup below as well, so nothing else may change that GL state between the
    // fans of one ter_draw.
    if (texture == bound_texture && tl == bound_level) return;
    bound_texture = texture;
    bound_level = tl;
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// The fan's vertices into the buffers (centre first); returns how many there are.
static int32_t fan_vertices(terrain* t, int32_t l, int32_t x, int32_t z, int32_t start, int32_t count, int32_t tl)
{
    const int32_t h = 1 << (t->level - l), last = (1 << l) - 1, P = 2 << tl;
    // P is the tile's width in height-grid steps, a power of two, so & -P rounds down to the
    // tile's start. Rounding the centre and not each vertex keeps the far edge at 1: with P = 2
    // and cx = 11, ox is 10 and vertices 10, 11, 12 get 0, 0.5, 1.
    const int32_t cx = (2 * x + 1) * h, cz = (2 * z + 1) * h, ox = cx & -P, oz = cz & -P;
    const float cell = t->cell_size, inv = 1.0f / static_cast<float>(P);
    int32_t n = 0;
    auto put = [&](int32_t vx, int32_t vz) {
        fan_positions[n][0] = static_cast<float>(vx) * cell;
        fan_positions[n][1] = t->heights[static_cast<size_t>(vz) * t->side + vx];
        fan_positions[n][2] = static_cast<float>(vz) * cell;
        fan_texcoords[n][0] = static_cast<float>(vx - ox) * inv;
        fan_texcoords[n][1] = static_cast<float>(vz - oz) * inv;
        ++n;
    };
    put(cx, cz);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t* d = fan_dir[(start + k) & 7];
        if (d[0] == 0 || d[1] == 0) {
            // A midpoint toward an unrefined neighbour: that neighbour has no vertex there either.
            const int32_t nx = x + d[0], nz = z + d[1];
            // Leaving the midpoint out gives one straight edge that matches the neighbour's and
            // avoids a crack. At the field's border there is no neighbour, so the midpoint stays.
            if (nx >= 0 && nz >= 0 && nx <= last && nz <= last && !ter_node_active(t, ter_node_index(l, nx, nz)))
                continue;
        }
        put(cx + d[0] * h, cz + d[1] * h);
    }
    t->ground_polygons += n - 1;
    return n;
}

void ter_draw_fan_immediate(terrain* t, int32_t l, int32_t x, int32_t z, int32_t start, int32_t count, int32_t tl)
{
    if (count < 1) return;
    const int32_t n = fan_vertices(t, l, x, z, start, count, tl);
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1, 1, 1);
    for (int32_t i = 0; i < n; ++i) {
        glTexCoord2fv(fan_texcoords[i]);
        glVertex3fv(fan_positions[i]);
    }
    glEnd();
}

void ter_draw_fan_arrays(terrain* t, int32_t l, int32_t x, int32_t z, int32_t start, int32_t count, int32_t tl)
{
    if (count < 1) return;
    const int32_t n = fan_vertices(t, l, x, z, start, count, tl);
    // The colour array is switched off so that the white set by glColor3f applies. The position
    // and texture pointers must already be set, as ter_draw does.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor3f(1, 1, 1);
    glDrawArrays(GL_TRIANGLE_FAN, 0, n);
}

static void fan(terrain* t, int32_t l, int32_t x, int32_t z, int32_t start, int32_t count, int32_t tl)
{
    // Bound first, since GL does not accept a texture bind between glBegin and glEnd.
    ter_bind_ground_texture(t, l, x, z, tl);
    (no_vertex_arrays ? ter_draw_fan_immediate : ter_draw_fan_arrays)(t, l, x, z, start, count, tl);
}

void ter_draw_node(terrain* t, int32_t l, int32_t x, int32_t z)
{
    const int32_t L = t->level, h = 1 << (L - l);
    const int32_t oct = t->view_octant;
    // The corner of the node's box that lies farthest along the view direction. If even this one
    // is behind the eye, the whole node is, and its children with it.
    const float corner[3] = {static_cast<float>((oct & 1) ? (2 * x + 2) * h : 2 * x * h) * t->cell_size,
                             (oct & 2) ? t->max_height : t->min_height,
                             static_cast<float>((oct & 4) ? (2 * z + 2) * h : 2 * z * h) * t->cell_size};
    const float ahead = (corner[0] - t->eye[0]) * t->view_dir[0] + (corner[1] - t->eye[1]) * t->view_dir[1] +
        (corner[2] - t->eye[2]) * t->view_dir[2];
    if (ahead < 0) return;
    // The deepest level has no children to look up, so it draws the closed fan directly.
    if (l == L) {
        fan(t, l, x, z, 1, 9, ter_node_texture_level(t, l, x, z));
        return;
    }
    const int32_t q = (t->eye_cell[0] >= (2 * x + 1) * h ? 1 : 0) + (t->eye_cell[1] >= (2 * z + 1) * h ? 2 : 0);
    const int32_t* order = child_order[q];
    const int32_t r = child_rotation[q];
    int32_t children[4][2];
    int32_t mask = 0;
    for (int32_t k = 0; k < 4; ++k) {
        children[k][0] = 2 * x + (order[k] & 1);
        children[k][1] = 2 * z + (order[k] >> 1);
        // Bits follow the eye's order. With the eye in quadrant 3 and only child 3 active, the
        // mask is 1 and the fan starts at (4 + 2) & 7 = 6, running seven directions that leave out
        // corner 5, child 3's own.
        if (ter_node_active(t, ter_node_index(l + 1, children[k][0], children[k][1]))) mask |= 1 << k;
    }
    // With all four children active no fan is drawn, so the search is skipped.
    const int32_t tl = mask == 15 ? 6 : ter_node_texture_level(t, l, x, z);
    for (int32_t s = 0; s < mask_step_count[mask]; ++s) {
        const draw_step& step = mask_steps[mask][s];
        if (step.child >= 0)
            ter_draw_node(t, l + 1, children[step.child][0], children[step.child][1]);
        else
            fan(t, l, x, z, mask == 0 ? step.start : (r + step.start) & 7, step.count, tl);
    }
}

void ter_draw(terrain* t)
{
    if (!t->heights || !t->active_nodes || !t->base_tiles) return;
    // Forgets the last bind, because other drawing may have bound its own texture since the
    // previous frame.
    bound_texture = 0;
    bound_level = -1;
    if (!no_vertex_arrays) {
        // The buffers are static, so the pointers hold for the whole walk while each fan changes
        // the contents.
        glVertexPointer(3, GL_FLOAT, 0, fan_positions);
        glTexCoordPointer(2, GL_FLOAT, 0, fan_texcoords);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, fan_colours);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Set before the walk, which uses the eye's cell to choose textures and the order of children.
    t->eye_cell[0] = ter_eye_cell(t->eye[0], t->cell_size);
    t->eye_cell[1] = ter_eye_cell(t->eye[2], t->cell_size);
    t->ground_polygons = 0;
    // A zero component may pick either side, as it adds nothing to the distance ahead.
    t->view_octant = (t->view_dir[0] >= 0 ? 1 : 0) | (t->view_dir[1] >= 0 ? 2 : 0) | (t->view_dir[2] >= 0 ? 4 : 0);
    ter_mark_frame(t);
    ter_draw_node(t, 0, 0, 0);
    if (!no_vertex_arrays) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    // Goes back to 1 at the largest int32_t, which avoids signed overflow.
    t->draw_frame = t->draw_frame >= 2147483647 ? 1 : t->draw_frame + 1;
}
