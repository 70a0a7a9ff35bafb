// The physics world of the bikes.
#include "bike/bike_physics.h"
#include "bike/bike_draw.h"

#include <csignal>
#include <cstring>
#include <ode/ode.h>
#include <pthread.h>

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

namespace {

dThreadingImplementationID threading;
dThreadingThreadPoolID pool;
dWorldID threaded_world;

void stop_threads()
{
    if (!threading) return;
    if (threaded_world) {
        dWorldSetStepThreadingImplementation(threaded_world, nullptr, nullptr);
        dWorldSetStepIslandsProcessingMaxThreadCount(threaded_world, dWORLDSTEP_THREADCOUNT_UNLIMITED);
    }
    dThreadingImplementationShutdownProcessing(threading);
    dThreadingFreeThreadPool(pool); // waits for the threads to leave
    dThreadingFreeImplementation(threading);
    threading = nullptr;
    pool = nullptr;
    threaded_world = nullptr;
}

} // namespace

int32_t bike_physics_threads(int32_t threads)
{
    stop_threads();
    if (threads <= 1) return 1;
    if (!world || !std::strstr(dGetConfiguration(), "ODE_EXT_threading")) return 0;
    threading = dThreadingAllocateMultiThreadedImplementation();
    if (!threading) return 0;
    // The pool's threads must start with every signal blocked.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pool = dThreadingAllocateThreadPool(static_cast<unsigned>(threads), 0, dAllocateFlagBasicData, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!pool) {
        dThreadingFreeImplementation(threading);
        threading = nullptr;
        return 0;
    }
    dThreadingThreadPoolServeMultiThreadedImplementation(pool, threading);
    dWorldSetStepIslandsProcessingMaxThreadCount(world, static_cast<unsigned>(threads));
    dWorldSetStepThreadingImplementation(world, dThreadingImplementationGetFunctions(threading), threading);
    threaded_world = world;
    return 1;
}

void bike_physics_close()
{
    bike_draw_release();
    if (threaded_world == world) stop_threads(); // its private pose body lives outside `world`
    if (contact_group) {
        dJointGroupDestroy(contact_group);
        contact_group = nullptr;
    }
    if (world) {
        dWorldDestroy(world);
        world = nullptr;
    }
}
