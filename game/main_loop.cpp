// The main loop: one pass draws a frame, feeds the engine sounds, measures the frame's time and
// runs fixed steps of 1/128 s until the simulation has caught up, each step taking the input events
// stamped up to its own instant.
#include "game/game_main.h"

#include <GL/gl.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "game/binding.h"
#include "game/ed_hooks.h"
#include "game/hud.h"
#include "game/main_pending.h"
#include "game/menu.h"
#include "game/recording.h"
#include "game/screenshot.h"
#include "game/ui_projection.h"
#include "game/views.h"
#include "platform/vexa.h"
#include "race/net_client.h"
#include "services/font.h"
#include "services/mem.h"
#include "world/ter_files.h"
#include "world/track.h"

static constexpr double step_seconds = 1.0 / 128.0;

const riding_control riding_control_table[RIDING_CONTROLS + 1] = {
    {&control_bindings[BINDING_LEFT], CHANNEL_STEER, +1, 0},
    {&control_bindings[BINDING_RIGHT], CHANNEL_STEER, -1, 0},
    {&control_bindings[BINDING_THROTTLE], CHANNEL_THROTTLE, +1, 0},
    {&control_bindings[BINDING_FRONT_BRAKE], CHANNEL_FRONT_BRAKE, +1, 0},
    {&control_bindings[BINDING_REAR_BRAKE], CHANNEL_REAR_BRAKE, +1, 0},
    {&control_bindings[BINDING_UPSHIFT], CHANNEL_SHIFT, +1, 0},
    {&control_bindings[BINDING_DOWNSHIFT], CHANNEL_SHIFT, -1, 0},
    {&control_bindings[BINDING_CLUTCH], CHANNEL_CLUTCH, +1, 0},
    {&control_bindings[BINDING_DAB], CHANNEL_SIT_DAB, +1, 0},
    {&control_bindings[BINDING_BACK_UP], CHANNEL_BACK_UP, +1, 0},
    {&control_bindings[BINDING_LEAN_FORWARD], CHANNEL_LEAN, -1, 0},
    {&control_bindings[BINDING_LEAN_BACKWARD], CHANNEL_LEAN, +1, 0},
    {nullptr, 0, 0, 0},
};
riding_control riding_controls[RIDING_CONTROLS + 1];
float channel_sums[CHANNEL_COUNT];

main_loop_state main_loop;
int32_t mouse_position[2];

main_clock_hooks main_clock = {vexa_get_time, vexa_sleep};

double main_time_now()
{
    int32_t s = 0, us = 0;
    main_clock.get_time(&s, &us);
    return s + us * 1e-6;
}

// Splits a time into the platform's whole seconds and microseconds, cut down to the microsecond.
static void split_seconds(double t, int32_t* s, int32_t* us)
{
    double whole = std::floor(t);
    *s = (int32_t)whole;
    *us = (int32_t)((t - whole) * 1e6);
    if (*us > 999999) *us = 999999;
}

// Sleeps at least t seconds: rounded up to the microsecond, so a short rest still sleeps.
static void sleep_seconds(double t)
{
    if (t <= 0) return;
    int64_t total = (int64_t)std::ceil(t * 1e6 - 1e-3);
    if (total < 1) total = 1;
    main_clock.sleep((int32_t)(total / 1000000), (int32_t)(total % 1000000));
}

static bool online() { return net_client.socket >= 0; }
static bool server_chosen() { return net_client.server_address != nullptr; }

static int32_t viewed_slot() { return viewed_rider >= 0 && viewed_rider < RIDER_SLOTS ? viewed_rider : 0; }
static bike* viewed_bike() { return bike_slots[viewed_slot()]; }
static bool viewed_is_local() { return rider_kinds[viewed_slot()] == RIDER_LOCAL; }

static void view_bookkeeping()
{
    if (track_dir && main_loop.view_mode == VIEW_TITLE) main_loop.view_mode = VIEW_RIDER;
    if (viewed_is_local() && main_loop.view_mode != VIEW_RIDER && main_loop.view_mode != VIEW_EDITOR &&
        main_loop.view_mode != VIEW_ORBIT)
        main_loop.view_mode = VIEW_RIDER;
    if (!viewed_bike()) main_loop.view_mode = VIEW_FREE;
    if (!track_dir) main_loop.view_mode = VIEW_TITLE;
}

// A line of text centred across the 30-row overlay, row rows down from the top.
static void overlay_line(int32_t row, const char* text)
{
    ui_begin_overlay(30);
    glTranslatef(0, (float)-(row - 1), 0);
    font_draw_centered_shadowed(1, 1, 1, 1, 0, 30 * view_tan.x / view_tan.y, text);
    ui_end();
}

