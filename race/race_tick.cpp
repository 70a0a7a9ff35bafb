// The race tick.
#include "race/race_tick.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/engine_sound.h"
#include "bike/bike_frame.h"
#include "bike/bike_step.h"
#include "bike/roost.h"
#include "common/globals.h"
#include "race/race_driver.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "race/demo.h"
#include "race/net_client.h"
#include "race/race_gates.h"
#include "race/race_off_course.h"
#include "race/net_history.h"
#include "race/race_reset.h"
#include "race/results.h"
#include "services/mem.h"
#include "services/vf.h"
#include "world/statue.h"
#include "world/track.h"

// Advances the race by one fixed step. race_tick moves network riders, gathers contacts, runs the
// physics step, then lets each bike drive, step and pass gates before the starting gates fall and
// the clock advances. Demo frames and the time-trial lap come last and read the results of that
// step. Offline every driven bike is simulated here; online only the local rider is, and the
// others follow the network. The static helpers each serve one stage, and race_timing gathers how
// long the stages take.
race_tick_timing race_timing{};

namespace {

// Adds the wall time since the last mark to `sum` and marks now; nothing while timing is off.
struct phase_clock {
    std::chrono::steady_clock::time_point mark;
    void start()
    {
        if (race_timing.on) mark = std::chrono::steady_clock::now();
    }
    // Moving the mark to the same instant that was added lets consecutive calls split the time
    // without gaps or overlap.
    void add(double& sum)
    {
        if (!race_timing.on) return;
        const auto now = std::chrono::steady_clock::now();
        sum += std::chrono::duration<double>(now - mark).count();
        mark = now;
    }
};

} // namespace

static bool online() { return net_client.socket >= 0; }

