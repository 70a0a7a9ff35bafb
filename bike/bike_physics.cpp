// The physics world of the bikes.
#include "bike/bike_physics.h"
#include "bike/bike_draw.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <ode/ode.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

#include "common/globals.h"
#include "platform/vexa.h"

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

// ---- the stepping threads ----
// ODE steps each island through a tree of posted calls. Posted from a worker, a call stays on that
// worker's own queue; only calls posted from outside (the stepping thread's island searches) go to
// the shared queue. So each island is stepped whole on one thread, in the order one thread steps it,
// and the bodies come out the same whatever the thread count.

struct call_wait {
    bool done = false; // under pool_lock
};

struct posted_call {
    // Before the start: dependencies still to finish. From the start: 1 for the run itself plus the
    // dependencies added meanwhile; the call is over when it falls to 0.
    std::atomic<int64_t> count{0};
    std::atomic<bool> started{false};
    std::atomic<int> fault{0};
    posted_call* releasee = nullptr;
    call_wait* wait = nullptr;
    int* summary_fault = nullptr;
    dThreadedCallFunction* function = nullptr;
    void* context = nullptr;
    dcallindex_t index = 0;
};

struct worker_queue {
    std::deque<posted_call*> calls; // touched by its own thread only
};

struct mutex_group {
    std::vector<std::mutex> mutexes;
};

std::mutex pool_lock;
std::condition_variable work_ready; // a call reached the shared queue, or the pool stops
std::condition_variable wait_over;  // a call wait was signalled, or a call reached the shared queue
std::deque<posted_call*> shared_calls;
bool stopping = false;
std::vector<std::thread> workers;
int32_t pool_threads = 0; // the stepping thread and the workers
thread_local worker_queue* own_queue = nullptr;
dWorldID threaded_world;
char pool_tag; // the implementation's identity for ODE; the state is module-wide

void queue_call(posted_call* c)
{
    if (own_queue) {
        own_queue->calls.push_back(c);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(pool_lock);
        shared_calls.push_back(c);
    }
    work_ready.notify_one();
    wait_over.notify_all();
}

void finish_call(posted_call* c);

// The count of c fell to 0: it may start, or it is over.
void count_reached_zero(posted_call* c)
{
    if (!c->started.exchange(true)) {
        c->count.store(1);
        queue_call(c);
        return;
    }
    finish_call(c);
}

void change_count(posted_call* c, int64_t change)
{
    if (c->count.fetch_add(change) + change == 0) count_reached_zero(c);
}

void finish_call(posted_call* c)
{
    const int fault = c->fault.load();
    if (c->summary_fault) *c->summary_fault = fault;
    posted_call* up = c->releasee;
    if (up && fault) up->fault.store(1);
    if (c->wait) {
        {
            std::lock_guard<std::mutex> hold(pool_lock);
            c->wait->done = true;
        }
        wait_over.notify_all();
    }
    delete c;
    if (up) change_count(up, -1);
}

void run_call(posted_call* c)
{
    if (c->function(c->context, c->index, reinterpret_cast<dCallReleaseeID>(c)) == 0) c->fault.store(1);
    change_count(c, -1);
}

void run_own_calls(worker_queue& q)
{
    while (!q.calls.empty()) {
        posted_call* c = q.calls.front();
        q.calls.pop_front();
        run_call(c);
    }
}

void worker_main()
{
    dAllocateODEDataForThread(dAllocateMaskAll);
    worker_queue q;
    own_queue = &q;
    for (;;) {
        run_own_calls(q);
        posted_call* c;
        {
            std::unique_lock<std::mutex> hold(pool_lock);
            work_ready.wait(hold, [] { return stopping || !shared_calls.empty(); });
            if (shared_calls.empty()) break;
            c = shared_calls.front();
            shared_calls.pop_front();
        }
        run_call(c);
    }
    own_queue = nullptr;
    dCleanupODEAllDataForThread();
}

dMutexGroupID alloc_mutex_group(dThreadingImplementationID, dmutexindex_t count, const char* const*)
{
    mutex_group* g = new mutex_group;
    g->mutexes = std::vector<std::mutex>(count);
    return reinterpret_cast<dMutexGroupID>(g);
}
void free_mutex_group(dThreadingImplementationID, dMutexGroupID g) { delete reinterpret_cast<mutex_group*>(g); }
void lock_group_mutex(dThreadingImplementationID, dMutexGroupID g, dmutexindex_t i)
{
    reinterpret_cast<mutex_group*>(g)->mutexes[i].lock();
}
void unlock_group_mutex(dThreadingImplementationID, dMutexGroupID g, dmutexindex_t i)
{
    reinterpret_cast<mutex_group*>(g)->mutexes[i].unlock();
}