// Draws the frame when the platform gives one; 0 when presenting it failed.
static int32_t draw_frame()
{
    vexa_frame* f = vexa_gl_begin_frame(window);
    if (!f) return 1;
    viewport = {f->width, f->height};
    if (current_video_mode == 1) window_size = viewport; // the size the player dragged is the one saved
    ui_set_projection((float)f->width, (float)f->height);
    main_draw_view();
    if (run_options.show_hud) hud_overlays(viewed_rider);
    if (run_options.record_video && !main_loop.paused && main_loop.view_mode != VIEW_TITLE) main_video_dump();
    if (main_loop.paused && run_options.show_paused) overlay_line(2, "Paused");
    if (viewed_is_local() && online() && net_client.start_position == RIDER_SLOTS)
        overlay_line(29, "Warmup mode - collisions disabled");
    menu_draw();
    screenshot_capture(); // before presenting: afterwards the back buffer is undefined
    if (run_options.gl_finish) glFinish();
    if (!vexa_gl_end_frame(window)) return 0;
    main_loop.frames_presented++;
    if (main_loop.frames_presented == 1) vexa_log("First frame shown\n"); // from here on keys reach the menus
    if (main_loop.quit_after_frames > 0 && main_loop.frames_presented == main_loop.quit_after_frames) {
        vexa_log("Quitting after %d frames (quit_after_frames)\n", main_loop.frames_presented);
        quit_flag = 1; // test aid: the loop ends at the top of the next pass
    }
    return 1;
}

static void stream_engine_sounds()
{
    if (!audio_device) return;
    float f = 1.0f;
    if (main_loop.paused || main_loop.view_mode == VIEW_EDITOR)
        f = 0.0f;
    else if (menu_page >= 0)
        f = viewed_is_local() ? 0.0f : 0.25f;
    float gain = (float)volume_option.value * 0.1f * f;
    for (int32_t i = 0; i < RIDER_SLOTS; i++)
        if (bike_slots[i] && engine_voices[i].sound) engine_sound_stream(bike_slots[i], &engine_voices[i], i, gain);
    vexa_audio_update(audio_device);
}

double main_pace_frame()
{
    double now = main_time_now();
    double e = now - main_loop.last_frame_time;
    int32_t bucket = 0;
    while (bucket < 7 && !(e < std::ldexp(1.0, bucket) * step_seconds)) bucket++;
    main_loop.fps_histogram[bucket]++;

    if (!online() && run_options.lock_fps > 0) {
        double frame = 1.0 / (double)run_options.lock_fps;
        if (e < frame) sleep_seconds(frame - e);
        now = main_time_now();
        e = frame;
    } else if (!online() && run_options.warp) {
        e = 100 * step_seconds;
    } else {
        while (e < step_seconds) {
            sleep_seconds(step_seconds - e);
            now = main_time_now();
            e = now - main_loop.last_frame_time;
        }
        e = std::fmin(e, 0.125);
    }
    main_loop.frame_time_min = std::fmin(main_loop.frame_time_min, e);
    main_loop.frame_time_max = std::fmax(main_loop.frame_time_max, e);

    if (online()) {
        // Follow the server's tick: slow down when ahead, catch up when behind.
        double d = (net_client.server_tick - race_clock.tick - 1) * step_seconds;
        if (d < 0)
            e *= 0.5 + 0.5 * std::fmin(std::fmax(1 + d, 0.0), 1.0);
        else if (race_clock.tick < race_clock.start_tick)
            e *= 1 + 3 * std::fmin(d, 1.0);
        else
            e *= 1 + std::fmin(d, 0.125);
    }
    main_loop.last_frame_time = now;
    main_loop.frame_now = now;
    main_loop.target_time += e;
    clock_seconds += e;
    return e;
}

static void mouse_step()
{
    mouse_position[0] = main_cursor_read(0);
    mouse_position[1] = main_cursor_read(1);
    if (menu_page >= 0) {
        if (main_loop.mouse_down) {
            if (mouse_position[0] != main_loop.last_mouse[0] || mouse_position[1] != main_loop.last_mouse[1])
                menu_key(16); // the drag pseudo key
        } else {
            menu_hover();
        }
    }
    main_loop.last_mouse[0] = mouse_position[0];
    main_loop.last_mouse[1] = mouse_position[1];
}

static bool is_key(int32_t binding, int32_t code)
{
    return control_bindings[binding].key_code != 0 && control_bindings[binding].key_code == code;
}

