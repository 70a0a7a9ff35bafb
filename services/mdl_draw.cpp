// Drawing models: level of detail by distance, specular material per mesh, CPU skinning, and
// environment mapping (reflection coordinates computed here when no shader does it).
#include "services/mdl.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <GL/gl.h>
#include <GL/glext.h>

#include "common/globals.h"
#include "services/glx.h"

// Draws models through fixed-function GL calls, at a level of detail chosen from the distance
// between the model's position and camera_position, which must therefore be set first. mdl_draw
// handles the ordinary meshes and mdl_draw_env the environment-mapped ones; both can skin a mesh
// on the CPU before mdl_draw_mesh_counted sends it by display list, immediate mode or client
// arrays. Skinned vertices and reflection coordinates are written into the mesh itself, so
// everything drawn from one cached model shares them and they hold only the latest result.
float camera_position[3] = {0, 0, 0};

static bool shaders_on() { return gl_caps.has_fragment_shader != 0; }
// Tangents travel as the texture coordinates of unit 1, so a second unit is needed as well as
// shaders.
static bool tangents_on() { return shaders_on() && gl_caps.texture_units > 1; }

model* mdl_choose_level(model* m, const float* position)
{
    float dx = position[0] - camera_position[0];
    float dy = position[1] - camera_position[1];
    float dz = position[2] - camera_position[2];
    // Squared distances are compared to spare the root, so the scale is squared too. With scale 1,
    // bias 0 and levels of factor 2, 4 and 8, a distance of 5 gives 25: 4 and 16 pass, 64 stops
    // the loop, and the level of factor 4 is drawn.
    float d2 = (dx * dx + dy * dy + dz * dz) * (lod_scale * lod_scale);
    model* chosen = m;
    for (model* level = m->coarser; level; level = level->coarser) {
        float f = level->detail_factor - lod_bias;
        // The sign is tested first because squaring would lose it: a bias that brings the factor
        // to 0 or below admits the level at any distance. Stopping at the first level too far off
        // relies on the factors rising along the chain.
        if (f > 0 && f * f > d2) break;
        chosen = level;
    }
    return chosen;
}

void mdl_draw_arrays(const model* m)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    // The current half comes first in the array, so a skinned mesh needs no offset here.
    glVertexPointer(3, GL_FLOAT, 0, m->positions);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, m->texcoords);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, m->normals);
    bool tangents = tangents_on();
    if (tangents) {
        gl_procs.glActiveTextureARB(GL_TEXTURE1_ARB);
        gl_procs.glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, m->tangents);
        // Back to unit 0, or later texture calls would go to unit 1.
        gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
        gl_procs.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDrawElements(GL_TRIANGLES, 3 * m->triangle_count, GL_UNSIGNED_INT, m->triangles);
    if (tangents) {
        // The disable acts on the selected client unit. Without this switch unit 1 would keep its
        // array enabled, pointing at this mesh's tangents, during later draws.
        gl_procs.glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_procs.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void mdl_draw_immediate(const model* m)
{
    bool tangents = tangents_on();
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < 3 * m->triangle_count; i++) {
        int32_t v = m->triangles[i];
        if (tangents) gl_procs.glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, m->tangents + 3 * v);
        glNormal3fv(m->normals + 3 * v);
        glTexCoord2fv(m->texcoords + 2 * v);
        // The position goes last, because glVertex emits the vertex with the normal and
        // coordinates set up to then.
        glVertex3fv(m->positions + 3 * v);
    }
    glEnd();
}

void mdl_draw_wire(const model* m)
{
    for (int32_t i = 0; i < m->triangle_count; i++) {
        const int32_t* tri = m->triangles + 3 * i;
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; k++) glVertex3fv(m->positions + 3 * tri[k]);
        glEnd();
    }
}

