// Stand-ins for the parts of the game that other work builds; see main_pending.h.
#include "game/main_pending.h"

#include <GL/gl.h>

#include "common/globals.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/loading.h"

// not built yet: the engine sound's streaming.
void engine_sound_stream(bike*, engine_voice*, int32_t, float) {}

// not built yet: demo seeking.
void demo_seek(float) {}
// not built yet: the race-server client; its socket never opens until then.
void net_poll() {}
void net_leave_server() {}

// not built yet: resolving bindings, their axis values and capture come with the controls.
control_binding* capture_binding = nullptr;
float binding_axis_value(const control_binding*) { return 0.0f; }
void capture_key(int32_t) {}
void capture_step() {}

// not built yet: the menu pages. Until they land every page answers a key as the exit screen does
// (it ends the game), so that a player can leave: Escape opens a page, any other key then quits.
int32_t menu_page = -1;
int32_t menu_selection = 0;
int32_t page_changed = 0;
int32_t quit_flag = 0;
void menu_draw() {}
void menu_key(int32_t code)
{
    if (page_changed || menu_page < 0 || code == menu_keys[MENU_KEY_ESC])
        return;
    quit_flag = 1;
}
void menu_hover() {}
// not built yet: the HUD overlays.
void hud_overlays(int32_t) {}

// not built yet: the views and cameras; only the title background is drawn until they land.
void main_draw_view()
{
    if (view_mode == VIEW_TITLE) {
        loading_draw("");
        return;
    }
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
void main_camera_controls() {}
void main_view_cycle() {}
void main_change_viewed_rider(int32_t) {}
// not built yet: screenshots and the video and audio dumps.
void screenshot_save() {}
void main_video_dump() {}
void main_audio_block() {}
// not built yet: the track editor's keys and step.
int32_t ed_key_event(int32_t, int32_t) { return 0; }
void ed_update() {}

// not built yet: the toolkit's overlay space; the same transform is set here. The window's height
// is rows units, the origin one unit below the top-left corner.
void ui_begin_overlay(int32_t rows)
{
    float s = 2 * view_tan.y / (float)rows;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-view_tan.x, view_tan.y - s, -1);
    glScalef(s, s, s);
}
void ui_end() { glPopMatrix(); }