// Game keys: the event reached the game with no page open.
static void game_key(int32_t code, int32_t pressed)
{
    if (pressed && is_key(BINDING_CONSOLE, code) && main_loop.view_mode != VIEW_EDITOR) {
        menu_page = 16;
        menu_selection = 0;
        return;
    }
    if (main_loop.view_mode == VIEW_TITLE) return;
    if (main_loop.view_mode == VIEW_EDITOR && ed_hooks.key_event(code, pressed)) return;
    if (!pressed) return;
    if (is_key(BINDING_PAUSE, code) && !server_chosen()) {
        main_loop.paused = !main_loop.paused;
    } else if (is_key(BINDING_STEP, code) && main_loop.paused) {
        race_tick();
    } else if (code == 9) {
        main_view_cycle();
    } else if (is_key(BINDING_REWIND, code)) {
        demo_seek(-1.0f);
    } else if (is_key(BINDING_SKIP, code)) {
        demo_seek(+1.0f);
    } else if (is_key(BINDING_PREV, code)) {
        main_change_viewed_rider(-1);
    } else if (is_key(BINDING_NEXT, code)) {
        main_change_viewed_rider(+1);
    } else if (is_key(BINDING_SCREENSHOT, code) && main_loop.view_mode != VIEW_EDITOR) {
        screenshot_save();
    }
}

void main_route_event(int32_t code, int32_t pressed)
{
    if (menu_page != main_loop.step_page) {
        main_loop.step_page = menu_page;
        page_changed = 1;
    }
    for (riding_control* row = riding_controls; row->binding; row++)
        if (row->binding->key_code != 0 && row->binding->key_code == code) row->value = pressed ? 1.0f : 0.0f;
    if (menu_keys[MENU_KEY_CURSOR_LEFT] != 0 && code == menu_keys[MENU_KEY_CURSOR_LEFT])
        main_loop.mouse_down = pressed ? 1 : 0;
    if (pressed && capture_binding) {
        capture_key(code);
        return;
    }
    bool to_game = false;
    const bool escape = pressed && menu_keys[MENU_KEY_ESC] != 0 && code == menu_keys[MENU_KEY_ESC];
    if (escape) {
        if (menu_page < 0) {
            menu_page = 0;
            menu_selection = 0;
        } else {
            menu_page = -1;
            menu_selection = 0;
            to_game = true;
        }
    }
    if (!to_game && menu_page >= 0) {
        if (pressed && !escape) // the Escape that opened the main menu is no key for it
            menu_key(code);
        if (!track_dir) main_loop.view_mode = VIEW_TITLE;
        return;
    }
    game_key(code, pressed);
}

float main_clutch_command(float sum, float current)
{
    double target = 1.0 - 8.0 / 7.0 * sum;
    target = target < 0 ? 0 : target > 1 ? 1 : target;
    if (target > current) return current + 4.0f * (float)step_seconds; // the clutch comes back at 4 units a second
    return (float)target;
}

int32_t main_shift_request(float sum) { return sum > 0.5f ? 1 : sum < -0.5f ? -1 : 0; }

float main_sit_dab_command(float sum)
{
    if (!sticky_dab_option.index) return sum;
    if (main_loop.sticky_dab_previous < 0.5f && sum >= 0.5f) main_loop.sticky_dab_on = !main_loop.sticky_dab_on;
    main_loop.sticky_dab_previous = sum;
    return main_loop.sticky_dab_on ? 1.0f : 0.0f;
}

void main_rider_controls()
{
    if (time_trial && channel_sums[CHANNEL_BACK_UP] > 0.5f && time_trial_abort_option.index) race_time_trial_restart();
    bike* b = viewed_bike();
    if (!b || !viewed_is_local()) return;
    float steer = channel_sums[CHANNEL_STEER];
    bike_set_steer(b, reverse_steering_option.index ? -steer : steer);
    bike_set_front_brake(b, channel_sums[CHANNEL_FRONT_BRAKE]);
    bike_set_rear_brake(b, channel_sums[CHANNEL_REAR_BRAKE]);
    bike_set_throttle(b, channel_sums[CHANNEL_THROTTLE]);
    bike_set_sit_dab(b, main_sit_dab_command(channel_sums[CHANNEL_SIT_DAB]));
    bike_set_back_up(b, channel_sums[CHANNEL_BACK_UP]);
    bike_set_lean(b, channel_sums[CHANNEL_LEAN]);
    // Behind the gate the clutch stays out: a throttle held through the countdown revs the engine
    // instead of pushing the bike into the gate, where it stuck; at the drop the clutch comes back.
    float clutch = main_clutch_command(channel_sums[CHANNEL_CLUTCH], bike_clutch(b));
    if (race_clock.tick < race_clock.start_tick) clutch = 0;
    bike_set_clutch(b, clutch);
    bike_shift(b, main_shift_request(channel_sums[CHANNEL_SHIFT]));
}

