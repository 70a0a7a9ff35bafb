// Reading ".zm" model files: the plain form, "ZM1" (several meshes) and "ZM2" (meshes weighted to bones).
#include "services/mdl.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <GL/gl.h>

#include "services/glx.h"
#include "services/mem.h"
#include "services/vf.h"

// Parses model text from a stream into meshes that each occupy one heap block, linked through next
// when the text holds several. mdl_read_zm picks the form from the header; both mesh readers then
// check the counts, allocate, fill the vertices and end in finish_mesh. That last step keeps a
// fixed order: indices are validated before the tangent code uses them to address vertices, and
// tangents exist before the arrays are compiled into a display list.
static size_t round_up(size_t n) { return (n + 15) & ~size_t(15); }

// One block for the record, its arrays and its name, so a mesh is freed with one free().
// Counts are checked by the caller; the sizes below cannot overflow for counts within the limits.
static model* mesh_alloc(const char* name, int32_t vertices, int32_t triangles, int32_t bones)
{
    size_t v = size_t(vertices), t = size_t(triangles), b = size_t(bones);
    // A boned mesh holds positions, normals and tangents twice; the second copy starts 3 * V
    // floats after the first.
    size_t halves = bones > 0 ? 2 : 1;
    // Rounding keeps each array on a multiple of 16 bytes from the block's start: 5 vertices with
    // bones need 2 * 5 * 3 * 4 = 120 bytes and get 128.
    size_t vec_bytes = round_up(halves * v * 3 * sizeof(float));
    size_t uv_bytes = round_up(v * 2 * sizeof(float));
    size_t weight_bytes = round_up(v * b * sizeof(float));
    size_t tri_bytes = round_up(t * 3 * sizeof(int32_t));
    size_t name_bytes = strlen(name) + 1;
    size_t head = round_up(sizeof(model));
    size_t total = head + 3 * vec_bytes + uv_bytes + weight_bytes + tri_bytes + name_bytes;

    char* block = static_cast<char*>(mem_alloc(total));
    // The zero fill also leaves next null, which ends the chain until mdl_read_zm links another
    // mesh, and env 0 for the plain form.
    memset(block, 0, total);
    model* m = reinterpret_cast<model*>(block);
    char* p = block + head;
    m->positions = reinterpret_cast<float*>(p);
    p += vec_bytes;
    m->normals = reinterpret_cast<float*>(p);
    p += vec_bytes;
    m->tangents = reinterpret_cast<float*>(p);
    p += vec_bytes;
    m->texcoords = reinterpret_cast<float*>(p);
    p += uv_bytes;
    // Without bones weight_bytes is 0, so p does not move and the triangles follow the texture
    // coordinates directly.
    m->weights = bones > 0 ? reinterpret_cast<float*>(p) : nullptr;
    p += weight_bytes;
    m->triangles = reinterpret_cast<int32_t*>(p);
    p += tri_bytes;
    m->name = p;
    memcpy(m->name, name, name_bytes);
    m->vertex_count = vertices;
    m->triangle_count = triangles;
    m->bone_count = bones;
    return m;
}

static bool counts_ok(int32_t vertices, int32_t triangles)
{
    // Zero is accepted. Negative counts must be stopped here, because mesh_alloc's conversion to
    // size_t would turn them into huge sizes.
    return vertices >= 0 && vertices <= MDL_MAX_VERTICES && triangles >= 0 && triangles <= MDL_MAX_TRIANGLES;
}

// T triangles of three indices; an index outside 0..V-1 makes the mesh unreadable.
static bool read_triangles(vf_stream* s, model* m)
{
    int32_t v = m->vertex_count;
    for (int32_t i = 0; i < m->triangle_count; i++) {
        int32_t* tri = m->triangles + 3 * i;
        // Fewer than three conversions covers both the end of the text and a word that is not a
        // number.
        if (vf_scanf(s, "%d %d %d", &tri[0], &tri[1], &tri[2]) != 3) return false;
        for (int k = 0; k < 3; k++)
            if (tri[k] < 0 || tri[k] >= v) return false;
    }
    return true;
}

// Rigid meshes, and environment meshes drawn by the shaders, never change: compile them once.
static void compile_list(model* m)
{
    m->list = 0;
    if (m->bone_count > 0) return;
    // This test is wider than env, which is set only at exactly -1: a mesh with shininess -2 is
    // also left without a list when there are no fragment shaders.
    if (m->shininess < 0 && !gl_caps.has_fragment_shader) return;
    GLuint list = glGenLists(1);
    // Running out of lists is not an error: the mesh is still returned, with list 0.
    if (list == 0) return;
    // GL_COMPILE records without executing, so loading draws nothing, but a GL context must be
    // current.
    glNewList(list, GL_COMPILE);
    mdl_draw_arrays(m);
    glEndList();
    m->list = list;
}

