// Camera-facing billboards: keyed by depth along the camera's backward axis, culled behind the eye by
// the key, sorted back to front with a stable four-pass radix sort (linear in the count, up to 2000
// roost particles a frame), then regrouped by texture where nothing in between overlaps.
#include <GL/gl.h>
#include <cmath>

#include "common/globals.h"
#include "world/billboard.h"
#include "world/scene.h"
#include "world/track.h"

// Draws camera-facing quads back to front. scene_draw_billboards takes the backward axis from the
// orientation, the sort fills billboard_order with the indices in front of the eye, the grouping
// reorders that list in place, and the drawing walks it to its -1 terminator. Keys grow toward the
// viewer, so ascending order puts the farthest first. The sort must run before the other steps,
// and its result of 0 must stop them, because on an early return it writes no terminator.
uint32_t scene_depth_key(float along)
{
    // Past 2^32 - 256 (the last float below 2^32) a key would wrap; NaN sorts nearest.
    float k = std::floor(along * 1024.0f + 16777216.0f);
    if (!(k > 0.0f)) return 0;
    if (k > 4294967040.0f) k = 4294967040.0f;
    // The offset of 2^24 keeps points on the negative side of the axis above zero: along = -10
    // gives 16777216 - 10240 = 16766976.
    return static_cast<uint32_t>(k);
}

int32_t scene_sort_billboards(const float eye[3], const float d[3])
{
    int32_t* list = static_cast<int32_t*>(billboard_order.data);
    const int32_t count = billboards.count;
    // The array must hold two lists of count entries, the result and the radix scratch. The
    // terminator of a full list lands in the scratch half.
    if (!list || count == 0 || billboard_order.count < 2 * count) return 0;
    int32_t* scratch = list + count;
    const uint32_t eye_key = scene_depth_key(d[0] * eye[0] + d[1] * eye[1] + d[2] * eye[2]);
    const int32_t roost = count < ROOST_POOL_SIZE ? count : ROOST_POOL_SIZE;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        billboard* bb = billboard_at(i);
        if (bb->texture == 0 || bb->colour[3] == 0) continue;
        // Entries in the roost range are keyed nearer by their full width, so they draw after
        // others at the same depth. One 0.5 wide and 0.3 in front of the eye is keyed behind it
        // and dropped.
        const float e = i < roost ? bb->size * bb->aspect : 0.0f;
        bb->depth_key = scene_depth_key(d[0] * bb->position[0] + d[1] * bb->position[1] + d[2] * bb->position[2] + e);
        if (bb->depth_key < eye_key) list[n++] = i;
    }
    int32_t* from = list;
    int32_t* to = scratch;
    for (int pass = 0; pass < 4; ++pass) {
        const int shift = 8 * pass;
        int32_t start[256] = {};
        for (int32_t i = 0; i < n; ++i) start[(billboard_at(from[i])->depth_key >> shift) & 255]++;
        int32_t sum = 0;
        // Turns digit counts into first output slots: counts 3, 0, 2 become 0, 3, 3.
        for (int32_t& s : start) {
            const int32_t c = s;
            s = sum;
            sum += c;
        }
        // Reading front to back keeps entries with equal digits in their earlier order, which
        // preserves the work of the lower-byte passes.
        for (int32_t i = 0; i < n; ++i) to[start[(billboard_at(from[i])->depth_key >> shift) & 255]++] = from[i];
        int32_t* swap = from;
        from = to;
        to = swap;
    }
    list[n] = -1; // after four passes the sorted list is back in the first half
    return n;
}

namespace {

struct extent {
    float x0, z0, x1, z1; // the two ends relative to the eye, in the ground plane
};

extent extent_of(const billboard* b, const float eye[3], float rx, float rz)
{
    const float h = b->size * b->aspect * 0.5f;
    return {b->position[0] - rx * h - eye[0], b->position[2] - rz * h - eye[2], b->position[0] + rx * h - eye[0],
            b->position[2] + rz * h - eye[2]};
}

// The sign tells on which side of the ray from the eye through u the point v lies, whatever their
// distances.
float cross2(float ux, float uz, float vx, float vz) { return ux * vz - uz * vx; }

} // namespace

