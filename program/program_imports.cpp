#include "program/program_imports.h"

#include "common/imports.h"
#include "editor/ed.h"
#include "game/loading.h"
#include "game/ui_projection.h"
#include "race/race_off_course.h"

void program_fill_imports()
{
    imports.loading_draw = loading_draw;
    imports.ui_set_projection = ui_set_projection;
    imports.ed_init = ed_init;
    imports.ed_shutdown = ed_shutdown;
    imports.race_rider_off_course = race_rider_off_course;
    // not built yet: the robot riders, their racing lines, the bike set-up application and the free
    // camera keep the table's harmless defaults until they land (robots then sit still on the grid).
}
