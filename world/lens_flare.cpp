// Lens flares: each frame a flare's source is found on screen and tested against the frame drawn
// so far (a bright pixel with nothing nearer in the depth buffer), then its elements are drawn
// along the line from the screen centre through the source.
#include "world/lighting.h"
#include "common/globals.h"
#include "common/settings.h"
#include <GL/gl.h>
#include <cmath>

static float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Fade over the last m of the view toward either edge of one axis.
static float edge_fade(float s, float t, float m)
{
    if (s < m - t) return clamp01((s + t) / m);
    if (s > t - m) return clamp01((t - s) / m);
    return 1.0f;
}

static void test_flare(lens_flare* f, const float eye[3], const float o[9], float tx, float ty, int32_t w, int32_t h)
{
    f->visibility = 0.0f;
    float p[3];
    for (int k = 0; k < 3; ++k) p[k] = f->kind == FLARE_POINT ? f->source[k] - eye[k] : f->source[k];
    // Components on the orientation's columns (right, up, backward).
    float q[3];
    for (int c = 0; c < 3; ++c) q[c] = p[0] * o[c] + p[1] * o[3 + c] + p[2] * o[6 + c];
    if (q[0] - tx * q[2] < 0.0f || -q[0] - tx * q[2] < 0.0f || q[1] - ty * q[2] < 0.0f || -q[1] - ty * q[2] < 0.0f)
        return;
    // Exactly at the eye (q2 = 0) passes the frustum test; there is no screen position then.
    if (!(q[2] < 0.0f)) return;
    const float sx = -q[0] / q[2], sy = -q[1] / q[2];
    f->screen[0] = sx;
    f->screen[1] = sy;
    const long px = std::lround(static_cast<float>(w) * clamp01((sx + tx) / (2.0f * tx)));
    const long py = std::lround(static_cast<float>(h) * clamp01((sy + ty) / (2.0f * ty)));
    if (px < 0 || px > w - 1 || py < 0 || py > h - 1) return;

    uint8_t rgb[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(px), static_cast<GLint>(py), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    if (!(rgb[0] > 223 && rgb[1] > 223 && rgb[2] > 223)) return;
    float depth = 1.0f;
    glReadPixels(static_cast<GLint>(px), static_cast<GLint>(py), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    const float d = scene_depth_to_distance(depth);
    const float needed = f->kind == FLARE_POINT ? clamp01((-q[2] - 0.25f) * 0.00020001f) : 0.4f;
    if (needed > d) return;

    const float m = (tx < ty ? tx : ty) / 32.0f;
    const float fx = edge_fade(sx, tx, m), fy = edge_fade(sy, ty, m);
    f->visibility = fx < fy ? fx : fy;
}

void scene_test_lens_flares(const float eye[3], const float orientation[9])
{
    lens_flare* flares = static_cast<lens_flare*>(lens_flares.data);
    for (int32_t i = 0; i < lens_flares.count; ++i)
        test_flare(&flares[i], eye, orientation, view_tan.x, view_tan.y, viewport.width, viewport.height);
}

void scene_draw_lens_flare(const float eye[3], const float orientation[9])
{
    if (lens_flare_option.index == 0 || lens_flares.count <= 0) return;
    scene_test_lens_flares(eye, orientation);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const lens_flare* flares = static_cast<const lens_flare*>(lens_flares.data);
    for (int32_t n = 0; n < lens_flares.count; ++n) {
        const lens_flare& f = flares[n];
        if (f.visibility == 0.0f || f.element_count <= 0) continue;
        const float sx = f.screen[0], sy = f.screen[1];
        for (int32_t i = 0; i < f.element_count && i < FLARE_ELEMENTS; ++i) {
            glBindTexture(GL_TEXTURE_2D, f.textures[i]);
            glColor3f(f.visibility * f.colours[i][0], f.visibility * f.colours[i][1], f.visibility * f.colours[i][2]);
            const float a = f.placements[i][0], b = f.placements[i][1], size = f.sizes[i];
            const float cx = a * sy + b * sx, cy = b * sy - a * sx;
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1);
            glVertex3f(cx - size, cy + size, -1.0f);
            glTexCoord2f(0, 0);
            glVertex3f(cx - size, cy - size, -1.0f);
            glTexCoord2f(1, 0);
            glVertex3f(cx + size, cy - size, -1.0f);
            glTexCoord2f(1, 1);
            glVertex3f(cx + size, cy + size, -1.0f);
            glEnd();
        }
    }
}