void main_sum_riding_controls()
{
    for (float& sum : channel_sums) sum = 0;
    for (riding_control* row = riding_controls; row->binding; row++) {
        if (row->binding->axis_handle) row->value = binding_axis_value(row->binding);
        if (row->channel >= 0 && row->channel < CHANNEL_COUNT) channel_sums[row->channel] += row->scale * row->value;
    }
}

void main_step(double instant, int32_t take_all)
{
    for (float& sum : channel_sums) sum = 0;
    main_loop.step_page = menu_page;

    int32_t code = 0, pressed = 0;
    if (take_all) {
        while (vexa_get_event(window, &code, &pressed)) main_route_event(code, pressed);
    } else {
        int32_t s = 0, us = 0;
        split_seconds(instant, &s, &us);
        while (vexa_get_event_until(window, &code, &pressed, s, us)) main_route_event(code, pressed);
    }
    if (capture_binding) capture_step();
    // A button let go in another window is never heard: whatever was held is let go now.
    static int32_t focus_losses = 0;
    if (vexa_focus_losses(window) != focus_losses) {
        focus_losses = vexa_focus_losses(window);
        main_loop.mouse_down = 0;
        ed_hooks.release();
    }
    main_sum_riding_controls();

    if (menu_page >= 0) ed_hooks.release(); // a page took the mouse (and may have left the editor view)
    // Offline the game stands still under the menus while the player's own rider is viewed.
    if (!server_chosen() && menu_page >= 0 && viewed_is_local()) return;
    bool controls = true;
    if (main_loop.view_mode == VIEW_EDITOR) {
        ed_hooks.update();
        if (!server_chosen()) return;
        controls = false;
    }
    if (menu_page >= 0 || main_loop.view_mode == VIEW_TITLE) controls = false;
    if (controls) {
        if (!viewed_is_local())
            main_camera_controls();
        else
            main_rider_controls();
    }
    if (server_chosen()) {
        main_loop.paused = 0; // no pause online
        net_poll();
        if (!track_dir) main_loop.view_mode = VIEW_TITLE;
    }
    if (!main_loop.paused && main_loop.view_mode != VIEW_TITLE && track_dir &&
        (!online() || net_client.server_tick > 0)) {
        race_tick();
        if (run_options.record_audio_path && audio_device) main_audio_block();
    }
}

void main_run_steps()
{
    while (main_loop.sim_time < main_loop.target_time) {
        main_loop.sim_time += step_seconds;
        double instant = main_loop.frame_now - (main_loop.target_time - main_loop.sim_time);
        main_step(instant, instant >= main_loop.frame_now);
    }
}

int32_t main_leader_laps(int32_t gates_passed)
{
    if (gates_passed < first_lap_gates || lap_gates <= 0)
        return 0; // a track without laps counts none, rather than dividing by zero
    return (gates_passed - first_lap_gates) / lap_gates + 1;
}

void main_warp_restart()
{
    if (!run_options.warp || main_loop.view_mode == VIEW_TITLE || standings_count < 1) return;
    const result_row& leader = standings[0];
    const bike* b = leader.slot >= 0 && leader.slot < RIDER_SLOTS ? bike_slots[leader.slot] : nullptr;
    bool finished = b && b->finished;
    // A race of neither laps nor minutes has last_lap 0, which every leader has reached: it restarts
    // only once its leader has finished, never every frame.
    bool laps_done = race_clock.last_lap >= 1 && main_leader_laps(leader.gates_passed) >= race_clock.last_lap;
    if (!laps_done && !finished) return;
    int32_t rotated[RIDER_SLOTS];
    for (int32_t i = 0; i < RIDER_SLOTS; i++) rotated[(i + 1) % RIDER_SLOTS] = start_grid[i];
    for (int32_t i = 0; i < RIDER_SLOTS; i++) start_grid[i] = rotated[i];
    int32_t duration = (int32_t)(60.0 * minutes_option.value / step_seconds);
    race_reset(start_grid, 0, record_demo_option.index, duration, (int32_t)laps_option.value, robot_skill_option.index);
}

int32_t main_pass()
{
    if (!quit_flag && (vexa_quit_signal() || vexa_window_lost())) {
        if (vexa_quit_signal()) vexa_log("Signal %d: ending the run\n", vexa_quit_signal());
        quit_flag = 1;
    }
    if (quit_flag) return 0;
    view_bookkeeping();
    if (!draw_frame()) return 0;
    stream_engine_sounds();
    main_pace_frame();
    mouse_step();
    page_changed = 0;
    main_run_steps();

    main_warp_restart();
    if (main_loop.view_mode == VIEW_TITLE) return 1;
    ter_update_step(current_terrain);
    if (clock_seconds > con_ring.overlay_until && con_ring.recent_count > 0) {
        con_ring.recent_count--;
        con_ring.overlay_until = clock_seconds + 5;
    }
    return 1;
}
