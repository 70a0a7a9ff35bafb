/*
 * Holds the start values of the player's settings, each in the record that the menu also draws, so
 * moving a widget changes the setting itself. Choices store a position in a text array, not the
 * text, which makes the order of those arrays part of a setting's meaning. Several tables run in
 * parallel, by bike model, skin kind or control, and must be changed together. Track titles and
 * key codes stay unset until run time.
 */
#include "common/settings.h"

#include <cstddef>

// With No at 0 and Yes at 1 an index can be tested as a truth value; swapping the texts would
// invert the defaults below.
const char* const no_yes_texts[2] = {"No", "Yes"};

#define NUMBER(label, value, step, min, max)                                                                           \
    {                                                                                                                  \
        label, value, step, min, max, UI_RECT_NONE, 0, 0                                                               \
    }
// The count comes from sizeof, so texts must be a real array; a plain pointer would still compile
// but give the wrong count. The three skill names give 3, hence indices 0 to 2.
#define CHOICE(label, texts, index)                                                                                    \
    {                                                                                                                  \
        label, texts, (int32_t)(sizeof(texts) / sizeof(texts[0])), index, UI_RECT_NONE                                 \
    }
// max_length leaves out the terminator, so the buffer must be one byte longer, as with 64 bytes
// for 63 characters.
#define TEXT(label, max_length, buffer, insert)                                                                        \
    {                                                                                                                  \
        label, max_length, buffer, 0, insert, UI_RECT_NONE                                                             \
    }

// ---- race set-up ----
static const char* const skill_texts[3] = {"Novice", "Amateur", "Expert"};
static const char* const playback_texts[2] = {"Playback Only", "Race Against"};

choice_option record_demo_option = CHOICE("Record Demo", no_yes_texts, 0);
choice_option robot_skill_option = CHOICE("Robot Skill", skill_texts, 0);
number_option minutes_option = NUMBER("Minutes", 0, 1, 0, 60);
number_option laps_option = NUMBER("Laps", 5, 1, 0, 50);

// Positions 0 to 4 agree with SLOT_EMPTY to SLOT_ROBOT_250 in race_state.h, so keep the two orders
// matched.
const char* const gate_texts[GATE_CODES] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
// The # operator turns n into text that joins the literal before it, so GATE(20, 1) is labelled
// Gate 20 and starts as Human. Labels count from 1 but the array from 0: Gate 20 is
// gate_choices[19].
#define GATE(n, code)                                                                                                  \
    {                                                                                                                  \
        "Gate " #n, gate_texts, GATE_CODES, code, UI_RECT_NONE                                                         \
    }
// The default grid: the player on gate 20 between five robots.
choice_option gate_choices[GATE_COUNT] = {
    GATE(1, 0),  GATE(2, 0),  GATE(3, 0),  GATE(4, 0),  GATE(5, 0),  GATE(6, 0),  GATE(7, 0),  GATE(8, 0),
    GATE(9, 0),  GATE(10, 0), GATE(11, 0), GATE(12, 0), GATE(13, 0), GATE(14, 0), GATE(15, 0), GATE(16, 0),
    GATE(17, 0), GATE(18, 2), GATE(19, 2), GATE(20, 1), GATE(21, 2), GATE(22, 2), GATE(23, 2), GATE(24, 0),
    GATE(25, 0), GATE(26, 0), GATE(27, 0), GATE(28, 0), GATE(29, 0), GATE(30, 0), GATE(31, 0), GATE(32, 0),
    GATE(33, 0), GATE(34, 0), GATE(35, 0), GATE(36, 0), GATE(37, 0), GATE(38, 0), GATE(39, 0), GATE(40, 0),
};
number_option ghost_fade_distance_option = NUMBER("Ghost Fade Distance", 10, 1, 0, 40);
choice_option time_trial_abort_option = CHOICE("Backing Up Aborts Attempt", no_yes_texts, 1);
choice_option playback_mode_option = CHOICE("Playback Mode", playback_texts, 0);

