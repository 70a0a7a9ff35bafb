#include "program/program_imports.h"

#include "common/imports.h"
#include "editor/ed.h"
#include "game/bike_setup.h"
#include "game/loading.h"
#include "game/ui_projection.h"
#include "game/views.h"
#include "race/race_off_course.h"

void program_fill_imports()
{
    imports.loading_draw = loading_draw;
    imports.ui_set_projection = ui_set_projection;
    imports.ed_init = ed_init;
    imports.ed_shutdown = ed_shutdown;
    imports.race_rider_off_course = race_rider_off_course;
    imports.cfg_apply_bike_setup = cfg_apply_bike_setup;
    imports.set_free_camera = [](float x, float y, float z) {
        free_camera[0] = x;
        free_camera[1] = y;
        free_camera[2] = z;
    };
    // not built yet: the robot driver, personalities, plans and line learning keep the table's
    // harmless defaults until they land (robots then sit still on the grid).
}
