// Drawing the statues: an ordinary pass lit and alpha-blended, then an additive pass of their
// environment-mapped meshes. Textures, maps and shader programs change only between statues that
// differ, so the order of the statues file decides how often they do.
#include "world/statue.h"
#include "world/lighting.h"
#include "world/scene.h"
#include "common/globals.h"
#include "common/settings.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/mdl.h"
#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>

void scene_draw_statue(statue* s, const float eye[3], int32_t pass)
{
    const float d[3] = {eye[0] - s->position[0], eye[1] - s->position[1], eye[2] - s->position[2]};
    const float distance2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float detail = static_cast<float>(model_detail_option.value);
    if (detail <= 10.0f) {
        const float reach = 20.0f * detail * detail;
        if (distance2 > reach * reach) return;
    }
    glPushMatrix();
    glTranslatef(s->position[0], s->position[1], s->position[2]);

    if (s->facing_distance != 0.0f) {
        const float f = s->facing_distance - lod_bias;
        if (f * f < distance2 * lod_scale * lod_scale) {
            const float horizontal = std::sqrt(d[0] * d[0] + d[2] * d[2]);
            if (horizontal > 0.0f) { // straight above or below, the last orientation stays
                const float cx = d[0] / horizontal, cz = d[2] / horizontal;
                float* o = s->orientation;
                o[0] = cz, o[1] = 0.0f, o[2] = cx; // x axis (d.z, 0, -d.x), up, z axis (d.x, 0, d.z)
                o[3] = 0.0f, o[4] = 1.0f, o[5] = 0.0f;
                o[6] = -cx, o[7] = 0.0f, o[8] = cz;
            }
        }
    }

    const float* o = s->orientation;
    const GLfloat m[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0, o[2], o[5], o[8], 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (pass == 0)
        mdl_draw_plain(s->model, eye, s->position, s->orientation);
    else
        mdl_draw_env_plain(s->model, eye, s->position, s->orientation);
    glPopMatrix();
}

static void bind_counted(uint32_t texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    render_stats.texture_changes++;
}

// Binds a map on a unit other than 0, texturing there on only for a real map; unit 0 stays active.
static void bind_map(GLenum unit, uint32_t map)
{
    gl_procs.glActiveTextureARB(unit);
    bind_counted(map);
    if (map)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
}

void scene_draw_statues(const float eye[3])
{
    const bool shaders = gl_caps.has_fragment_shader != 0;
    statue* list = static_cast<statue*>(statues.data);

    // Pass 0: ordinary meshes, lit and alpha-blended.
    if (shaders) glx_use_program(GLX_LIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat material[4] = {1.0f, 1.0f, 1.0f, draw_opacity};
    glMaterialfv(GL_FRONT, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    uint32_t texture = 0, normal_map = 0, specular_map = 0;
    for (int32_t i = 0; i < statues.count; ++i) {
        statue* s = &list[i];
        if (!s->model || !s->texture) continue;
        if (s->texture != texture) {
            bind_counted(s->texture);
            texture = s->texture;
        }
        if (shaders) {
            bool changed = false;
            if (s->normal_map != normal_map) {
                bind_map(GL_TEXTURE1_ARB, s->normal_map);
                normal_map = s->normal_map;
                changed = true;
            }
            if (s->specular_map != specular_map) {
                bind_map(GL_TEXTURE2_ARB, s->specular_map);
                specular_map = s->specular_map;
                changed = true;
            }
            if (changed) glx_use_program(specular_map ? GLX_NORM_SPEC_LIT : normal_map ? GLX_NORM_LIT : GLX_LIT);
        }
        scene_draw_statue(s, eye, 0);
    }
    // Empty the map units again. A specular map is cleared even where no normal map is bound, so
    // that no later fixed-function drawing is modulated by it.
    if (shaders) {
        if (specular_map) bind_map(GL_TEXTURE2_ARB, 0);
        if (normal_map) bind_map(GL_TEXTURE1_ARB, 0);
        specular_map = normal_map = 0;
    }

    // Pass 1: environment-mapped meshes, added on top.
    if (shaders) glx_use_program(GLX_ENV);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, sky_env_texture);
    for (int32_t i = 0; i < statues.count; ++i) {
        statue* s = &list[i];
        if (!s->model || !s->texture || !mdl_has_env(s->model)) continue;
        if (shaders && s->normal_map != normal_map) {
            bind_map(GL_TEXTURE1_ARB, s->normal_map);
            normal_map = s->normal_map;
            glx_use_program(normal_map ? GLX_NORM_ENV : GLX_ENV);
        }
        scene_draw_statue(s, eye, 1);
    }
    if (shaders && normal_map) bind_map(GL_TEXTURE1_ARB, 0);
    glDisable(GL_BLEND);
    if (shaders) glx_use_program(GLX_FIXED);
}