// ---- rider and bike ----
static const char* const bike_texts[BIKE_MODELS] = {
    "tern250(2009)",
    "kite250f(2009)",
    "wren250(2009)",
    "swift250f(2009)",
    "tern250(2008)",
    "kite250f(2008)",
    "wren250(2008)",
    "swift250f(2008)",
    "tern250(2007)",
    "kite250f(2007)",
    "wren250(2007)",
    "swift250f(2007)",
    "swift250f_se(2006)",
    "tern125",
    "kite125",
    "wren125",
    "swift125",
    "tern50",
    "kite50",
    "wren50",
    "swift50",
};
// Parallel to bike_texts by model index, so a new bike needs the same place in both. Model years
// share skins: entries 0, 4 and 8 all use tern250-.
const char* const bike_skin_prefixes[BIKE_MODELS] = {
    "tern250-",  "kite250f-", "wren250-", "swift250f-", "tern250-",      "kite250f-", "wren250-", "swift250f-",
    "tern250-",  "kite250f-", "wren250-", "swift250f-", "swift250f_se-", "tern125-",  "kite125-", "wren125-",
    "swift125-", "tern125-",  "kite125-", "wren125-",   "swift125-", // the 50 cc bikes wear the 125 skins
};
// Each pair leads from a name without a year to a full one, which has to be spelled as in
// bike_texts. So tern250 means entry 4, the 2008 model, not the 2009 model at entry 0.
const char* const legacy_bike_names[4][2] = {
    {"tern250", "tern250(2008)"},
    {"kite250f", "kite250f(2008)"},
    {"wren250", "wren250(2008)"},
    {"swift250f", "swift250f(2008)"},
};
choice_option bike_option = CHOICE("Bike", bike_texts, 0);

// Zero tails: overwrite mode types over the terminator.
static char rider_name_text[64] = "Joe Motocross";
// Three digits and the terminator fill the buffer exactly; a longer number needs both this size
// and max_length raised.
static char rider_number_text[4] = "999";
text_option rider_name_option = TEXT("Name", 63, rider_name_text, 1);
text_option rider_number_option = TEXT("Number", 3, rider_number_text, 0);

// Until the skin lists are built each choice offers only the bike's own texture.
static const char* const default_skin_texts[1] = {"default"};
skin_option_set skin_options = {
    CHOICE("Wheel Graphics", default_skin_texts, 0),
    CHOICE("Bike Graphics", default_skin_texts, 0),
    CHOICE("Helmet", default_skin_texts, 0),
    CHOICE("Riding Gear", default_skin_texts, 0),
};
grow_array skin_lists[SKIN_KINDS] = {};
grow_array skin_labels[SKIN_KINDS] = {};
// Indexed by skin kind. The bike's entry is null because its prefix depends on the model and
// stands in bike_skin_prefixes, so a loop over this table must allow for null.
const char* const skin_prefixes[SKIN_KINDS] = {"rider_body-", "rider_head-", nullptr, "wheels-"};

// Selects by member name because skin_options is initialised in the opposite order to the kinds in
// skin_prefixes, so a kind can't serve as an offset into it. The result points at the live
// setting, and writing through it changes the menu too. A kind outside the four gives null.
choice_option* skin_choice(int32_t kind)
{
    switch (kind) {
    case SKIN_RIDER:
        return &skin_options.rider_texture;
    case SKIN_HEAD:
        return &skin_options.head_texture;
    case SKIN_BIKE:
        return &skin_options.bike_texture;
    case SKIN_WHEELS:
        return &skin_options.wheel_texture;
    default:
        return nullptr;
    }
}

