// The physics world of the bikes.
#include "bike/bike_physics.h"
#include "bike/bike_draw.h"

#include <ode/ode.h>

#include "common/globals.h"

void bike_physics_open()
{
    static bool initialised = false;
    if (!initialised) {
        dInitODE2(0);
        initialised = true;
    }
    if (world == nullptr) {
        world = dWorldCreate();
        dWorldSetGravity(world, 0, -32, 0);
        dWorldSetAutoDisableFlag(world, 0); // every body takes part in every step
    }
    if (contact_group == nullptr) contact_group = dJointGroupCreate(0);
}

void bike_physics_close()
{
    bike_draw_release(); // its private pose body lives outside `world`
    if (contact_group) {
        dJointGroupDestroy(contact_group);
        contact_group = nullptr;
    }
    if (world) {
        dWorldDestroy(world);
        world = nullptr;
    }
}