dCallWaitID alloc_call_wait(dThreadingImplementationID) { return reinterpret_cast<dCallWaitID>(new call_wait); }
void reset_call_wait(dThreadingImplementationID, dCallWaitID w)
{
    std::lock_guard<std::mutex> hold(pool_lock);
    reinterpret_cast<call_wait*>(w)->done = false;
}
void free_call_wait(dThreadingImplementationID, dCallWaitID w) { delete reinterpret_cast<call_wait*>(w); }

void post_call(dThreadingImplementationID, int* summary_fault, dCallReleaseeID* out_releasee,
               ddependencycount_t dependencies, dCallReleaseeID releasee, dCallWaitID wait,
               dThreadedCallFunction* function, void* context, dcallindex_t index, const char*)
{
    posted_call* c = new posted_call;
    c->releasee = reinterpret_cast<posted_call*>(releasee);
    c->wait = reinterpret_cast<call_wait*>(wait);
    c->summary_fault = summary_fault;
    c->function = function;
    c->context = context;
    c->index = index;
    c->count.store(static_cast<int64_t>(dependencies));
    if (out_releasee) *out_releasee = reinterpret_cast<dCallReleaseeID>(c);
    if (dependencies == 0) count_reached_zero(c);
}

void alter_dependencies(dThreadingImplementationID, dCallReleaseeID target, ddependencychange_t change)
{
    change_count(reinterpret_cast<posted_call*>(target), static_cast<int64_t>(change));
}

// The stepping thread runs shared calls itself while it waits: one thread fewer to wake.
void wait_call(dThreadingImplementationID, int* status, dCallWaitID w, const dThreadedWaitTime* timeout, const char*)
{
    call_wait* cw = reinterpret_cast<call_wait*>(w);
    if (timeout) {
        std::unique_lock<std::mutex> hold(pool_lock);
        const bool done = wait_over.wait_for(
            hold, std::chrono::seconds(timeout->wait_sec) + std::chrono::nanoseconds(timeout->wait_nsec),
            [cw] { return cw->done; });
        if (status) *status = done ? 1 : 0;
        return;
    }
    worker_queue q;
    worker_queue* outer = own_queue;
    own_queue = &q;
    for (;;) {
        run_own_calls(q);
        posted_call* c;
        {
            std::unique_lock<std::mutex> hold(pool_lock);
            wait_over.wait(hold, [cw] { return cw->done || !shared_calls.empty(); });
            if (cw->done) break;
            c = shared_calls.front();
            shared_calls.pop_front();
        }
        run_call(c);
    }
    run_own_calls(q);
    own_queue = outer;
    if (status) *status = 1;
}

unsigned thread_count(dThreadingImplementationID) { return static_cast<unsigned>(pool_threads); }
int preallocate_calls(dThreadingImplementationID, ddependencycount_t) { return 1; }

const dThreadingFunctionsInfo pool_functions = {
    sizeof(dThreadingFunctionsInfo),
    alloc_mutex_group,
    free_mutex_group,
    lock_group_mutex,
    unlock_group_mutex,
    alloc_call_wait,
    reset_call_wait,
    free_call_wait,
    post_call,
    alter_dependencies,
    wait_call,
    thread_count,
    preallocate_calls,
};

void stop_threads()
{
    if (threaded_world) {
        dWorldSetStepThreadingImplementation(threaded_world, nullptr, nullptr);
        dWorldSetStepIslandsProcessingMaxThreadCount(threaded_world, dWORLDSTEP_THREADCOUNT_UNLIMITED);
        threaded_world = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(pool_lock);
        stopping = true;
    }
    work_ready.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
    stopping = false;
    pool_threads = 0;
}

} // namespace

int32_t bike_physics_threads(int32_t threads)
{
    stop_threads();
    if (threads <= 1) return 1;
    if (!world) return 0;
    // The workers start with every signal blocked: signals are the main thread's.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        for (int32_t i = 1; i < threads; i++) workers.emplace_back(worker_main);
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        stop_threads();
        return 0;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pool_threads = threads;
    dWorldSetStepIslandsProcessingMaxThreadCount(world, static_cast<unsigned>(threads));
    dWorldSetStepThreadingImplementation(world, &pool_functions,
                                         reinterpret_cast<dThreadingImplementationID>(&pool_tag));
    threaded_world = world;
    return 1;
}

int32_t bike_physics_thread_count()
{
    const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    const int32_t machine = std::clamp(cores, 1, 4);
    const int32_t asked = vexa_option_int("physics-threads", machine);
    return std::clamp(asked, 1, 64);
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