// ---- handling: start values are the stability preset for the default 100 ----
number_option stability_option = NUMBER("Stability", 100, 1, 0, 100);
// Changing a preset value here but not Stability would start the menu with 100 beside numbers that
// don't belong to it.
number_option leveling_option = NUMBER("Leveling", 20, 1, 0, 100);
number_option roll_damping_option = NUMBER("Roll Damping", 80, 1, 0, 100);
number_option roll_limit_angle_option = NUMBER("Roll Limit Angle", 35, 1, 0, 180);
number_option roll_limit_factor_option = NUMBER("Roll Limit Factor", 32, 1, 0, 64);
number_option steering_damping_option = NUMBER("Steering Damping", 45, 1, 0, 100);
number_option steering_strength_option = NUMBER("Steering Strength", 75, 1, 0, 100);
// Steps of 1/8 are exact in binary, so eight key presses from 0 land on 1 without rounding error.
number_option direct_steering_option = NUMBER("Direct Steering", 0, 0.125, 0, 1);
number_option max_steering_force_option = NUMBER("Max Steering Force", 400, 5, 0, 1000);
number_option slow_damping_speed_option = NUMBER("Slow Damping Speed", 40, 1, 0, 100);
number_option slow_damping_factor_option = NUMBER("Slow Damping Factor", 2, 0.25, 1, 10);
number_option land_damping_falloff_option = NUMBER("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5);
number_option land_damping_factor_option = NUMBER("Landing Damping Factor", 2, 0.25, 1, 3);

// ---- riding aids and brakes ----
static const char* const brake_texts[2] = {"Normal", "Antilock"};
// Not a yes/no list: index 2 is also a form of yes, so compare with the exact value instead of
// testing for nonzero.
static const char* const wheelie_texts[3] = {"No", "Yes", "Front Only"};
choice_option arcade_option = CHOICE("Arcade Physics", no_yes_texts, 1);
choice_option front_brake_option = CHOICE("Front Brake", brake_texts, 1);
choice_option rear_brake_option = CHOICE("Rear Brake", brake_texts, 0);
choice_option stop_wheelies_option = CHOICE("Stop Wheelies", wheelie_texts, 0);
choice_option auto_shift_option = CHOICE("Automatic Shifting", no_yes_texts, 1);
choice_option auto_dab_option = CHOICE("Dab When Stopped", no_yes_texts, 1);
choice_option sticky_dab_option = CHOICE("Sticky Sit/Dab", no_yes_texts, 0);
choice_option reverse_steering_option = CHOICE("Reversed Steering", no_yes_texts, 1);
choice_option lean_indicator_option = CHOICE("Lean Indicator", no_yes_texts, 1);
number_option auto_clutch_rpms_option = NUMBER("Auto Clutch RPMs", 5000, 100, 0, 5000);
number_option brake_torque_option = NUMBER("Braking Torque (Front)", 250, 10, 0, 500);
number_option rear_brake_torque_option = NUMBER("Braking Torque (Rear)", 250, 10, 0, 500);
// Miles per hour, unlike the ft/s of race_lines.h: 20 mph is about 29.3 ft/s.
number_option max_dab_speed_option = NUMBER("Max Dab Speed (MPH)", 20, 1, 5, 20);

// ---- suspension and gearing ----
number_option front_sprocket_adjustment_option = NUMBER("Countershaft Sprocket", 0, 1, -2, 2);
number_option rear_sprocket_adjustment_option = NUMBER("Rear Sprocket", 0, 1, -2, 2);
number_option fork_compression_adjustment_option = NUMBER("Fork Compression Damping", 50, 1, 0, 100);
number_option fork_rebound_adjustment_option = NUMBER("Fork Rebound Damping", 50, 1, 0, 100);
number_option fork_spring_rate_adjustment_option = NUMBER("Fork Spring Rate", 50, 1, 0, 100);
number_option fork_preload_adjustment_option = NUMBER("Fork Preload", 50, 1, 0, 100);
number_option fork_oil_level_adjustment_option = NUMBER("Fork Oil Level", 50, 1, 0, 100);
number_option shock_compression_adjustment_option = NUMBER("Shock Compression Damping", 50, 1, 0, 100);
number_option shock_rebound_adjustment_option = NUMBER("Shock Rebound Damping", 50, 1, 0, 100);
number_option shock_spring_rate_adjustment_option = NUMBER("Shock Spring Rate", 50, 1, 0, 100);
number_option shock_preload_adjustment_option = NUMBER("Shock Preload", 50, 1, 0, 100);
number_option rider_yspring_option = NUMBER("Rider Vertical Spring", 50, 1, 0, 100);
number_option rider_ydamping_option = NUMBER("Rider Vertical Damping", 50, 1, 0, 100);
number_option rider_zspring_option = NUMBER("Rider Forward Spring", 50, 1, 0, 100);
number_option rider_zdamping_option = NUMBER("Rider Forward Damping", 50, 1, 0, 100);
// Starts at its minimum, so it can only be raised. 0.33 and 0.01 have no exact binary form, so
// compare stepped values with a tolerance.
number_option rider_mass_distribution_option = NUMBER("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5);

// ---- graphics, camera and sound ----
static const char* const video_mode_texts[2] = {"Default Fullscreen", "Windowed"};
// Entry i stands for a side of 32 << i texels: the default index 1 gives 64, the start value of
// ground_texture_size, and index 5 gives 1024.
static const char* const ground_texture_dims[6] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
static const char* const render_texture_methods[3] = {"Software", "Hardware/Copy", "Hardware/Direct"};

choice_option video_mode_option = CHOICE("Video Mode", video_mode_texts, 0);
// globals.cpp starts with values derived from this default and those of the texture and model
// detail options, here 0.125 / 70. A new default has to be carried over there as well.
number_option ground_detail_option = NUMBER("Ground Geometric Detail", 70, 1, 0, 100);
number_option ground_texture_detail_option = NUMBER("Ground Texture Levels", 9, 1, 0, 10);
choice_option ground_texture_dim_option = CHOICE("Ground Texture Resolution", ground_texture_dims, 1);
choice_option ground_mipmaps_option = CHOICE("Enable Ground Mipmaps", no_yes_texts, 1);
choice_option render_texture_option = CHOICE("Terrain Rendering Method", render_texture_methods, 0);
choice_option use_shader_option = CHOICE("Use Shader Programs", no_yes_texts, 1);
number_option model_detail_option = NUMBER("Model Geometric Detail", 50, 1, 0, 100);
number_option model_texture_detail_option = NUMBER("Model Texture Detail", 9, 1, 0, 10);
// Same range as roost_frequency, which counts in hundredths: 1000 means 10 particles per wheel,
// roost type and tick, and one step of 10 means 0.1.
number_option roost_density_option = NUMBER("Roost Density", 1000, 10, 0, 1000);
choice_option lens_flare_option = CHOICE("Enable Lens Flares", no_yes_texts, 1);
choice_option rigid_camera_option = CHOICE("Rigid 3rd person camera", no_yes_texts, 0);
number_option volume_option = NUMBER("Volume", 10, 1, 0, 10);
// The full horizontal angle in degrees. Half of 110 is 55, whose tangent 1.428 is the starting
// view_tan.x; times 480 / 640 it gives 1.071 for y. The limit of 170 keeps the half angle at 85,
// short of 90, where the tangent has no finite value.
number_option fov_option = NUMBER("Field Of View", 110, 1, 10, 170);

camera_option_set camera_options = {
    NUMBER("1st Person Angle", 0, 1, 0, 40),
    NUMBER("1st Person Height", 0, 0.03125, 0, 1),
    CHOICE("Hide 1st Person Rider", no_yes_texts, 0),
};

// ---- network ----
static char server_name_text[SERVER_TEXT_MAX + 1] = "localhost";
text_option server_name_option = TEXT("Server", SERVER_TEXT_MAX, server_name_text, 1);
// Rows are as wide as the server name's buffer, so any name typed there fits with its terminator.
// All rows start as empty strings.
char server_history[SERVER_HISTORY][SERVER_TEXT_MAX + 1] = {};

// ---- controls ----
#define KEY(label, name)                                                                                               \
    {                                                                                                                  \
        label, name, 0, nullptr, nullptr, 0.0f, 0.0f, UI_RECT_NONE                                                     \
    }
// The order is shared with binding_keys, so a control's index must mean the same in both. The
// rewind key's name is a single backslash, escaped in the source.
control_binding control_bindings[BINDING_COUNT] = {
    KEY("Throttle", "x"),         KEY("Front Brake", "c"), KEY("Rear Brake", "v"),   KEY("Left", "left"),
    KEY("Right", "right"),        KEY("Clutch", "z"),      KEY("Upshift", "up"),     KEY("Downshift", "down"),
    KEY("Sit/Dab", "right ctrl"), KEY("Back up", "b"),     KEY("Lean Forward", "n"), KEY("Lean Backward", "m"),
    KEY("Pause", "pause"),        KEY("Step", "."),        KEY("Rewind", "\\"),      KEY("Skip", "/"),
    KEY("Previous Bike", "["),    KEY("Next Bike", "]"),   KEY("Chat", "t"),         KEY("Screenshot", "s"),
};
// Entry i names control_bindings[i], though the wording may differ: entry 18 is console_key for
// Chat. A name left out at the end would compile and leave a null pointer.
const char* const binding_keys[BINDING_COUNT] = {
    "throttle_key",     "front_brake_key",   "rear_brake_key", "left_key",    "right_key",
    "clutch_key",       "upshift_key",       "downshift_key",  "dab_key",     "back_up_key",
    "lean_forward_key", "lean_backward_key", "pause_key",      "step_key",    "rewind_key",
    "skip_key",         "prev_key",          "next_key",       "console_key", "screenshot_key",
};

// ---- plain integers ----
pixel_size window_size = {640, 480};
int32_t show_fps = 0;
int32_t show_time = 0;
int32_t show_ping = 1;
int32_t spy_mode = 0;

// Written out because CHOICE needs an array to measure and the titles don't exist yet. While count
// is 0 even index 0 is out of range, so texts must not be read until the track list is built.
choice_option track_option = {"Track", nullptr, 0, 0, UI_RECT_NONE};
