// Control inputs, rider aids, set-up and getters of a bike. Every setter stores its value clamped into
// the field's range; a NaN counts as 0 before clamping and infinities clamp to the range's ends, so the
// record only ever holds values the dynamics can use. "0 while crashed": while crash_counter >= 1 the
// setter stores 0 whatever it was given.
#pragma once
#include <cstdint>
#include <ode/ode.h>

struct bike;

// ---- control inputs (the game shell every step, the race's false-start hold) ----
void bike_set_throttle(bike* b, float value);    // [0, 1], 0 while crashed
void bike_set_clutch(bike* b, float value);      // [0, 1]: 1 engaged (lever released), 0 pulled
void bike_set_front_brake(bike* b, float value); // [0, 1]
void bike_set_rear_brake(bike* b, float value);  // [0, 1]
void bike_set_steer(bike* b, float value);       // [-1, 1]
void bike_set_sit_dab(bike* b, float value);     // [0, 1], 0 while crashed
void bike_set_back_up(bike* b, float value);     // [0, 1], 0 while crashed
void bike_set_lean(bike* b, float value);        // [-1, 1], negative = forward; 0 while crashed
// One gear up (+1) or down (-1); 0 re-arms. A repeated request without a 0 between, a request outside
// -1..1 and any request while crashed are ignored. Never onto a gear the model lacks.
void bike_shift(bike* b, int32_t request);
// The gear index clamped to 0..5, lowered past gears whose ratio is 0 or less.
void bike_set_gear(bike* b, int32_t gear);

// ---- stability set-up ----
void bike_set_roll_damping(bike* b, float value);            // [0, 200]
void bike_set_leveling(bike* b, float value);                // [0, 200]
void bike_set_roll_limit_factor(bike* b, float value);       // [0, 64]
void bike_set_roll_limit_angle(bike* b, float value);        // [0, pi] radians
void bike_set_steering_damping(bike* b, float value);        // [0, 100]
void bike_set_steering_strength(bike* b, float value);       // [0, 200]
void bike_set_max_steering_force(bike* b, float value);      // [0, 1000]
void bike_set_direct_steering(bike* b, float value);         // [0, 1]
void bike_set_slow_damping_speed(bike* b, float value);      // [0, 100]
void bike_set_slow_damping_factor(bike* b, float value);     // [1, 10]
void bike_set_landing_damping_falloff(bike* b, float value); // [0, 1]
void bike_set_landing_damping_factor(bike* b, float value);  // [1, 3]
void bike_set_auto_clutch_rpm(bike* b, float value);         // [0, 5000]
void bike_set_front_brake_torque(bike* b, float value);      // [0, 500]
void bike_set_rear_brake_torque(bike* b, float value);       // [0, 500]
void bike_set_max_dab_speed(bike* b, float value);           // [7, 30] ft/s

// ---- rider aids: bits of assist_flags; each stores the low bit of on (two bits of the level) ----
void bike_set_direct_steer_flag(bike* b, int32_t on); // bit 0
void bike_set_stop_wheelies(bike* b, int32_t level);  // bits 1-2: No 0, Front Only 2, Yes 3
void bike_set_front_antilock(bike* b, int32_t on);    // bit 3
void bike_set_rear_antilock(bike* b, int32_t on);     // bit 4
void bike_set_auto_shift(bike* b, int32_t on);        // bit 5
void bike_set_dab_when_stopped(bike* b, int32_t on);  // bit 6
void bike_set_arcade(bike* b, int32_t on);            // bit 7

// ---- composite set-up ----
// final_drive = max(3, rear teeth + rear) / max(3, countershaft teeth + countershaft).
void bike_setup_gearing(bike* b, float countershaft_adjustment, float rear_adjustment);
// Damping = clamp(factor, 0, 2) x the row's base; spring, preload and oil level at clamp(fraction, 0, 1)
// of the row's ranges.
void bike_setup_fork(bike* b, float compression, float rebound, float spring, float preload, float oil);
void bike_setup_shock(bike* b, float compression, float rebound, float spring, float preload);
void bike_setup_rider_springs(bike* b, float vertical, float forward); // each [0, 1]
void bike_setup_rider_damping(bike* b, float vertical, float forward); // each [0, 1]
// Share d of the rider's mass carried by the rider body, the rest by the frame (creation: 1/3). d is
// kept within [0.01, 1] so that neither body is left without mass. total_mass is left as it is.
void bike_setup_mass_distribution(bike* b, float share);
// The stock set-up: stock sprockets, base damping, middle spring rates and preloads, the highest oil
// level, rider springs and damping 0.5, the stability defaults and assist_flags 13.
void bike_setup_defaults(bike* b);

// ---- getters ----
const char* bike_model_name(const bike* b);
const char* bike_model_class(const bike* b);
const char* bike_number_text(const bike* b);
dBodyID bike_frame_body(const bike* b);
dBodyID bike_rider_body(const bike* b);
int32_t bike_gear(const bike* b);
float bike_clutch(const bike* b);
float bike_throttle(const bike* b);
const char* bike_texture_name(const bike* b); // the texture cache's names; null when none
const char* bike_wheels_texture_name(const bike* b);
const char* bike_helmet_texture_name(const bike* b);
const char* bike_gear_texture_name(const bike* b);
int32_t bike_incident_pending(const bike* b); // 1 when incident is set and not finished
float bike_speed_mph(const bike* b);          // forward speed of the frame body, mph
float bike_top_rpm(const bike* b);
int32_t bike_direct_steer_flag(const bike* b);
int32_t bike_stop_wheelies(const bike* b); // level 0..3
int32_t bike_front_antilock(const bike* b);
int32_t bike_rear_antilock(const bike* b);
int32_t bike_auto_shift(const bike* b);
int32_t bike_dab_when_stopped(const bike* b);
int32_t bike_arcade(const bike* b);
float bike_direct_steering(const bike* b);
float bike_slow_damping_speed(const bike* b);
float bike_slow_damping_factor(const bike* b);
float bike_leveling(const bike* b);
float bike_max_steering_force(const bike* b);
float bike_roll_damping(const bike* b);
float bike_roll_limit_angle(const bike* b);
float bike_roll_limit_factor(const bike* b);
float bike_steering_damping(const bike* b);
float bike_steering_strength(const bike* b);

// ---- bodies and the lap structure ----
// Lean of the body's up axis in radians: 0 upright, negative toward the body's right, -pi/2 lying on
// its right side. 0 when the body's forward axis is (nearly) vertical, where no lean is defined.
float bike_body_lean_angle(dBodyID body);
// Pushes the body's horizontal velocity toward target with up to strength k (nothing within 0.25 ft/s).
void bike_body_match_velocity(dBodyID body, float k, const float target[3]);
// Racing-line segments completed after n crossings of the loaded track's timing gates; 0 without gates.
int32_t rider_segment_of_gate_count(int32_t n);
