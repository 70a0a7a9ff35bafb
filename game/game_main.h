// main_: the game's start-up, main loop and shutdown, and the state the loop keeps. The program's
// main only fills the import table and calls main_run.
#pragma once
#include <cstdint>

#include "common/option.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "game/ui.h"

// The nine riding-control channels each step sums afresh.
enum : int32_t {
    CHANNEL_STEER,
    CHANNEL_THROTTLE,
    CHANNEL_FRONT_BRAKE,
    CHANNEL_REAR_BRAKE,
    CHANNEL_SHIFT,
    CHANNEL_CLUTCH,
    CHANNEL_SIT_DAB,
    CHANNEL_BACK_UP,
    CHANNEL_LEAN,
    CHANNEL_COUNT
};

// One row of the riding-control table: a binding feeding a channel.
struct riding_control {
    control_binding* binding; // null ends the table
    int32_t channel;
    float scale; // +1 or -1
    float value; // 0..1, the binding's current control value
};
enum : int32_t { RIDING_CONTROLS = 12 };
extern const riding_control riding_control_table[RIDING_CONTROLS + 1]; // the constant rows
extern riding_control riding_controls[RIDING_CONTROLS + 1];            // main's copy, values of the run
extern float channel_sums[CHANNEL_COUNT];                              // this step's sums

enum : int32_t {
    VIEW_RIDER = 0,
    VIEW_RIG = 1,
    VIEW_EDITOR = 2,
    VIEW_ORBIT = 3,
    VIEW_FREE = 4,
    VIEW_TITLE = 5,
};
// menu_keys and mouse_position (defined by the start-up and the loop): game/ui.h.

// The loop's state, main's own; a value-initialised record is the state at start-up.
struct main_loop_state {
    int32_t view_mode = VIEW_RIDER; // VIEW_*
    int32_t paused = 0;             // offline pause: no race ticks
    int32_t mouse_down = 0;         // mouse button 1 held
    double sim_time = 0;            // seconds simulated, 1/128 per step
    double target_time = 0;         // seconds the simulation must reach
    double last_frame_time = 0;     // platform time of the previous frame measurement
    double frame_now = 0;           // platform time of this frame's measurement (step instants count back from it)
    int32_t fps_histogram[8] = {};  // raw frame times: bucket k < 2^k/128 s (7: 0.5 s or more)
    double frame_time_min = 1.0;    // after pacing
    double frame_time_max = 0.0;    // after pacing
    int32_t sticky_dab_on = 0;      // the "Sticky Sit/Dab" toggle
    float sticky_dab_previous = 0;  // the sit/dab sum it last saw
    int32_t step_page = -1;         // menu_page at the start of the step
    int32_t last_mouse[2] = {};     // the previous frame's mouse position
    // Test aid, never shown to the player: "[quit_after_frames:N]" in VEXA_OPTIONS ends the run
    // cleanly (quit_flag) once N frames were presented, so that tests need not wait on a wall
    // clock. 0 = off.
    int32_t quit_after_frames = 0;
    int32_t frames_presented = 0; // frames ended successfully this run
};
extern main_loop_state main_loop;

extern int32_t current_video_mode;      // "Video Mode" index the window was opened with
extern int32_t start_grid[RIDER_SLOTS]; // slot codes of the next race the loop starts
extern int32_t fbo_available;           // what the driver offered before the settings switched it off
extern int32_t shaders_available;

// The platform's clock and sleep as the loop uses them; tests put a fake clock here.
struct main_clock_hooks {
    int (*get_time)(int32_t* seconds, int32_t* microseconds);
    void (*sleep)(int32_t seconds, int32_t microseconds);
};
extern main_clock_hooks main_clock;
double main_time_now(); // main_clock's time in seconds

// The whole program: start-up, the loop, shutdown. Returns the exit status.
int32_t main_run(int argc, char** argv);

// Start-up in its fixed order. MAIN_EXIT: return *status at once (nothing to take down);
// MAIN_SHUT_DOWN: take down what was opened, then return *status; MAIN_LOOP: run the loop.
enum : int32_t { MAIN_EXIT, MAIN_SHUT_DOWN, MAIN_LOOP };
int32_t main_startup(int argc, char** argv, int32_t* status);
// Shutdown in its fixed order; safe after a start-up that stopped half-way. No result.
void main_shutdown();

// Rendering parameters from the settings as they stand (ground_detail, lod_scale, ...). No result.
void main_derive_render_params();
// Up to 162 tries of the first frame, 1/16 s apart; 1 with the frame open, 0 when none came.
int32_t main_wait_drawable();

// One pass of the loop; 0 when the loop must end (quit_flag, or a frame that failed to end).
int32_t main_pass();
// Measures and paces this frame; returns its time e in seconds, target_time and clock_seconds advanced.
double main_pace_frame();
// Runs the steps until sim_time reaches target_time. No result.
void main_run_steps();
// One step whose events are those stamped up to instant; take_all takes every queued event.
void main_step(double instant, int32_t take_all);
// Routes one input event. No result.
void main_route_event(int32_t code, int32_t pressed);
// This step's channel sums afresh from the rows' values (axis rows read their axis first). No result.
void main_sum_riding_controls();
// The local rider's controls for one step: the channel sums to the viewed bike. No result.
void main_rider_controls();
// The rider's control arithmetic: the clutch the bike gets from the clutch sum and its current
// clutch (engaging at most 4 units a second), the shift request (-1, 0, +1), and the sit/dab value
// (with "Sticky Sit/Dab" a rise through 0.5 toggles it).
float main_clutch_command(float sum, float current);
int32_t main_shift_request(float sum);
float main_sit_dab_command(float sum);
// The reading of cursor axis 0 (x) or 1 (y); 0 when it is not open.
int32_t main_cursor_read(int32_t axis);
// Laps the leader has completed by its gates passed (0 on a track without laps).
int32_t main_leader_laps(int32_t gates_passed);
// Under --warp: the next race once the leader has finished. No result.
void main_warp_restart();