static float body_speed(const bike* b)
{
    const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    return sqrtf((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// The list holds bike pointers, so each argument points to a pointer. A slower a returns 1 and
// moves back, which sorts the fastest first.
int race_rider_speed_cmp(const void* a, const void* b)
{
    float sa = body_speed(*static_cast<bike* const*>(a));
    float sb = body_speed(*static_cast<bike* const*>(b));
    return sa < sb ? 1 : sa > sb ? -1 : 0;
}

int32_t race_roost_index(int32_t tick, int32_t i, int32_t n)
{
    // Added in 64 bits so that a large tick can't overflow. With n = 3, tick 7 visits 1, 2, 0;
    // tick -1 starts with remainder -1, which becomes 2. n must not be 0, and the caller's loop
    // doesn't run then.
    int64_t k = ((int64_t)tick + i) % n;
    return (int32_t)(k < 0 ? k + n : k);
}

// Works in two stages: a rider who moves too far before the gate drops gets a hold, and while the
// hold lasts the controls are overwritten. Returns 1 only on held ticks.
int32_t race_false_start(bike* b)
{
    // Tested first, so a rider already serving a hold isn't measured again and can't have it
    // extended.
    if (race_restart.false_start_hold > 0) {
        race_restart.false_start_hold--;
        bike_set_front_brake(b, 1.0f);
        bike_set_rear_brake(b, 1.0f);
        bike_set_back_up(b, 0);
        bike_set_clutch(b, 0);
        bike_set_throttle(b, 0);
        bike_set_sit_dab(b, 1.0f);
        return 1;
    }
    if (race_clock.tick <= race_clock.start_tick) {
        const dReal* p = dBodyGetPosition(bike_frame_body(b));
        float d2 = 0;
        for (int32_t i = 0; i < 3; i++) {
            float d = (float)p[i] - race_restart.false_start_position[i];
            d2 += d * d;
        }
        // Compares squares, so the limit is 3 ft from where the reset put the rider, in any
        // direction, height included.
        if (d2 >= 9.0f) {
            // Wide: a start tick from a demo header may lie anywhere in 32 bits.
            const int64_t hold = (int64_t)(15.0f / tick_seconds) + race_clock.start_tick - race_clock.tick;
            // The hold runs to 15 s after the drop, not after the offence. At 128 ticks a second,
            // moving at tick 1500 with a start at 1664 gives 1920 + 164 = 2084 ticks. The clamp
            // keeps the result within 32 bits.
            race_restart.false_start_hold = (int32_t)std::clamp<int64_t>(hold, 0, INT32_MAX);
            con_print("15 second false start penalty");
        }
    }
    return 0;
}

// From the tick after the start, each call takes off 8 / 128 = 1/16, so a standing gate is flat
// after 16 ticks or 1/8 s. A gate that is being hit waits for that tick, and the factor stops at
// 0.
float race_gate_fall(float factor, int32_t tick, int32_t start_tick, int32_t hit_now)
{
    if (tick <= start_tick || hit_now) return factor;
    float f = factor - 8.0f * tick_seconds;
    return f > 0 ? f : 0;
}

// Unlike the helper of the same name in the reset, this one also sets the kind, since
// time_trial_lap relies on emptied slots counting as RIDER_FRAMES.
static void empty_slot(int32_t slot)
{
    engine_voice_release(&engine_voices[slot]);
    bike_destroy(bike_slots[slot]);
    bike_slots[slot] = nullptr;
    rider_kinds[slot] = RIDER_FRAMES;
}

static int32_t laps_of(int32_t slot) { return bike_slots[slot] ? race_laps_completed(bike_slots[slot]) : 0; }

// Ticks of the time-trial lap from the crossing before the lap line to the next lap line; 0 with a gap.
static int32_t trial_lap(const bike* b)
{
    // With first_lap_gates 12 and lap_gates 10 the lap runs from crossing 11 to 21, ten intervals.
    // A negative tick at any crossing between them voids the lap.
    int32_t from = first_lap_gates - 1, to = first_lap_gates + lap_gates - 1;
    for (int32_t c = from; c <= to; c++)
        if (race_gate_tick(b, c) < 0) return 0;
    return race_gate_tick(b, to) - race_gate_tick(b, from);
}

// Compares the lap counts taken at the start of the tick with those now. When the local rider has
// finished a lap, the recording is closed, kept if it is the fastest, and a new run with new
// ghosts begins.
static void time_trial_lap(int32_t laps0, int32_t laps1)
{
    // The ghost in slot 1 can also set best_lap, when it finishes its lap ahead of the rider. A
    // best_lap of 0 means none yet.
    if (bike_slots[1] && laps_of(1) != laps1) {
        int32_t lap = trial_lap(bike_slots[1]);
        if (lap > 0 && (lap < best_lap || best_lap == 0)) best_lap = lap;
    }
    if (!bike_slots[0] || laps_of(0) == laps0) return;
    // Both counts are read before the slots are emptied below; -1 stands for no ghost, so any
    // count of the rider beats it.
    const int32_t g0 = bike_slots[0]->gates_passed;
    const int32_t g1 = bike_slots[1] ? bike_slots[1]->gates_passed : -1;
    vf_close(demo.demo_in);
    demo.demo_in = nullptr;
    // Recording and playback must be closed before the lap is kept and the demo opened again, as
    // they may use the same file.
    demo_record_close();
    demo.demo_rider_count = 0;
    for (int32_t i = 1; i < RIDER_SLOTS; i++) empty_slot(i);
    if (gate_count <= 0) return;
    const std::string folder = std::string("@") + (track_dir ? track_dir : "") + "/";
    bool fast = false;
    // Opened only to learn whether a fastest lap is stored, and closed at once.
    if (vf_stream* f = vf_open((folder + "fastlap.skdemo").c_str(), "rb")) {
        fast = true;
        vf_close(f);
    }
    const int32_t lap = trial_lap(bike_slots[0]);
    if (lap > 0 && (lap < best_lap || best_lap == 0)) best_lap = lap;
    last_lap_time = lap;
    // With a stored lap, the new one replaces it only if it is complete and the rider has passed
    // more gates than the ghost at this moment, for example 22 against 21.
    if (!fast || (g1 < g0 && g0 >= 0 && lap > 0)) demo_keep_fastest_lap(track_dir);
    demo_play_open();
    demo_record_open();
    // This is the crossing where trial_lap begins, so the lap just finished also serves as the
    // run-up to the next one.
    const int32_t k = first_lap_gates - 1 > 0 ? first_lap_gates - 1 : 0;
    // Slot 0 belongs to the local rider, so ghosts go into slots 1 and up and at most RIDER_SLOTS
    // - 1 fit.
    const int32_t ghosts = demo.demo_rider_count < RIDER_SLOTS - 1 ? demo.demo_rider_count : RIDER_SLOTS - 1;
    for (int32_t i = 0; i < ghosts; i++) {
        const demo_rider& d = demo.demo_riders[i];
        const char* model = d.model;
        for (const auto& pair : legacy_bike_names)
            if (model && strcmp(pair[0], model) == 0) model = pair[1];
        bike* ghost = bike_create(model, i + 1, d.number ? d.number : "", d.gear_texture, d.helmet_texture,
                                  d.bike_texture, d.wheels_texture);
        // Bound even if the bike couldn't be made, so the demo's later riders keep their places in
        // the frames.
        demo_bind_slot(i + 1, i);
        if (!ghost) continue;
        bike_slots[i + 1] = ghost;
        engine_voice_setup(&engine_voices[i + 1], ghost, bike_texture_name(ghost));
        bike_disable(ghost);
        // Ghosts and rider restart from the same crossing count, which keeps the comparison of
        // gates_passed fair on the next lap.
        race_rewind_to_gate(ghost, k);
    }
    if (bike_slots[0]) {
        race_rewind_to_gate(bike_slots[0], k);
        autopilot_gate_and_learn(bike_slots[0]);
    }
    results_update();
}

static void starting_gates()
{
    // Gates are left alone from 10 s after the start, even one that hits have kept from falling
    // flat.
    if (race_clock.tick * (double)tick_seconds > race_clock.start_tick * (double)tick_seconds + 10.0) return;
    const float rot_unit = 3.0f * (float)M_PI / 16.0f;
    for (int32_t i = 0; i < start_gates.count; i++) {
        const int32_t index = start_gates.statues[i];
        statue* s = index >= 0 ? track_statue(index) : nullptr;
        float f = start_gates.drop_angles[i];
        if (!s || !(f > 0)) continue;
        f = race_gate_fall(f, race_clock.tick, race_clock.start_tick, track_statue_hit_now(index));
        start_gates.drop_angles[i] = f;
        const float theta = f * rot_unit;
        const float r[9] = {1, 0, 0, 0, cosf(theta), sinf(theta), 0, -sinf(theta), cosf(theta)};
        float g[9];
        // The orientation is built anew from the ground frame and the factor on every tick, so
        // rounding errors don't add up.
        ter_frame_at(g, s->position[0], s->position[2], s->heading);
        for (int32_t row = 0; row < 3; row++)
            for (int32_t c = 0; c < 3; c++)
                s->orientation[row * 3 + c] = g[row * 3] * r[c] + g[row * 3 + 1] * r[3 + c] + g[row * 3 + 2] * r[6 + c];
    }
}

void race_tick()
{
    if (!world || !contact_group) return; // no physics world yet (tools and tests without one)
    phase_clock whole, phase;
    whole.start();
    const bool net = online();
    // 1. Riders driven by the network.
    if (net) {
        for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
            bike* b = bike_slots[slot];
            if (!b || rider_kinds[slot] != RIDER_FRAMES) continue;
            // A start position equal to RIDER_SLOTS lies outside the grid. Riders are then shown
            // from kept frames 127 ticks back, just under a second.
            if (net_client.start_position == RIDER_SLOTS) {
                uint8_t frame[STATE_FRAME_BYTES];
                net_history_frame(slot, frame, race_clock.tick - 127);
                bike_apply_frame(b, frame, 5, 1);
            } else {
                // Otherwise the pose is carried on from the last update, by 64 ticks or half a
                // second at the most, so a silent rider isn't thrown far ahead.
                int32_t d = race_clock.tick - net_slots[slot].last_update_tick;
                if (d > 0) bike_extrapolate(b, d < 64 ? d : 64);
            }
        }
    }
    // The laps before this tick, for the time trial.
    const int32_t laps0 = laps_of(0), laps1 = laps_of(1);
    // 3. Contacts, then the bike-against-bike pass fastest first.
    bike* list[RIDER_SLOTS];
    int32_t listed = 0;
    phase.start();
    if (!net) {
        for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
            bike* b = bike_slots[slot];
            if (!b) continue;
            // Demo riders get their own contact call and stay out of the list, so they never
            // collide with the driven bikes.
            if (rider_kinds[slot] == RIDER_FRAMES) {
                bike_remote_contacts(b);
                continue;
            }
            list[listed++] = b;
            bike_world_contacts(b);
        }
        phase.add(race_timing.contacts);
        // Sorted after the world contacts; with j starting above i each pair is handled once, the
        // faster bike first.
        util_heapsort(list, (size_t)listed, sizeof(bike*), race_rider_speed_cmp);
        // Pairs out of each other's reach are skipped: the pass finds nothing there.
        bike_reach reach[RIDER_SLOTS];
        for (int32_t i = 0; i < listed; i++) reach[i] = bike_pair_reach(list[i]);
        for (int32_t i = 0; i < listed; i++)
            for (int32_t j = i + 1; j < listed; j++)
                if (!bike_reaches_apart(reach[i], reach[j])) bike_pair_collide(list[i], list[j], 0);
        phase.add(race_timing.pairs);
    } else {
        for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
            bike* b = bike_slots[slot];
            if (!b || rider_kinds[slot] != RIDER_FRAMES) continue;
            // A rider counts as heard for under one second: an update 127 ticks old still does,
            // one 128 ticks old doesn't. Riders silent for longer or off course can't be hit.
            bool heard = slot == net_client.slot ||
                (race_clock.tick - net_slots[slot].last_update_tick) * (double)tick_seconds < 1.0;
            if (!heard || race_rider_off_course(b)) continue;
            list[listed++] = b;
            bike_remote_contacts(b);
        }
        bike* own = net_client.slot < RIDER_SLOTS ? bike_slots[net_client.slot] : nullptr;
        if (own) {
            bike_world_contacts(own);
            // Only pairs with the own bike are tested, since the other bikes are moved by the
            // network.
            if (net_client.start_position != RIDER_SLOTS) {
                util_heapsort(list, (size_t)listed, sizeof(bike*), race_rider_speed_cmp);
                for (int32_t i = 0; i < listed; i++) bike_pair_collide(own, list[i], 1);
            }
        }
        phase.add(race_timing.contacts);
    }
    // 4. Roost, starting at a rider that rotates with the tick.
    int32_t occupied[RIDER_SLOTS];
    int32_t n = 0;
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++)
        if (bike_slots[slot]) occupied[n++] = slot;
    // The starting index shifts with the tick, so a different rider emits first each time instead
    // of the lowest slot.
    for (int32_t i = 0; i < n; i++) {
        int32_t slot = occupied[race_roost_index(race_clock.tick, i, n)];
        roost_emit(bike_slots[slot], rider_kinds[slot] == RIDER_FRAMES ? 0 : 1);
    }
    // 5. The world step; the contacts are used up by it.
    if (net)
        for (int32_t slot = 0; slot < RIDER_SLOTS; slot++)
            if (bike_slots[slot] && rider_kinds[slot] == RIDER_FRAMES) bike_save_velocities(bike_slots[slot]);
    // The hook runs before the phase clock starts, so its time counts in the total but not in the
    // step. The saved velocities around the step keep the physics from changing those of network
    // riders.
    if (race_timing.before_step) race_timing.before_step();
    phase.start();
    dWorldStep(world, tick_seconds);
    // Contacts hold for one step only; left in the group, they would act again on the next tick.
    dJointGroupEmpty(contact_group);
    phase.add(race_timing.step);
    if (net)
        for (int32_t slot = 0; slot < RIDER_SLOTS; slot++)
            if (bike_slots[slot] && rider_kinds[slot] == RIDER_FRAMES) bike_restore_velocities(bike_slots[slot]);
    // 6. Per slot: robots drive, the false-start rule, the bike step, gate passing.
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        bike* b = bike_slots[slot];
        if (!b) continue;
        const int32_t kind = rider_kinds[slot];
        phase.start();
        // Driving and the false-start hold come before bike_step, so their controls take effect in
        // this same tick and the hold overrides what the player gave.
        if (kind == RIDER_ROBOT) race_driver.drive(b);
        phase.add(race_timing.driver);
        if (net && kind == RIDER_FRAMES) bike_disable(b);
        if (net && kind == RIDER_LOCAL) race_false_start(b);
        bike_step(b, kind == RIDER_FRAMES ? 0 : 1);
        phase.add(race_timing.bike);
        // Offline every bike's gates are followed, ghosts included; online only the local rider's
        // are.
        if (!net || kind == RIDER_LOCAL) autopilot_gate_and_learn(b);
    }
    // Roost lands, gates fall, the clock ticks.
    roost_update();
    // Runs before the clock advances, so gates and false starts are judged by the same tick.
    starting_gates();
    race_clock.tick += 1;
    // Demo frames and the time-trial lap.
    if (demo.demo_out) demo_record_tick();
    if (demo.demo_in) demo_play_tick();
    // Comes last because it may destroy bikes and reopen demos; by now the tick that finished the
    // lap has been recorded.
    if (time_trial) time_trial_lap(laps0, laps1);
    whole.add(race_timing.total);
}
