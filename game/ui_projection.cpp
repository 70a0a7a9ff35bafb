/*
 * Maps a window size to a viewport and a perspective frustum, and leaves the frustum's half
 * extents in view_tan.
 */
#include "game/ui_projection.h"

#include <GL/gl.h>
#include <cmath>

#include "common/globals.h"
#include "common/settings.h"

void ui_set_projection(float width, float height)
{
    glViewport(0, 0, (GLsizei)width, (GLsizei)height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    float aspect = width * (1.0f / height);
    double t = std::tan(fov_option.value * M_PI / 360.0);
    if (aspect > 4.0f / 3.0f) {
        // Height is 0.75 of width at 4:3, so both branches agree there: 90 degrees gives t = 1 and
        // extents (1, 0.75).
        view_tan.y = (float)(0.75 * t);
        view_tan.x = width * view_tan.y / height;
    } else {
        view_tan.x = (float)t;
        view_tan.y = height * view_tan.x / width;
    }
    glFrustum(-0.25 * view_tan.x, 0.25 * view_tan.x, -0.25 * view_tan.y, 0.25 * view_tan.y, 0.25, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