// R(x) with the nine numbers taken column by column: (r0 x + r3 y + r6 z, r1 x + r4 y + r7 z, ...).
static void rotate(const float* r, const float* x, float* out)
{
    // out must not be the same array as x: out[0] is written before x[0] is read for the other
    // two.
    out[0] = r[0] * x[0] + r[3] * x[1] + r[6] * x[2];
    out[1] = r[1] * x[0] + r[4] * x[1] + r[7] * x[2];
    out[2] = r[2] * x[0] + r[5] * x[1] + r[8] * x[2];
}

static void normalise(float* v)
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of being divided by its length.
    if (len > 0) {
        float inv = 1.0f / len;
        v[0] *= inv, v[1] *= inv, v[2] *= inv;
    }
}

void mdl_skin(model* m, const float* pivots, const float* bone_positions, const float* rotations, int32_t bone_count)
{
    // On a bone count mismatch the current half keeps what it held.
    if (bone_count != m->bone_count || bone_count <= 0) return;
    int32_t b = bone_count;
    // Floats to skip to reach the rest pose: 300 for 100 vertices. Each call starts from the rest
    // half and writes the current one, so poses do not add up from frame to frame.
    size_t rest = size_t(m->vertex_count) * 3;
    for (int32_t i = 0; i < m->vertex_count; i++) {
        const float* p = m->positions + rest + 3 * i;
        const float* n = m->normals + rest + 3 * i;
        const float* t = m->tangents + rest + 3 * i;
        const float* w = m->weights + size_t(i) * b;
        float pos[3] = {0, 0, 0}, nor[3] = {0, 0, 0}, tan[3] = {0, 0, 0};
        for (int32_t j = 0; j < b; j++) {
            // Written as a negation so that a NaN weight is skipped along with zero and negative
            // ones.
            if (!(w[j] > 0)) continue;
            const float* r = rotations + 9 * j;
            const float* pivot = pivots + 3 * j;
            const float* at = bone_positions + 3 * j;
            // The vertex is taken relative to the bone's pivot, turned, then set down at the
            // bone's position. Without rotation, x = 3 with the pivot at 2 and the bone at 10
            // lands at 11.
            float local[3] = {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
            float rp[3], rn[3], rt[3];
            rotate(r, local, rp);
            // Normals and tangents are directions, so they are turned but not moved.
            rotate(r, n, rn);
            rotate(r, t, rt);
            for (int k = 0; k < 3; k++) {
                pos[k] += w[j] * (rp[k] + at[k]);
                nor[k] += w[j] * rn[k];
                tan[k] += w[j] * rt[k];
            }
        }
        // Blending shortens directions: two unit normals at right angles, weighted 0.5 each, sum
        // to a length of about 0.71. Positions are not rescaled, so the weights of a vertex have
        // to add up to 1.
        normalise(nor);
        normalise(tan);
        for (int k = 0; k < 3; k++) {
            m->positions[3 * i + k] = pos[k];
            m->normals[3 * i + k] = nor[k];
            m->tangents[3 * i + k] = tan[k];
        }
    }
}

void mdl_env_texcoords(model* m, const float* eye, const float* position, const float* o)
{
    float d[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
    // The offset from the eye to the model, turned into the model's axes, where the vertices and
    // normals are. It uses the layout of rotate; w below uses the transpose, which undoes a pure
    // rotation.
    float e[3] = {o[0] * d[0] + o[3] * d[1] + o[6] * d[2], o[1] * d[0] + o[4] * d[1] + o[7] * d[2],
                  o[2] * d[0] + o[5] * d[1] + o[8] * d[2]};
    const float inv_two_pi = 0.15915494309189535f;
    for (int32_t i = 0; i < m->vertex_count; i++) {
        const float* p = m->positions + 3 * i;
        const float* n = m->normals + 3 * i;
        float v[3] = {p[0] + e[0], p[1] + e[1], p[2] + e[2]};
        float ndv = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
        // Mirrors the view ray about the normal, which must have unit length; v need not, since w
        // is normalised later. The normal (0, 1, 0) turns (3, -4, 0) into (3, 4, 0).
        float r[3] = {v[0] - 2 * ndv * n[0], v[1] - 2 * ndv * n[1], v[2] - 2 * ndv * n[2]};
        float w[3] = {o[0] * r[0] + o[1] * r[1] + o[2] * r[2], o[3] * r[0] + o[4] * r[1] + o[5] * r[2],
                      o[6] * r[0] + o[7] * r[1] + o[8] * r[2]};
        normalise(w);
        // Rounding can leave the component just past 1, where acos returns NaN.
        float wy = std::clamp(w[1], -1.0f, 1.0f);
        // The angle from straight up becomes a distance from the map's centre: 0 for up, 0.25 for
        // level, 0.5 for down. Without rotation the ray (3, 4, 0) becomes (0.6, 0.8, 0), a radius
        // of about 0.102 and coordinates (0.602, 0.5).
        float radius = std::acos(wy) * inv_two_pi;
        float h = std::sqrt(w[0] * w[0] + w[2] * w[2]);
        float sx = 1, sz = 0; // straight up or down has no horizontal direction: take +x
        if (h > 0) sx = w[0] / h, sz = w[2] / h;
        m->texcoords[2 * i] = sx * radius + 0.5f;
        m->texcoords[2 * i + 1] = sz * radius + 0.5f;
    }
}

void mdl_draw_mesh_counted(const model* m)
{
    render_stats.vertices += m->vertex_count;
    render_stats.triangles += m->triangle_count;
    // A display list replays the vertices it was compiled with, so a mesh whose arrays change
    // between draws must have list 0.
    if (m->list) {
        glCallList(m->list);
    } else if (no_vertex_arrays) {
        mdl_draw_immediate(m);
    } else {
        mdl_draw_arrays(m);
    }
}

void mdl_draw(model* m, const float* eye, const float* position, const float* orientation, const float* pivots,
              const float* bone_positions, const float* rotations, int32_t bone_count)
{
    (void)eye;
    (void)orientation;
    if (!m) return;
    for (model* mesh = mdl_choose_level(m, position); mesh; mesh = mesh->next) {
        if (mesh->shininess == -1.0f) break; // environment meshes come after the ordinary ones
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mesh->colour);
        // An exponent of 0 would make the highlight factor 1 at every angle, so small values are
        // raised.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::max(mesh->shininess, 0.125f));
        if (bone_count > 0) mdl_skin(mesh, pivots, bone_positions, rotations, bone_count);
        mdl_draw_mesh_counted(mesh);
    }
}

void mdl_draw_env(model* m, const float* eye, const float* position, const float* orientation, const float* pivots,
                  const float* bone_positions, const float* rotations, int32_t bone_count)
{
    if (!m) return;
    for (model* mesh = mdl_choose_level(m, position); mesh; mesh = mesh->next) {
        // The ordinary meshes stand in front, so they are passed over rather than ending the loop.
        if (mesh->shininess != -1.0f) continue;
        if (!shaders_on()) mdl_env_texcoords(mesh, eye, position, orientation);
        const float* c = mesh->colour;
        // The specular alpha scales the colour itself, and the alpha sent is 1: 0.8 at alpha 0.5
        // goes out as 0.4.
        glColor4f(c[3] * c[0], c[3] * c[1], c[3] * c[2], 1.0f);
        if (bone_count > 0) mdl_skin(mesh, pivots, bone_positions, rotations, bone_count);
        mdl_draw_mesh_counted(mesh);
    }
}

void mdl_draw_plain(model* m, const float* eye, const float* position, const float* orientation)
{
    // With a bone count of 0 the null arrays are not touched.
    mdl_draw(m, eye, position, orientation, nullptr, nullptr, nullptr, 0);
}

void mdl_draw_env_plain(model* m, const float* eye, const float* position, const float* orientation)
{
    mdl_draw_env(m, eye, position, orientation, nullptr, nullptr, nullptr, 0);
}

// Answers from the first mesh of the base model; the coarser levels are not consulted.
int32_t mdl_has_env(const model* m) { return m ? m->env : 0; }

const char* mdl_name(const model* m) { return m ? m->name : nullptr; }
