/*
 * Paints the screen back to front with depth testing off, so call order decides what covers what:
 * black, picture, message, version text.
 */
#include "game/loading.h"

#include <GL/gl.h>

#include "common/globals.h"
#include "platform/vexa.h"
#include "game/ui.h"
#include "services/font.h"

uint32_t title_texture = 0;

void loading_draw(const char* message)
{
    // At depth -1 the view reaches from -tx to tx and -ty to ty.
    const float tx = view_tan.x, ty = view_tan.y;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);

    glPushMatrix();
    glTranslatef(0, 0, -1);
    ui_fill_rect(0, 0, 0, 1, -tx, ty, tx, -ty);
    glPopMatrix();

    // The title picture: a centred square half the window high.
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, title_texture);
    glColor4f(1, 1, 1, 1);
    float h = 0.5f * ty;
    glBegin(GL_QUADS);
    // Texture row 0 goes to the top edge, so the first uploaded row shows uppermost.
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

    // Null and empty both skip this; otherwise each call logs again.
    if (message && message[0]) {
        vexa_log("%s\n", message);
        ui_begin_overlay(25);
        font_draw_rgba(1, 1, 1, 1, message);
        ui_end();
    }

    glLoadIdentity();
    glTranslatef(tx, -ty, -1);
    // The view is 2 * ty high, so 32 text units span it.
    float s = ty / 16;
    glScalef(s, s, s);
    font_draw_right_shadowed(0.75f, 0.75f, 0.75f, 1, 0, version_text);
}
