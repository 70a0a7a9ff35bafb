// Platform demo: finds the game data, opens the game's window and presents frames showing the title
// picture and text in the generated font over a slowly changing colour, logging what it does.
// Escape or the window's close box ends it; F toggles fullscreen.
//   skarvel_demo [--frames N] [--width W] [--height H]
#include "platform/vexa.h"
#include "services/font.h"
#include "services/glx.h"
#include "services/tex.h"
#include "services/vfs.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static const int32_t key_escape = VEXA_KEY_BASE + 0x01;
static const int32_t key_f = VEXA_KEY_BASE + 0x21;

// Refuses trailing characters, empty text, negatives and values above INT32_MAX: "12x" fails
// because parsing stops at the x, and "" because nothing was parsed. *out is left alone on
// failure.
static bool read_count(const char* text, int32_t* out)
{
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > INT32_MAX)
        return false;
    *out = (int32_t)v;
    return true;
}

// Text in pixels: the font draws glyphs one unit high from the current origin.
static void draw_text(float x, float y, float size, const char* text)
{
    // Translation comes before scaling so that x and y stay in pixels while size stretches only
    // the glyphs; 24 gives letters 24 pixels high.
    glPushMatrix();
    glTranslatef(x, y, 0);
    glScalef(size, size, 1);
    font_draw_shadowed_white(text);
    glPopMatrix();
}

int main(int argc, char** argv)
{
    int32_t frames = 0, width = 800, height = 600;
    for (int i = 1; i < argc; ++i) {
        int32_t* target = !strcmp(argv[i], "--frames") ? &frames
                          : !strcmp(argv[i], "--width") ? &width
                          : !strcmp(argv[i], "--height") ? &height
                                                          : nullptr;
        // The test for a following word comes before ++i, so an option at the end of the line
        // gives the usage text instead of a null value being parsed.
        if (!target || i + 1 >= argc || !read_count(argv[++i], target)) {
            fprintf(stderr, "usage: %s [--frames N] [--width W] [--height H]\n", argv[0]);
            return 1;
        }
    }
    if (!vfs_locate_data()) {
        vexa_message_box("Problem starting Skarvel", "Can't find game data\n");
        return 0;
    }
    vexa_window* window = vexa_gl_open("Skarvel", width, height, 32, 0, 16, 0, 0);
    if (!window) {
        vexa_message_box("Problem starting Skarvel", "Can't open the window: %s", vexa_get_error());
        return 1;
    }
    glx_init_extensions();
    font_init();
    uint32_t title = tex_get("!@title.ppm");
    vexa_log("Demo running: %s\n", (const char*)glGetString(GL_VERSION));
    printf("Skarvel platform demo: Escape or the close box quits, F toggles fullscreen\n");

    int32_t start_s = 0, start_us = 0;
    vexa_get_time(&start_s, &start_us);
    int32_t drawn = 0, last_report = 0;
    bool fullscreen = false, running = true;
    while (running && (frames == 0 || drawn < frames)) {
        int32_t code = 0, down = 0;
        while (vexa_get_event(window, &code, &down)) {
            // Ending only clears the flag: the remaining events are still drained and this pass
            // can still draw its frame before the loop stops.
            if (code == VEXA_CLOSE_REQUEST || (code == key_escape && down)) {
                vexa_log("Demo: %s\n", code == VEXA_CLOSE_REQUEST ? "close request" : "escape");
                running = false;
            } else if (code == key_f && down) {
                fullscreen = !fullscreen;
                vexa_window_set_mode(window, fullscreen ? 0 : width, fullscreen ? 0 : height,
                                     fullscreen ? VEXA_FULLSCREEN : 0);
            }
        }
        int32_t s = 0, us = 0;
        vexa_get_time(&s, &us);
        // The microsecond difference may be negative and the sum still comes out right: from 10 s
        // 900000 us to 12 s 100000 us is 2 - 0.8 = 1.2 s.
        double t = (s - start_s) + (us - start_us) * 1e-6;
        // Without a frame nothing is drawn or counted, but the loop goes on handling events and
        // sleeping, so --frames counts drawn frames only.
        if (vexa_frame* f = vexa_gl_begin_frame(window)) {
            glViewport(0, 0, f->width, f->height);
            glClearColor((float)(0.5 + 0.5 * sin(t)), (float)(0.5 + 0.5 * sin(t * 0.7 + 2.0)),
                         (float)(0.5 + 0.5 * sin(t * 1.3 + 4.0)), 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            // Set anew each frame from the frame's own size, because toggling fullscreen can
            // change it. One unit is one pixel, with the origin at the bottom left.
            glOrtho(0, f->width, 0, f->height, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            // A centred square of 70% of the height: an 800 x 600 frame gives side 420, x0 190 and
            // y0 90.
            float side = f->height * 0.7f, x0 = (f->width - side) / 2, y0 = (f->height - side) / 2;
            if (title) {
                glDisable(GL_BLEND);
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, title);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                glBegin(GL_QUADS);
                // The picture's first row belongs at the top, so the bottom corners get the
                // coordinate 1.
                glTexCoord2f(0, 1); glVertex2f(x0, y0);
                glTexCoord2f(1, 1); glVertex2f(x0 + side, y0);
                glTexCoord2f(1, 0); glVertex2f(x0 + side, y0 + side);
                glTexCoord2f(0, 0); glVertex2f(x0, y0 + side);
                glEnd();
            }
            char line[128];
            snprintf(line, sizeof line, "Frame %d   %.1f s", drawn, t);
            draw_text(12, f->height - 36.0f, 24, "Skarvel - platform demo");
            draw_text(12, f->height - 62.0f, 18, "The race itself is on its way. Escape quits, F toggles fullscreen.");
            draw_text(12, 12, 18, line);
            vexa_gl_end_frame(window);
            ++drawn;
        }
        // Whole seconds are compared with the last report rather than tested for multiples of 5,
        // so a slow pass delays a report but can't skip it: one made at 7 s puts the next at 12 s.
        if (s - start_s >= last_report + 5) {
            last_report = s - start_s;
            vexa_log("Demo: %d frames in %d s\n", drawn, last_report);
        }
        vexa_sleep(0, 10000);
    }
    vexa_log("Demo: %d frames drawn\n", drawn);
    vexa_gl_close(window);
    return 0;
}
