// Stand-ins for the parts of the game that other work builds; see main_pending.h.
#include "game/main_pending.h"

#include <GL/gl.h>
#include <cstring>

#include "common/globals.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/hud.h"
#include "game/loading.h"

// not built yet: the track editor's keys, step and view, and the terrain-grooming rig.
int32_t ed_key_event(int32_t, int32_t) { return 0; }
void ed_update() {}
void ed_draw()
{
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
dBodyID grader_chassis_body() { return nullptr; }
