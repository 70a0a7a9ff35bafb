// bike_model: the built-in table of bike models. A bike copies its row at creation and reads every
// model value from that copy; the table itself is never written.
// Units: feet, slugs, seconds, radians, lb/ft for spring rates, lb-ft for torques. Rest-pose points
// are in the bike's own frame (+y up, +z to the rear, x across, negative = left).
#pragma once
#include <cstdint>

enum : int32_t {
    BIKE_MODEL_COUNT = 22, // rows of bike_models (before the null end)
    TORQUE_ENTRIES = 50,   // torque table entries, entry k at k x 500 rpm
    RIDER_BONES = 9,       // bones of the skinned rider models
};

struct bike_model {
    const char* name;         // lookup key, e.g. "tern250(2009)"
    const char* engine_class; // "250f" (four-stroke), "125" (two-stroke) or "50"
    float front_axle[3];      // rest position of the front wheel body
    float front_ring_radius;  // circle through the tyre tube's centre
    float front_tube_radius;
    float front_tyre_mass;
    float front_hub_radius;
    float front_hub_mass;
    float rear_axle[3]; // rest position of the rear wheel body
    float rear_ring_radius;
    float rear_tube_radius;
    float rear_tyre_mass;
    float rear_hub_radius;
    float rear_hub_mass;
    float frame_pos[3];      // rest position of the frame body
    float frame_mass;        // without the rider
    float frame_box[3];      // sides x, y, z of the frame's mass box
    float fork_upper_pos[3]; // rest position of the fork upper; the steering hinge's anchor
    float swingarm_pos[3];   // rest position of the swingarm body
    float swingarm_pivot[3]; // anchor of the swingarm hinge
    float fork_lower_pos[3]; // rest position of the fork lower; fork axis runs to fork_upper_pos
    float fork_width;        // distance between the fork legs
    float fork_length;
    float fork_mass;             // both legs
    float fork_spring_range[2];  // spring rate at set-up fraction 0 and 1
    float fork_preload_range[2]; // feet
    float fork_oil_range[2];     // feet; the level falls as the fraction rises
    float fork_compression_base; // damping at set-up factor 1
    float fork_rebound_base;
    float fork_travel; // slider travel, feet
    float swingarm_mass;
    float shock_spring_range[2];
    float shock_preload_range[2]; // feet
    float shock_compression_base;
    float shock_rebound_base;
    float swingarm_travel;    // hinge travel, radians
    float shock_ratio_top;    // shock leverage at the top of the swingarm travel
    float shock_ratio_bottom; // and at the bottom
    float primary_ratio;      // crankshaft to gearbox
    float countershaft_teeth; // stock sprockets
    float rear_teeth;
    float gear_ratios[6]; // gears 1 to 6; -1 = no such gear
    float engine_inertia;
    float clutch_stiffness;
    float clutch_damping;
    float torque_closed[TORQUE_ENTRIES]; // closed throttle, entry k at k x 500 rpm
    float torque_full[TORQUE_ENTRIES];   // full throttle
    float shift_down_rpm;                // automatic shifting changes down below this
    float shift_up_rpm;                  // and up above this
    float top_rpm;                       // near the end of the full-throttle table's positive part
    float rider_slide_dir[3];            // slide direction of format-4 state frames (not normalised)
    float rider_pos[3];                  // rest position of the rider body
    float rider_slide_range[2];          // slide at byte value 0 and 255
    float rider_mass;
    const char* frame_model_file;
    const char* frame_shape_file;
    const char* bike_texture_file;
    const char* fork_upper_model_file;
    const char* fork_upper_shape_file;
    const char* fork_lower_model_file;
    const char* fork_lower_shape_file;
    const char* swingarm_model_file;
    const char* swingarm_shape_file;
    const char* front_wheel_model_file;
    const char* front_wheel_shape_file;
    const char* rear_wheel_model_file;
    const char* rear_wheel_shape_file;
    const char* wheels_texture_file;
    const char* helmet_model_file;
    const char* helmet_texture_file;
    const char* rider_body_model_file;
    const char* rider_body_fp_model_file;
    const char* rider_shape_file;
    const char* gear_texture_file;
    const char* side_plates_model_file;
    const char* front_plate_model_file;
    const char* rider_plate_model_file;
    float head_point[3]; // rider pose points in the rider body's frame
    float shoulder_left[3];
    float shoulder_right[3];
    float hip_left[3];
    float hip_right[3];
    float grip_left[3]; // handlebar grips in the fork upper's frame
    float grip_right[3];
    float foot_left[3]; // foot pegs of the leg pose
    float foot_right[3];
    float upper_arm_length;
    float forearm_length;
    float thigh_length;
    float shin_length;
    const float (*rider_bone_pivots)[3]; // RIDER_BONES pivots, one table shared by all rows
};

// The rows in table order, then a null pointer.
extern const bike_model* const bike_models[BIKE_MODEL_COUNT + 1];

// The first row whose name equals model_name exactly (case-sensitive); null when none or null.
const bike_model* bike_model_find(const char* model_name);
// The row a new bike is built from: the exact name, else the first row whose name contains "125"
// when the name does, else the first containing "250f"; a fallback logs one line. Never null.
const bike_model* bike_model_lookup(const char* model_name);

// Torque at rpm and throttle 0..1 from the row's tables: linear between entries, clamped to entry 0
// below 0 rpm and to entry 49 from 24 500 rpm on.
float bike_model_torque(const bike_model* row, float rpm, float throttle);

// Set-up values shown for a row: range[0] + clamp(fraction, 0, 1) x (range[1] - range[0]) in the
// unit shown (kg/mm for spring rates, mm for preload and oil level).
float bike_model_fork_spring_shown(const bike_model* row, float fraction);
float bike_model_fork_preload_shown(const bike_model* row, float fraction);
float bike_model_fork_oil_shown(const bike_model* row, float fraction);
float bike_model_shock_spring_shown(const bike_model* row, float fraction);
float bike_model_shock_preload_shown(const bike_model* row, float fraction);
float bike_model_front_teeth(const bike_model* row); // stock countershaft teeth
float bike_model_rear_teeth(const bike_model* row);  // stock rear sprocket teeth
