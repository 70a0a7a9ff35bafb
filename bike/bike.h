// bike: one rider's bike and rider: the copied model row, seven physics bodies and six joints, the
// tyres, control inputs, drive train, set-up, race progress, robot state, assets, number plate,
// crash state, reference pose and rider aids. Read directly by the race, scene and front end; the
// setters of bike_controls.h change inputs and set-up.
// Units: feet, slugs, radians, ticks of 1/128 s unless said otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ode/ode.h>

#include "platform/vexa.h"
#include "bike/bike_model.h"

struct model;
struct shape;

enum : int32_t {
    BODY_FRAME = 0,
    BODY_FRONT_WHEEL = 1,
    BODY_REAR_WHEEL = 2,
    BODY_FORK_UPPER = 3,
    BODY_FORK_LOWER = 4,
    BODY_SWINGARM = 5,
    BODY_RIDER = 6,
    BIKE_BODIES = 7,
};

enum : int32_t {
    JOINT_FRONT_AXLE = 0, // hinge, fork lower - front wheel
    JOINT_REAR_AXLE = 1,  // hinge, swingarm - rear wheel
    JOINT_STEERING = 2,   // hinge, fork upper - frame
    JOINT_FORK = 3,       // slider, fork upper - fork lower
    JOINT_SWINGARM = 4,   // hinge, swingarm - frame
    JOINT_RIDER = 5,      // hinge-2, rider - frame; detached while the rider is thrown
    BIKE_JOINTS = 6,
};

// Bits of assist_flags.
enum : uint8_t {
    ASSIST_DIRECT_STEER = 1 << 0, // direct-steering term of the steering
    ASSIST_WHEELIE_CUT = 1 << 1,  // Stop Wheelies level bit 0
    ASSIST_STOPPIE_CUT = 1 << 2,  // Stop Wheelies level bit 1
    ASSIST_FRONT_ANTILOCK = 1 << 3,
    ASSIST_REAR_ANTILOCK = 1 << 4,
    ASSIST_AUTO_SHIFT = 1 << 5,
    ASSIST_DAB_WHEN_STOPPED = 1 << 6,
    ASSIST_ARCADE = 1 << 7,
    ASSIST_DEFAULT = 13, // direct steer, Stop Wheelies "Front Only", front anti-lock
};

struct bike_wheel {
    dBodyID body;      // the wheel's body (also in bodies)
    float axle[3];     // axle direction in the wheel body's frame, (1, 0, 0)
    float ring_radius; // circle through the tyre tube's centre
    float tube_radius;
    float contact_point[3];    // world point of this tick's ground contact
    float contact_velocity[3]; // velocity of that point
    float contact_normal[3];   // ground normal there
    float depth;               // penetration; 0 = no contact this tick
    dJointFeedback feedback;   // of the tyre's contact joint
};

struct bike {
    bike_model model;                           // copy of the row the bike was built from
    dBodyID bodies[BIKE_BODIES];                // BODY_* order
    dJointID joints[BIKE_JOINTS];               // JOINT_* order
    dJointFeedback joint_feedback[BIKE_JOINTS]; // filled by every world step, same order
    bike_wheel front_wheel;
    bike_wheel rear_wheel;

    // Control inputs.
    float throttle;        // 0..1
    float clutch;          // engagement 0..1: 1 = engaged (lever released), 0 = lever pulled
    float front_brake;     // 0..1
    float rear_brake;      // 0..1
    float steer;           // -1..1
    float sit_dab;         // 0..1
    float dab_factor;      // 0..1, how far the foot has come down
    float back_up;         // 0..1
    float lean;            // -1..1, negative = forward
    int32_t gear;          // 0..5, shown as gear + 1
    int32_t shift_request; // last shift request -1, 0, +1; a held request shifts once

    // Drive train.
    float clutch_angle;   // engine side of the clutch spring, in rear-axle hinge terms
    float engine_speed;   // rad/s
    float engine_inertia; // from the row
    float final_drive;    // rear teeth / countershaft teeth

