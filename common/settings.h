// Every user setting: the option records (each at the same time the menu widget showing it) with
// their menu labels, ranges and defaults, the plain integer settings, the server history, the 40
// gate choices, the 20 control bindings and the skin lists the skin choices index. "@config" keys
// are given where they differ from the record's name. Statically initialised, game thread only.
#pragma once
#include <cstdint>

#include "common/globals.h"
#include "common/option.h"
#include "platform/vexa.h"

extern const char* const no_yes_texts[2]; // "No", "Yes"

// ---- race set-up ----
extern choice_option record_demo_option; // "Record Demo", key record
extern choice_option robot_skill_option; // "Robot Skill", key skill: Novice, Amateur, Expert
extern number_option minutes_option;     // "Minutes", 0 = no time limit
extern number_option laps_option;        // "Laps"
enum : int32_t { GATE_COUNT = 40, GATE_CODES = 5 };
extern const char* const gate_texts[GATE_CODES]; // "Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"
extern choice_option gate_choices[GATE_COUNT];   // "Gate 1" .. "Gate 40", keys slot00 .. slot39
extern number_option ghost_fade_distance_option; // "Ghost Fade Distance", feet
extern choice_option time_trial_abort_option;    // "Backing Up Aborts Attempt"
extern choice_option playback_mode_option;       // "Playback Mode": Playback Only, Race Against

// ---- rider and bike ----
enum : int32_t { BIKE_MODELS = 21 };
extern choice_option bike_option;       // "Bike": the bike model names
extern text_option rider_name_option;   // "Name", key name: up to 63 characters, insert mode
extern text_option rider_number_option; // "Number", key number: up to 3 characters, overwrite mode
struct skin_option_set {                // each indexes its skin list; 0 = the bike's own texture
    choice_option wheel_texture;        // "Wheel Graphics"
    choice_option bike_texture;         // "Bike Graphics" (list of the chosen bike)
    choice_option head_texture;         // "Helmet"
    choice_option rider_texture;        // "Riding Gear"
};
extern skin_option_set skin_options;
extern const char* const bike_skin_prefixes[BIKE_MODELS]; // skin file prefix of each "Bike" text
extern const char* const legacy_bike_names[4][2];         // old bike name, current bike name

// The skin lists, one pair per skin kind: file names ("@" + data name; entry 0 null) and labels
// (entry 0 "default"), interned text pointers; data null until first built.
enum skin_kind : int32_t { SKIN_RIDER = 0, SKIN_HEAD = 1, SKIN_BIKE = 2, SKIN_WHEELS = 3, SKIN_KINDS = 4 };
extern grow_array skin_lists[SKIN_KINDS];
extern grow_array skin_labels[SKIN_KINDS];
extern const char* const skin_prefixes[SKIN_KINDS]; // "rider_body-", "rider_head-", null (per bike), "wheels-"
choice_option* skin_choice(int32_t kind);           // the choice showing that kind's list; null out of range

// ---- handling: "Stability" and the twelve settings its preset derives ----
extern number_option stability_option; // "Stability"
enum : int32_t { HANDLING_SETTINGS = 12 };
extern number_option leveling_option;             // "Leveling"
extern number_option roll_damping_option;         // "Roll Damping"
extern number_option roll_limit_angle_option;     // "Roll Limit Angle", degrees
extern number_option roll_limit_factor_option;    // "Roll Limit Factor"
extern number_option steering_damping_option;     // "Steering Damping"
extern number_option steering_strength_option;    // "Steering Strength"
extern number_option direct_steering_option;      // "Direct Steering"
extern number_option max_steering_force_option;   // "Max Steering Force"
extern number_option slow_damping_speed_option;   // "Slow Damping Speed"
extern number_option slow_damping_factor_option;  // "Slow Damping Factor"
extern number_option land_damping_falloff_option; // "Landing Damping Falloff"
extern number_option land_damping_factor_option;  // "Landing Damping Factor"

// ---- riding aids and brakes ----
extern choice_option arcade_option;            // "Arcade Physics"
extern choice_option front_brake_option;       // "Front Brake": Normal, Antilock
extern choice_option rear_brake_option;        // "Rear Brake": Normal, Antilock
extern choice_option stop_wheelies_option;     // "Stop Wheelies": No, Yes, Front Only
extern choice_option auto_shift_option;        // "Automatic Shifting"
extern choice_option auto_dab_option;          // "Dab When Stopped"
extern choice_option sticky_dab_option;        // "Sticky Sit/Dab"
extern choice_option reverse_steering_option;  // "Reversed Steering"
extern choice_option lean_indicator_option;    // "Lean Indicator"
extern number_option auto_clutch_rpms_option;  // "Auto Clutch RPMs"
extern number_option brake_torque_option;      // "Braking Torque (Front)"
extern number_option rear_brake_torque_option; // "Braking Torque (Rear)"
extern number_option max_dab_speed_option;     // "Max Dab Speed (MPH)"

