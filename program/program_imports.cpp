#include "program/program_imports.h"

#include "autopilot/autopilot_hooks.h"
#include "common/imports.h"
#include "race/lines.h"
#include "editor/ed.h"
#include "editor/ed_brush.h"
#include "editor/ed_keys.h"
#include "editor/ed_view.h"
#include "editor/grader.h"
#include "game/ed_hooks.h"
#include "game/loading.h"
#include "game/menu.h"
#include "game/views.h"
#include "game/ui_projection.h"
#include "game/views.h"
#include "world/track.h"

void program_fill_imports()
{
    imports.loading_draw = loading_draw;
    imports.ui_set_projection = ui_set_projection;
    imports.set_free_camera = [](float x, float y, float z) {
        free_camera[0] = x;
        free_camera[1] = y;
        free_camera[2] = z;
    };
    imports.menu_open_page = [] { return menu_page; };

    // The race reaches the robot driver above it through a record of its own.
    autopilot_fill_race_driver();

    // The editor sits above the shell and the track world: both reach it through records of their own.
    track_load_hooks.loaded = ed_init;
    track_load_hooks.unloading = ed_shutdown;
    ed_hooks.key_event = ed_key_event;
    ed_hooks.update = ed_update;
    ed_hooks.draw = ed_draw;
    ed_hooks.release = ed_release;
    ed_hooks.rig_chassis = [] { return grader_chassis_body(grader_active); };
}