    // Suspension set-up.
    float fork_compression;
    float fork_rebound;
    float fork_spring;
    float fork_preload;   // feet
    float fork_oil_level; // feet
    float shock_compression;
    float shock_rebound;
    float shock_spring;
    float shock_preload;          // feet
    float rider_vertical_spring;  // 0..1
    float rider_vertical_damping; // 0..1
    float rider_forward_spring;   // 0..1
    float rider_forward_damping;  // 0..1

    // Race progress and robot-rider state.
    int32_t gates_passed;       // timing-gate crossings counted so far
    grow_array gate_ticks;      // i32 race tick per crossing; -1 = skipped; missing entries read -1
    grow_array line_records[2]; // line_point: current and previous segment's recorded line
    uint32_t line_record_flags; // bit k belongs to line_records[k]
    grow_array robot_path;      // line_point: the path a robot follows
    uint32_t robot_state_a;
    int32_t path_index; // current point of robot_path
    int32_t robot_launch_tick;
    int32_t robot_mode;
    int32_t personality; // robot personality 0..4; 0 = not a robot
    float robot_state_b;
    float robot_throttle;      // the robot's rate-limited throttle
    int32_t progress_tick;     // race tick of the robot's last progress
    int32_t followed_lines[4]; // racing lines the robot followed most recently

    float total_mass; // of the seven bodies, slugs

    // Stability and rider-aid set-up.
    float roll_damping;            // 0..200
    float leveling;                // 0..200
    float roll_limit_factor;       // 0..64
    float roll_limit_angle;        // 0..pi
    float steering_damping;        // 0..100
    float steering_strength;       // 0..200
    float max_steering_force;      // 0..1000
    float direct_steering;         // 0..1
    float slow_damping_speed;      // 0..100
    float slow_damping_factor;     // 1..10
    float landing_damping_falloff; // 0..1
    float landing_damping_factor;  // 1..3
    float auto_clutch_rpm;         // 0..5000
    float front_brake_torque;      // 0..500
    float rear_brake_torque;       // 0..500
    float max_dab_speed;           // ft/s, 7..30

    // Assets. Models and textures other than the plate belong to their caches; shapes are the
    // bike's own copies. GL textures are 0 when missing. ("struct model": the field model hides the type.)
    struct model* frame_model;
    struct shape* frame_shape;
    uint32_t bike_texture;
    uint32_t bike_normal_map;
    uint32_t bike_specular_map;
    struct model* fork_upper_model;
    struct shape* fork_upper_shape;
    struct model* fork_lower_model;
    struct shape* fork_lower_shape;
    struct model* swingarm_model;
    struct shape* swingarm_shape;
    struct model* front_wheel_model;
    struct shape* front_wheel_shape;
    struct model* rear_wheel_model;
    struct shape* rear_wheel_shape;
    uint32_t wheels_texture;
    uint32_t wheels_normal_map;
    uint32_t wheels_specular_map;
    struct model* helmet_model;
    struct model* rider_body_model;
    struct model* rider_body_fp_model; // may be null
    struct shape* rider_shape;
    uint32_t helmet_texture;
    uint32_t helmet_normal_map;
    uint32_t helmet_specular_map;
    uint32_t gear_texture;
    uint32_t gear_normal_map;
    uint32_t gear_specular_map;
    struct model* side_plates_model;
    struct model* front_plate_model;
    struct model* rider_plate_model; // may be null
    uint32_t plate_texture;          // 128 x 128 number texture, owned by the bike
    char number[8];                  // at most 7 characters and a zero
    int32_t rider_id;                // as the race gave bike_create