// The triangles that close both forms, then tangents and the display list; null (m freed) on a bad triangle.
static model* finish_mesh(vf_stream* s, model* m)
{
    if (!read_triangles(s, m)) {
        // No display list exists yet, so freeing the block releases everything the mesh owns.
        free(m);
        return nullptr;
    }
    mdl_compute_tangents(m);
    compile_list(m);
    return m;
}

// Reads seven header numbers, then for each vertex eight numbers and bone_count weights, then the
// triangles. Null stands for the end of the text as well as for bad data, and mdl_read_zm's loop
// relies on that to stop.
model* mdl_read_mesh(vf_stream* s, const char* name, int32_t bone_count)
{
    float shininess, alpha, red, green, blue;
    int32_t vertices, triangles;
    if (vf_scanf(s, "%f %f %f %f %f %d %d", &shininess, &alpha, &red, &green, &blue, &vertices, &triangles) != 7)
        return nullptr;
    // The product is taken in 64 bits because two counts that are each within limits could still
    // overflow 32 bits.
    if (!counts_ok(vertices, triangles) || bone_count < 0 || bone_count > MDL_MAX_BONES ||
        int64_t(vertices) * bone_count > MDL_MAX_WEIGHTS)
        return nullptr;

    model* m = mesh_alloc(name, vertices, triangles, bone_count);
    m->shininess = shininess;
    m->colour[0] = red;
    m->colour[1] = green;
    m->colour[2] = blue;
    // The alpha from the text counts only when shininess is negative: shininess 20 with alpha 0.3
    // gives an opaque 1.0.
    m->colour[3] = shininess >= 0 ? 1.0f : alpha;
    m->env = shininess == -1.0f ? 1 : 0;

    int32_t b = bone_count;
    size_t rest = size_t(vertices) * 3;
    for (int32_t i = 0; i < vertices; i++) {
        float* p = m->positions + 3 * i;
        float* n = m->normals + 3 * i;
        float* uv = m->texcoords + 2 * i;
        if (vf_scanf(s, "%f %f %f %f %f %f", &p[0], &p[1], &p[2], &n[0], &n[1], &n[2]) != 6 ||
            vf_scanf(s, "%f %f", &uv[0], &uv[1]) != 2) {
            free(m);
            return nullptr;
        }
        // Flips the vertical texture coordinate, so 0.25 in the text is stored as 0.75. Tangents
        // are computed later from the flipped values.
        uv[1] = 1.0f - uv[1];
        if (b > 0) {
            // Both copies start out equal; the tangents get their second copy at the end of
            // mdl_compute_tangents.
            memcpy(m->positions + rest + 3 * i, p, 3 * sizeof(float));
            memcpy(m->normals + rest + 3 * i, n, 3 * sizeof(float));
            // Weights are stored vertex by vertex: with 3 bones, those of vertex 2 start at index
            // 6.
            float* w = m->weights + size_t(i) * b;
            float sum = 0;
            for (int32_t j = 0; j < b; j++) {
                if (vf_scanf(s, "%f", &w[j]) != 1) {
                    free(m);
                    return nullptr;
                }
                sum += w[j];
            }
            // All-zero weights cannot be scaled to a sum of 1, so the bones share equally: 0.25
            // each for four. Otherwise 2, 1, 1 becomes 0.5, 0.25, 0.25.
            if (sum == 0) {
                for (int32_t j = 0; j < b; j++) w[j] = 1.0f / float(b);
            } else {
                float scale = 1.0f / sum;
                for (int32_t j = 0; j < b; j++) w[j] *= scale;
            }
        }
    }
    return finish_mesh(s, m);
}

// The plain form: "V T", V vertices of eight numbers, T triangles; white, shininess 32, no bones.
static model* read_plain(vf_stream* s, const char* name)
{
    int32_t vertices, triangles;
    if (vf_scanf(s, "%d %d", &vertices, &triangles) != 2) return nullptr;
    if (!counts_ok(vertices, triangles)) return nullptr;
    model* m = mesh_alloc(name, vertices, triangles, 0);
    // Being non-negative, this makes compile_list try for a list whatever the shader support.
    m->shininess = 32;
    for (int k = 0; k < 4; k++) m->colour[k] = 1;
    for (int32_t i = 0; i < vertices; i++) {
        float* p = m->positions + 3 * i;
        float* n = m->normals + 3 * i;
        float* uv = m->texcoords + 2 * i;
        float* fields[8] = {&p[0], &p[1], &p[2], &n[0], &n[1], &n[2], &uv[0], &uv[1]};
        for (float* f : fields) {
            if (vf_scanf(s, "%f", f) != 1) {
                free(m);
                return nullptr;
            }
        }
        uv[1] = 1.0f - uv[1];
    }
    return finish_mesh(s, m);
}