void scene_group_billboards(const float eye[3], const float d[3], int32_t lookahead)
{
    const float flat = d[0] * d[0] + d[2] * d[2];
    // Looking straight up or down leaves no right direction in the ground plane to measure overlap
    // along.
    if (lookahead <= 1 || flat == 0) return;
    int32_t* list = static_cast<int32_t*>(billboard_order.data);
    if (!list) return;
    const float inv = 1.0f / std::sqrt(flat);
    const float rx = d[2] * inv, rz = -d[0] * inv;
    for (int32_t k = 0; list[k] != -1; ++k) {
        const uint32_t texture = billboard_at(list[k])->texture;
        int32_t j = 1;
        while (j < lookahead && list[k + j] != -1 && billboard_at(list[k + j])->texture != texture) ++j;
        // Only the first match is tried. With a look-ahead of 8 it must lie within the next seven
        // entries, and one already adjacent needs no move.
        if (j >= lookahead || list[k + j] == -1 || j == 1) continue;
        const extent K = extent_of(billboard_at(list[k + j]), eye, rx, rz);
        bool blocked = false;
        for (int32_t i = 1; i < j && !blocked; ++i) {
            const extent E = extent_of(billboard_at(list[k + i]), eye, rx, rz);
            // Both tests negative means the two spans share a viewing direction, so drawing K
            // earlier would change the blending. Height is ignored, so one billboard above another
            // still blocks.
            blocked = cross2(E.x1, E.z1, K.x0, K.z0) < 0 && cross2(K.x1, K.z1, E.x0, E.z0) < 0;
        }
        if (blocked) continue;
        const int32_t moved = list[k + j];
        for (int32_t i = j; i > 1; --i) list[k + i] = list[k + i - 1];
        list[k + 1] = moved;
    }
}

void scene_draw_billboards(const float eye[3], const float orientation[9])
{
    const float d[3] = {orientation[2], orientation[5], orientation[8]};
    if (scene_sort_billboards(eye, d) == 0) return;
    scene_group_billboards(eye, d, billboard_optimize_lookahead);

    float rx = d[2], rz = -d[0];
    const float flat = rx * rx + rz * rz;
    if (flat != 0) {
        const float inv = 1.0f / std::sqrt(flat);
        rx *= inv, rz *= inv;
    }
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    const int32_t* list = static_cast<const int32_t*>(billboard_order.data);
    uint32_t bound = 0;
    bool open = false;
    for (int32_t k = 0; list[k] != -1; ++k) {
        const billboard* b = billboard_at(list[k]);
        // A texture cannot be bound between glBegin and glEnd, so each change closes the running
        // batch. This is what the grouping saves.
        if (!open || b->texture != bound) {
            if (open) glEnd();
            glBindTexture(GL_TEXTURE_2D, b->texture);
            render_stats.texture_changes++;
            bound = b->texture;
            glBegin(GL_QUADS);
            open = true;
        }
        glColor4ub(b->colour[0], b->colour[1], b->colour[2], b->colour[3]);
        const float hw = b->size * b->aspect * 0.5f;
        const float x = b->position[0], y = b->position[1], z = b->position[2];
        glTexCoord2f(0, 1), glVertex3f(x - rx * hw, y, z - rz * hw);
        glTexCoord2f(1, 1), glVertex3f(x + rx * hw, y, z + rz * hw);
        glTexCoord2f(1, 0), glVertex3f(x + rx * hw, y + b->size, z + rz * hw);
        glTexCoord2f(0, 0), glVertex3f(x - rx * hw, y + b->size, z - rz * hw);
        render_stats.billboards++;
    }
    if (open) glEnd();
    glColor4f(1, 1, 1, 1);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}
