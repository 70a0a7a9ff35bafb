#include "program/program_imports.h"

#include "bike/bike_controls.h"
#include "bike/bike_draw.h"
#include "common/imports.h"
#include "editor/ed.h"
#include "game/bike_setup.h"
#include "game/loading.h"
#include "game/ui_projection.h"
#include "game/views.h"
#include "race/net_client.h"
#include "race/race_off_course.h"

static int32_t net_online() { return net_client.socket != -1; }
static int32_t net_own_slot() { return net_client.slot; }
static int32_t net_rider_last_update(int32_t slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? net_riders[slot].last_update_tick : 0;
}

void program_fill_imports()
{
    imports.loading_draw = loading_draw;
    imports.ui_set_projection = ui_set_projection;
    imports.ed_init = ed_init;
    imports.ed_shutdown = ed_shutdown;
    imports.race_rider_off_course = race_rider_off_course;
    imports.bike_draw = bike_draw;
    imports.bike_frame_body = bike_frame_body;
    imports.bike_incident_pending = bike_incident_pending;
    imports.net_online = net_online;
    imports.net_own_slot = net_own_slot;
    imports.net_rider_last_update = net_rider_last_update;
    imports.cfg_apply_bike_setup = cfg_apply_bike_setup;
    imports.set_free_camera = [](float x, float y, float z) {
        free_camera[0] = x;
        free_camera[1] = y;
        free_camera[2] = z;
    };
    // not built yet: the robot driver, personalities, plans and line learning keep the table's
    // harmless defaults until they land (robots then sit still on the grid).
}