model* mdl_read_zm(const char* name)
{
    vf_stream* s = vf_open(name, "rb");
    if (!s) return nullptr;
    model* first = nullptr;
    int32_t version = 0;
    // Falling back to read_plain depends on the failed match leaving the plain form's first number
    // unread.
    if (vf_scanf(s, "ZM%d", &version) == 1) {
        int32_t bones = 0;
        bool ok = true;
        if (version == 2) {
            char word[1024];
            // The word after the bone count is read only to step over it; 1023 characters leave
            // room for the terminator. A count of 0 is accepted and gives rigid meshes.
            ok = vf_scanf(s, "%d %1023s", &bones, word) == 2 && bones >= 0 && bones <= MDL_MAX_BONES;
        } else if (version != 1) {
            ok = false;
        }
        if (ok) first = mdl_read_mesh(s, name, bones);
        if (first) {
            model* last = first;
            // A broken later mesh ends the chain without discarding the meshes before it; only a
            // failure in the first one makes the whole read return null.
            while (model* m = mdl_read_mesh(s, name, bones)) {
                last->next = m;
                last = m;
                // The head's flag answers for the whole chain, so one environment mesh anywhere
                // sets it.
                if (m->env) first->env = 1;
            }
        }
    } else {
        first = read_plain(s, name);
    }
    vf_close(s);
    return first;
}

static float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Adds each triangle's tangent to its three corners, then scales each sum to length 1. Triangle
// tangents are not normalised first, so those with more surface per texture unit weigh more. Only
// the first copy of the positions is read.
void mdl_compute_tangents(model* m)
{
    const float tiny = 9.5367431640625e-07f; // 2^-20
    int32_t vertices = m->vertex_count;
    float* tan = m->tangents;
    memset(tan, 0, size_t(vertices) * 3 * sizeof(float));
    const float* pos = m->positions;
    const float* uv = m->texcoords;
    for (int32_t i = 0; i < m->triangle_count; i++) {
        const int32_t* tri = m->triangles + 3 * i;
        const float* p0 = pos + 3 * tri[0];
        const float* p1 = pos + 3 * tri[1];
        const float* p2 = pos + 3 * tri[2];
        float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float du1 = uv[2 * tri[1]] - uv[2 * tri[0]], dv1 = uv[2 * tri[1] + 1] - uv[2 * tri[0] + 1];
        float du2 = uv[2 * tri[2]] - uv[2 * tri[0]], dv2 = uv[2 * tri[2] + 1] - uv[2 * tri[0] + 1];
        // Twice the signed area of the triangle in texture space; near zero when its texture
        // coordinates coincide or lie on a line, and then there is no direction to solve for.
        float det = du1 * dv2 - du2 * dv1;
        float t[3];
        if (std::fabs(det) < tiny) {
            // The fallback follows the longer edge at length 2^-20, so a proper tangent from a
            // neighbouring triangle outweighs it. Each branch divides only by a length known to be
            // above 0; with both edges zero the x axis is used.
            float l1 = length3(e1), l2 = length3(e2);
            if (l1 > l2) {
                for (int k = 0; k < 3; k++) t[k] = tiny * (e1[k] / l1);
            } else if (l2 > 0) {
                for (int k = 0; k < 3; k++) t[k] = tiny * (e2[k] / l2);
            } else {
                t[0] = tiny, t[1] = 0, t[2] = 0;
            }
        } else {
            float bt[3];
            for (int k = 0; k < 3; k++) {
                // Solves e1 = du1 * t + dv1 * bt and e2 = du2 * t + dv2 * bt. With e1 = (2,0,0),
                // e2 = (0,2,0) and texture steps (1,0) and (0,1), det is 1 and t is (2,0,0).
                t[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
                bt[k] = (e2[k] * du1 - e1[k] * du2) / det;
            }
            float txb[3] = {t[1] * bt[2] - t[2] * bt[1], t[2] * bt[0] - t[0] * bt[2], t[0] * bt[1] - t[1] * bt[0]};
            float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
            // Mirrored texture coordinates make t x bt point against the face normal. With e1 =
            // (1,0,0), e2 = (0,1,0) and steps (-1,0) and (0,1), t comes out as (-1,0,0) and is
            // turned to (1,0,0).
            if (txb[0] * face[0] + txb[1] * face[1] + txb[2] * face[2] <= 0)
                for (int k = 0; k < 3; k++) t[k] = -t[k];
        }
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++) tan[3 * tri[c] + k] += t[k];
    }
    for (int32_t i = 0; i < vertices; i++) {
        float* t = tan + 3 * i;
        float len = length3(t);
        if (len > 0) { // a vertex no triangle uses keeps a zero tangent rather than NaN
            float inv = 1.0f / len;
            for (int k = 0; k < 3; k++) t[k] *= inv;
        }
    }
    // Copied only after normalising, so both copies hold the finished tangents.
    if (m->bone_count > 0) memcpy(tan + size_t(vertices) * 3, tan, size_t(vertices) * 3 * sizeof(float));
}
