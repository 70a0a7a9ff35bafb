#include "game/loading.h"

#include <GL/gl.h>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/font.h"

uint32_t title_texture = 0;

// not built yet: the widget toolkit's ui_fill_rect, ui_begin_overlay and ui_end; the same GL steps
// are done here until it lands.
static void fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0);
    glVertex3f(x0, y1, 0);
    glVertex3f(x1, y1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glDisable(GL_BLEND);
}

// A space in which the window's height is rows units, origin one unit below the top-left corner.
static void begin_overlay(int rows) {
    float s = 2 * view_tan.y / (float)rows;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-view_tan.x, view_tan.y - s, -1);
    glScalef(s, s, s);
}

static void end_overlay() { glPopMatrix(); }

void loading_draw(const char* message) {
    const float tx = view_tan.x, ty = view_tan.y;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);

    glPushMatrix();
    glTranslatef(0, 0, -1);
    fill_rect(0, 0, 0, 1, -tx, ty, tx, -ty);
    glPopMatrix();

    // The title picture: a centred square half the window high.
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, title_texture);
    glColor4f(1, 1, 1, 1);
    float h = 0.5f * ty;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-h, h, -1);
    glTexCoord2f(0, 1);
    glVertex3f(-h, -h, -1);
    glTexCoord2f(1, 1);
    glVertex3f(h, -h, -1);
    glTexCoord2f(1, 0);
    glVertex3f(h, h, -1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);

    if (message && message[0]) {
        vexa_log("%s\n", message);
        begin_overlay(25);
        font_draw_rgba(1, 1, 1, 1, message);
        end_overlay();
    }

    glLoadIdentity();
    glTranslatef(tx, -ty, -1);
    float s = ty / 16;
    glScalef(s, s, s);
    font_draw_right_shadowed(0.75f, 0.75f, 0.75f, 1, 0, version_text);
}