    int32_t pair_tick;           // race tick of the last bike-against-bike pass with this bike
    int32_t incident;            // 0 none, 1 pending, 2 pending and charged
    float landing_damping_scale; // landing-damping multiplier
    int32_t crash_counter;       // ticks of crash left; above 0 = thrown
    float thrown_pos_a[3];       // thrown rider's feet and their velocities (world)
    float thrown_vel_a[3];
    float thrown_pos_b[3];
    float thrown_vel_b[3];
    float rider_vel_ring[4][3];          // rider body velocity of the last four ticks, slot tick mod 4
    int32_t finished;                    // 1 once the rider has finished
    float contact_timer;                 // of the bike-against-bike pass, ticks toward 0
    float ref_pos[BIKE_BODIES][3];       // body positions at the last pose reset or applied frame
    float saved_lin_vel[BIKE_BODIES][3]; // kept across the world step for frame-driven riders
    float saved_ang_vel[BIKE_BODIES][3];
    uint8_t assist_flags;     // ASSIST_* bits
    float safe_frame_pos[3];  // the frame body's last finite pose seen by the bike step
    float safe_frame_quat[4]; // w, x, y, z; all 0 until the first step
};

// A new bike of the named model (the lookup of bike_model_lookup) in its rest pose around the world
// origin, in the physics world `world`. Texture names may be null (then the row's defaults are worn);
// number is cut to 7 characters. Never null.
bike* bike_create(const char* model_name, int32_t rider_id, const char* number, const char* gear_texture,
                  const char* helmet_texture, const char* bike_texture, const char* wheels_texture);
// Removes the bike's bodies and joints, frees its arrays, shape copies and plate texture, then the
// record. Null does nothing.
void bike_destroy(bike* b);
// Where a body's centre stands in the rest pose (the rider for any index past the swingarm).
const float* bike_rest_position(const bike_model& m, int32_t body);
// Every body back to its rest pose around the origin, the rider re-attached; race, robot, control,
// drive-train and crash state zeroed; set-up kept.
void bike_reset_pose(bike* b);
// Turns every body about the world origin by angle about the axis (the rotation replaces each
// body's rotation: orient a bike that is in its rest pose).
void bike_orient(bike* b, float axis_x, float axis_y, float axis_z, float angle);
// Moves every body; ref_pos is left as it was.
void bike_translate(bike* b, float dx, float dy, float dz);
void bike_disable(bike* b); // the seven bodies stop taking part in the world step
void bike_enable(bike* b);  // and take part again

// ---- parts and assets (bike_parts.cpp) ----
// Sets the mass of a wheel: the hub sphere plus 16 tube spheres around the ring, centred on the body.
void bike_wheel_mass(dBodyID body, float hub_mass, float hub_radius, float tyre_mass, float tube_radius,
                     float ring_radius);
// 1 when skin is a data name ("@" + a relative path without ".." segments): names from demos, the
// race server or the configuration reach files only through the data layer.
int bike_skin_name_ok(const char* skin);
// The skin word of a skin file name ("-fast" of "skins/red-fast-2009.png"), copied into word
// (size >= 1); 0 and an empty word when there is none.
int bike_skin_word(const char* skin, char* word, size_t size);
// part's name without its extension + the skin's word + extension (mem_alloc, caller frees); null when
// part has no '.' in its last path element or the skin has no skin word.
char* bike_skin_variant_name(const char* part, const char* skin, const char* extension);
// The part's model, worn with the skin: the skin's variant of the part (next to the part, else in
// the skin's folder), else the plain part when the skin has no variant. Null when missing, with a
// warning line when warn is set.
model* bike_load_part_model(const char* part, const char* skin, int warn);
// The skin's "_norm" map (".seq", ".png", ".ppm"), else the fallback's; 0 when none or when shader
// programs are used on fewer than two texture units.
uint32_t bike_find_normal_map(const char* skin, const char* fallback);
uint32_t bike_find_specular_map(const char* skin, const char* fallback); // likewise with "_spec"
// name with old_suffix replaced by new_suffix (mem_alloc, caller frees); null when name does not end with it.
char* bike_replace_suffix(const char* name, const char* old_suffix, const char* new_suffix);