// ---- suspension and gearing (sprocket teeth offsets, 0..100 clicks) ----
extern number_option front_sprocket_adjustment_option;    // "Countershaft Sprocket"
extern number_option rear_sprocket_adjustment_option;     // "Rear Sprocket"
extern number_option fork_compression_adjustment_option;  // "Fork Compression Damping"
extern number_option fork_rebound_adjustment_option;      // "Fork Rebound Damping"
extern number_option fork_spring_rate_adjustment_option;  // "Fork Spring Rate"
extern number_option fork_preload_adjustment_option;      // "Fork Preload"
extern number_option fork_oil_level_adjustment_option;    // "Fork Oil Level"
extern number_option shock_compression_adjustment_option; // "Shock Compression Damping"
extern number_option shock_rebound_adjustment_option;     // "Shock Rebound Damping"
extern number_option shock_spring_rate_adjustment_option; // "Shock Spring Rate"
extern number_option shock_preload_adjustment_option;     // "Shock Preload"
extern number_option rider_yspring_option;                // "Rider Vertical Spring"
extern number_option rider_ydamping_option;               // "Rider Vertical Damping"
extern number_option rider_zspring_option;                // "Rider Forward Spring"
extern number_option rider_zdamping_option;               // "Rider Forward Damping"
extern number_option rider_mass_distribution_option;      // "Rider Mass Distribution"

// ---- graphics, camera and sound ----
// "Video Mode": "Default Fullscreen", "Windowed", then the desktop's modes once the list is built.
extern choice_option video_mode_option;
// The graphics settings start at the "Use Compatibility Settings" preset, which start-up applies anyway.
extern number_option ground_detail_option;         // "Ground Geometric Detail", key ground_detail
extern number_option ground_texture_detail_option; // "Ground Texture Levels", key ground_texture_detail
extern choice_option ground_texture_dim_option;    // "Ground Texture Resolution": 32 << index texels
extern choice_option ground_mipmaps_option;        // "Enable Ground Mipmaps"
extern choice_option render_texture_option;        // "Terrain Rendering Method"; index + 1 is the ground method
extern choice_option use_shader_option;            // "Use Shader Programs"
extern number_option model_detail_option;          // "Model Geometric Detail"
extern number_option model_texture_detail_option;  // "Model Texture Detail"
extern number_option roost_density_option;         // "Roost Density"
extern choice_option lens_flare_option;            // "Enable Lens Flares"
extern choice_option rigid_camera_option;          // "Rigid 3rd person camera"
extern number_option volume_option;                // "Volume"; x 0.1 is the engine-sound gain
extern number_option fov_option;                   // "Field Of View", degrees across a 4:3 view

struct camera_option_set {
    number_option first_person_angle;  // "1st Person Angle", degrees
    number_option first_person_height; // "1st Person Height"
    choice_option hide_rider;          // "Hide 1st Person Rider"
};
extern camera_option_set camera_options;

// ---- network ----
enum : int32_t { SERVER_HISTORY = 16, SERVER_TEXT_MAX = 127 };
extern text_option server_name_option; // "Server", key server_name: up to 127 characters, insert
extern char server_history[SERVER_HISTORY][SERVER_TEXT_MAX + 1]; // recently used servers, 0 newest; "" = none

// ---- controls: 12 riding controls, then 8 global keys, in "@config" order ----
enum : int32_t {
    BINDING_THROTTLE,
    BINDING_FRONT_BRAKE,
    BINDING_REAR_BRAKE,
    BINDING_LEFT,
    BINDING_RIGHT,
    BINDING_CLUTCH,
    BINDING_UPSHIFT,
    BINDING_DOWNSHIFT,
    BINDING_DAB,
    BINDING_BACK_UP,
    BINDING_LEAN_FORWARD,
    BINDING_LEAN_BACKWARD,
    BINDING_PAUSE,
    BINDING_STEP,
    BINDING_REWIND,
    BINDING_SKIP,
    BINDING_PREV,
    BINDING_NEXT,
    BINDING_CONSOLE,
    BINDING_SCREENSHOT,
    BINDING_COUNT,
    RIDING_BINDINGS = BINDING_PAUSE,
};
extern control_binding control_bindings[BINDING_COUNT];
extern const char* const binding_keys[BINDING_COUNT]; // "throttle_key" .. "screenshot_key"

// ---- plain integers (no menu item) ----
extern pixel_size window_size; // xres, yres: the window in windowed mode (640 x 480)
extern int32_t show_fps;       // draw_fps
extern int32_t show_time;      // draw_time
extern int32_t show_ping;      // draw_ping (1)
extern int32_t spy_mode;       // spy
// billboard_optimize_lookahead (key of the same name) lives with the rendering parameters.

// "Track": the installed tracks' titles (texts and count set when the track list is built); not saved.
extern choice_option track_option;
