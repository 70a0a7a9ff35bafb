// Setters, set-up and getters of a bike, and the small body and lap helpers the dynamics and the
// robot riders share.
#include "bike/bike_controls.h"

#include <cmath>

#include "bike/bike.h"
#include "services/tex.h"
#include "world/track.h"

namespace {

// Stores control inputs, tuning and rider aids in the bike record, reads them back, and adds
// helpers for body motion and lap progress. The plain setters go through clamp_value, some by way
// of input_unless_crashed, which also looks at crash_counter. The on/off aids share one byte,
// packed by set_bits and unpacked by getters using the same shifts. The composite set-up functions
// work from b->model, so that must be filled in first, and the mass split also needs the frame and
// rider bodies to exist.
constexpr float pi_f = 3.1415927f;

// Into [low, high]; NaN counts as 0 (a NaN input must not become full lock or full throttle).
float clamp_value(float v, float low, float high)
{
    // This must come before the comparisons: both are false for a NaN, which would otherwise pass
    // through unchanged.
    if (std::isnan(v)) v = 0.0f;
    return v < low ? low : v > high ? high : v;
}

float input_unless_crashed(const bike* b, float v, float low, float high)
{
    // The crash takes effect when the setter is called; a value stored before the crash stays
    // until then.
    return b->crash_counter >= 1 ? 0.0f : clamp_value(v, low, high);
}

void set_bits(bike* b, uint8_t mask, int32_t value, int shift)
{
    // The unsigned cast keeps the shift defined for negative values, and the mask protects the
    // neighbouring bits. For a one-bit flag a value of 2 shifts outside the mask and so clears it.
    b->assist_flags = uint8_t((b->assist_flags & ~mask) | ((uint32_t(value) << shift) & mask));
}

int32_t lowered_gear(const bike* b, int32_t g)
{
    // Steps down until a usable ratio is found; a NaN ratio counts as unusable. With no ratio at
    // index 5, asking for 5 gives 4. Index 0 is accepted without looking at its ratio.
    g = g < 0 ? 0 : g > 5 ? 5 : g;
    while (g >= 1 && !(b->model.gear_ratios[g] > 0.0f)) g--;
    return g;
}

// range[0] + clamp(fraction, 0, 1) x (range[1] - range[0]).
float in_range(const float range[2], float fraction)
{
    // The range need not ascend: fraction 0 gives the first entry and 1 the second, whichever is
    // larger.
    return range[0] + clamp_value(fraction, 0.0f, 1.0f) * (range[1] - range[0]);
}

} // namespace

void bike_set_throttle(bike* b, float value) { b->throttle = input_unless_crashed(b, value, 0, 1); }
// Clutch, brakes and steering keep following their input during a crash, unlike throttle, sit_dab,
// back_up and lean.
void bike_set_clutch(bike* b, float value) { b->clutch = clamp_value(value, 0, 1); }
void bike_set_front_brake(bike* b, float value) { b->front_brake = clamp_value(value, 0, 1); }
void bike_set_rear_brake(bike* b, float value) { b->rear_brake = clamp_value(value, 0, 1); }
void bike_set_steer(bike* b, float value) { b->steer = clamp_value(value, -1, 1); }
void bike_set_sit_dab(bike* b, float value) { b->sit_dab = input_unless_crashed(b, value, 0, 1); }
void bike_set_back_up(bike* b, float value) { b->back_up = input_unless_crashed(b, value, 0, 1); }
void bike_set_lean(bike* b, float value) { b->lean = input_unless_crashed(b, value, -1, 1); }

void bike_shift(bike* b, int32_t request)
{
    // Acts on a change of request, not on its being held. From gear 2, with all ratios present,
    // the requests 1, 1, 0, 1 give gears 3, 3, 3, 4. Going straight from 1 to -1 also counts as a
    // change. During a crash even the 0 is ignored, so the old request stays remembered
    // afterwards.
    if (b->crash_counter > 0 || request == b->shift_request || request < -1 || request > 1) return;
    b->shift_request = request;
    // An upshift onto a missing gear falls back to the present one, but the request is still used
    // up.
    b->gear = lowered_gear(b, b->gear + request);
}

// Works during a crash too and leaves shift_request alone, so it neither arms nor blocks the next
// shift.
void bike_set_gear(bike* b, int32_t gear) { b->gear = lowered_gear(b, gear); }

void bike_set_roll_damping(bike* b, float value) { b->roll_damping = clamp_value(value, 0, 200); }
void bike_set_leveling(bike* b, float value) { b->leveling = clamp_value(value, 0, 200); }
void bike_set_roll_limit_factor(bike* b, float value) { b->roll_limit_factor = clamp_value(value, 0, 64); }
void bike_set_roll_limit_angle(bike* b, float value) { b->roll_limit_angle = clamp_value(value, 0, pi_f); }
void bike_set_steering_damping(bike* b, float value) { b->steering_damping = clamp_value(value, 0, 100); }
void bike_set_steering_strength(bike* b, float value) { b->steering_strength = clamp_value(value, 0, 200); }
void bike_set_max_steering_force(bike* b, float value) { b->max_steering_force = clamp_value(value, 0, 1000); }
void bike_set_direct_steering(bike* b, float value) { b->direct_steering = clamp_value(value, 0, 1); }
void bike_set_slow_damping_speed(bike* b, float value) { b->slow_damping_speed = clamp_value(value, 0, 100); }
// The range starts above 0, so a NaN ends up as 1 here, not 0.
void bike_set_slow_damping_factor(bike* b, float value) { b->slow_damping_factor = clamp_value(value, 1, 10); }
void bike_set_landing_damping_falloff(bike* b, float value) { b->landing_damping_falloff = clamp_value(value, 0, 1); }
void bike_set_landing_damping_factor(bike* b, float value) { b->landing_damping_factor = clamp_value(value, 1, 3); }
void bike_set_auto_clutch_rpm(bike* b, float value) { b->auto_clutch_rpm = clamp_value(value, 0, 5000); }
void bike_set_front_brake_torque(bike* b, float value) { b->front_brake_torque = clamp_value(value, 0, 500); }
void bike_set_rear_brake_torque(bike* b, float value) { b->rear_brake_torque = clamp_value(value, 0, 500); }
// The top is the dab support's 15 ft/s plus 15.
void bike_set_max_dab_speed(bike* b, float value) { b->max_dab_speed = clamp_value(value, 7, 15 + 15); }

void bike_set_direct_steer_flag(bike* b, int32_t on) { set_bits(b, ASSIST_DIRECT_STEER, on, 0); }
// Level 2 shifts to 4 and sets the upper bit alone; level 3 shifts to 6 and sets both. Only two
// bits are kept, so level 4 stores 0.
void bike_set_stop_wheelies(bike* b, int32_t level) { set_bits(b, ASSIST_WHEELIE_CUT | ASSIST_STOPPIE_CUT, level, 1); }
void bike_set_front_antilock(bike* b, int32_t on) { set_bits(b, ASSIST_FRONT_ANTILOCK, on, 3); }
void bike_set_rear_antilock(bike* b, int32_t on) { set_bits(b, ASSIST_REAR_ANTILOCK, on, 4); }
void bike_set_auto_shift(bike* b, int32_t on) { set_bits(b, ASSIST_AUTO_SHIFT, on, 5); }
void bike_set_dab_when_stopped(bike* b, int32_t on) { set_bits(b, ASSIST_DAB_WHEN_STOPPED, on, 6); }
void bike_set_arcade(bike* b, int32_t on) { set_bits(b, ASSIST_ARCADE, on, 7); }

void bike_setup_gearing(bike* b, float countershaft_adjustment, float rear_adjustment)
{
    // An adjustment that is not a number leaves the stock sprocket; huge ones stop at 3 teeth or 1000.
    float front = clamp_value(b->model.countershaft_teeth + clamp_value(countershaft_adjustment, -1000, 1000), 3, 1000);
    // The adjustment is clamped before the addition, so a NaN or an infinity cannot reach the sum.
    // The outer lower bound of 3 also keeps the division below away from zero.
    float rear = clamp_value(b->model.rear_teeth + clamp_value(rear_adjustment, -1000, 1000), 3, 1000);
    // Stock sprockets of 13 and 50 with adjustments +1 and -2 give 48 / 14, about 3.43.
    b->final_drive = rear / front;
}

void bike_setup_fork(bike* b, float compression, float rebound, float spring, float preload, float oil)
{
    // Factor 1 keeps the model's base, 2 doubles it and 0 or NaN removes the damping. The spring,
    // preload and oil arguments are positions within a range instead, where NaN picks the first
    // entry.
    b->fork_compression = clamp_value(compression, 0, 2) * b->model.fork_compression_base;
    b->fork_rebound = clamp_value(rebound, 0, 2) * b->model.fork_rebound_base;
    b->fork_spring = in_range(b->model.fork_spring_range, spring);
    b->fork_preload = in_range(b->model.fork_preload_range, preload);
    b->fork_oil_level = in_range(b->model.fork_oil_range, oil);
}

void bike_setup_shock(bike* b, float compression, float rebound, float spring, float preload)
{
    b->shock_compression = clamp_value(compression, 0, 2) * b->model.shock_compression_base;
    b->shock_rebound = clamp_value(rebound, 0, 2) * b->model.shock_rebound_base;
    b->shock_spring = in_range(b->model.shock_spring_range, spring);
    b->shock_preload = in_range(b->model.shock_preload_range, preload);
}

void bike_setup_rider_springs(bike* b, float vertical, float forward)
{
    // Stored as given, without scaling by the model, unlike the fork and shock values.
    b->rider_vertical_spring = clamp_value(vertical, 0, 1);
    b->rider_forward_spring = clamp_value(forward, 0, 1);
}

void bike_setup_rider_damping(bike* b, float vertical, float forward)
{
    b->rider_vertical_damping = clamp_value(vertical, 0, 1);
    b->rider_forward_damping = clamp_value(forward, 0, 1);
}

void bike_setup_mass_distribution(bike* b, float share)
{
    // ODE refuses a body without mass; NaN keeps the stock third.
    float d = std::isnan(share) ? 1.0f / 3.0f : clamp_value(share, 0.01f, 1.0f);
    // The split moves mass between the two bodies and keeps their sum. With a frame of 200, a
    // rider of 150 and d = 1/3, the frame body gets 300 and the rider body 50.
    const bike_model& m = b->model;
    dMass mass;
    dMassSetBoxTotal(&mass, m.frame_mass + (1.0f - d) * m.rider_mass, m.frame_box[0], m.frame_box[1], m.frame_box[2]);
    dBodySetMass(b->bodies[BODY_FRAME], &mass);
    // A sphere of radius 1 gives the rider the same inertia about each axis, 0.4 x mass, so it
    // follows the share: 20 for a mass of 50.
    dMassSetSphereTotal(&mass, d * m.rider_mass, 1.0);
    dBodySetMass(b->bodies[BODY_RIDER], &mass);
}

void bike_setup_defaults(bike* b)
{
    bike_setup_gearing(b, 0, 0);
    // Factors of 1 keep the base damping, 0.5 picks the middle of the spring and preload ranges,
    // and the final 0 picks the first entry of the oil range.
    bike_setup_fork(b, 1, 1, 0.5f, 0.5f, 0);
    bike_setup_shock(b, 1, 1, 0.5f, 0.5f);
    bike_setup_rider_springs(b, 0.5f, 0.5f);
    bike_setup_rider_damping(b, 0.5f, 0.5f);
    // From here the fields are written directly, past the clamps, so a changed default must itself
    // lie within its setter's range. Gear, control inputs and the mass split are not touched.
    b->roll_damping = 60;
    b->leveling = 20;
    b->roll_limit_factor = 10;
    b->roll_limit_angle = pi_f / 4;
    b->steering_damping = 45;
    b->steering_strength = 75;
    b->max_steering_force = 400;
    b->direct_steering = 1;
    b->slow_damping_speed = 0;
    b->slow_damping_factor = 1;
    b->landing_damping_falloff = 0.25f;
    b->landing_damping_factor = 2;
    b->auto_clutch_rpm = 5000;
    b->front_brake_torque = 250;
    b->rear_brake_torque = 250;
    b->max_dab_speed = 30;
    // With the value 13 (8 + 4 + 1) this turns on direct steering, wheelie level 2 and the front
    // antilock, and leaves the other aids off.
    b->assist_flags = ASSIST_DEFAULT;
}

const char* bike_model_name(const bike* b) { return b->model.name; }
const char* bike_model_class(const bike* b) { return b->model.engine_class; }
const char* bike_number_text(const bike* b) { return b->number; }
dBodyID bike_frame_body(const bike* b) { return b->bodies[BODY_FRAME]; }
dBodyID bike_rider_body(const bike* b) { return b->bodies[BODY_RIDER]; }
int32_t bike_gear(const bike* b) { return b->gear; }
float bike_clutch(const bike* b) { return b->clutch; }
float bike_throttle(const bike* b) { return b->throttle; }
const char* bike_texture_name(const bike* b) { return tex_name_of(b->bike_texture); }
const char* bike_wheels_texture_name(const bike* b) { return tex_name_of(b->wheels_texture); }
const char* bike_helmet_texture_name(const bike* b) { return tex_name_of(b->helmet_texture); }
const char* bike_gear_texture_name(const bike* b) { return tex_name_of(b->gear_texture); }
int32_t bike_incident_pending(const bike* b) { return b->incident != 0 && b->finished == 0; }

float bike_speed_mph(const bike* b)
{
    const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    const dReal* r = dBodyGetRotation(b->bodies[BODY_FRAME]);
    // Elements 2, 6 and 10 are the body's z axis in world space. Forward is -z, hence the minus
    // sign below, and rolling backwards gives a negative speed.
    float along_z = float(v[0] * r[2] + v[1] * r[6] + v[2] * r[10]);
    // 22 ft/s is 15 mph, so 44 ft/s reads as 30.
    return -along_z * 15.0f / 22.0f;
}

float bike_top_rpm(const bike* b) { return b->model.top_rpm; }
int32_t bike_direct_steer_flag(const bike* b) { return b->assist_flags & 1; }
// Two bits come back as one number, matching the level given to bike_set_stop_wheelies.
int32_t bike_stop_wheelies(const bike* b) { return (b->assist_flags >> 1) & 3; }
int32_t bike_front_antilock(const bike* b) { return (b->assist_flags >> 3) & 1; }
int32_t bike_rear_antilock(const bike* b) { return (b->assist_flags >> 4) & 1; }
int32_t bike_auto_shift(const bike* b) { return (b->assist_flags >> 5) & 1; }
int32_t bike_dab_when_stopped(const bike* b) { return (b->assist_flags >> 6) & 1; }
int32_t bike_arcade(const bike* b) { return (b->assist_flags >> 7) & 1; }
float bike_direct_steering(const bike* b) { return b->direct_steering; }
float bike_slow_damping_speed(const bike* b) { return b->slow_damping_speed; }
float bike_slow_damping_factor(const bike* b) { return b->slow_damping_factor; }
float bike_leveling(const bike* b) { return b->leveling; }
float bike_max_steering_force(const bike* b) { return b->max_steering_force; }
float bike_roll_damping(const bike* b) { return b->roll_damping; }
float bike_roll_limit_angle(const bike* b) { return b->roll_limit_angle; }
float bike_roll_limit_factor(const bike* b) { return b->roll_limit_factor; }
float bike_steering_damping(const bike* b) { return b->steering_damping; }
float bike_steering_strength(const bike* b) { return b->steering_strength; }

float bike_body_lean_angle(dBodyID body)
{
    const dReal* p = dBodyGetPosition(body);
    dVector3 u, f;
    // This yields a world point one unit along the axis; subtracting the body's position turns it
    // into a direction.
    dBodyGetRelPointPos(body, 0, 1, 0, u);
    dBodyGetRelPointPos(body, 0, 0, -1, f);
    float hx = float(f[0] - p[0]), hz = float(f[2] - p[2]);
    float length = std::sqrt(hx * hx + hz * hz);
    // Forward axis (nearly) vertical: there is no horizontal forward to lean from.
    if (!(length > 1e-6f)) return 0.0f;
    hx /= length, hz /= length;
    // The horizontal forward turned a quarter to the right: facing -z, (0, -1) gives (1, 0), which
    // is +x.
    float rx = -hz, rz = hx;
    // d is the sine of the lean. At 30 degrees to the right d = 0.5, and acos(0.5) - pi/2 is about
    // -0.52. Only the sideways part of the up axis counts, so a body exactly upside down also
    // reads 0.
    float d = float(u[0] - p[0]) * rx + float(u[2] - p[2]) * rz;
    // Rounding can carry d just past 1, where acos would return NaN.
    d = d < -1.0f ? -1.0f : d > 1.0f ? 1.0f : d;
    return std::acos(d) - pi_f / 2;
}

void bike_body_match_velocity(dBodyID body, float k, const float target[3])
{
    const dReal* v = dBodyGetLinearVel(body);
    float dx = float(v[0]) - target[0], dy = float(v[1]) - target[1], dz = float(v[2]) - target[2];
    float squared = dx * dx + dy * dy + dz * dz;
    // 0.0625 is 0.25 squared. The negated test also returns on a NaN, so no NaN force reaches the
    // body.
    if (!(squared > 0.0625f)) return;
    float length = std::sqrt(squared);
    // Strength climbs from 0 at a difference of 0.25 ft/s to full at 1.5. A horizontal difference
    // of 1 ft/s gives 0.75 x 0.8 = 0.6 of k.
    float s = (length - 0.25f) * 0.8f;
    s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
    // No vertical force is added, yet a vertical difference still counts in length, so it shrinks
    // the horizontal share of the push.
    dBodyAddForce(body, -s * k * dx / length, 0, -s * k * dz / length);
}

static int32_t segment_end(int32_t position)
{
    // gate_order holds the first lap and then one lap that repeats. With 5 first-lap gates and 4
    // per lap, position 10 reads entry 5 + 5 % 4 = 6. The caller must rule out a negative position
    // and a lap of no gates.
    int32_t entry = position < first_lap_gates ? gate_order[position]
                                               : gate_order[first_lap_gates + (position - first_lap_gates) % lap_gates];
    return entry < GATE_NO_SEGMENT;
}

int32_t rider_segment_of_gate_count(int32_t n)
{
    // The lap_gates test guards the remainders and the division by it further down.
    if (gate_order == nullptr || lap_gates < 1 || n <= 0) return 0;
    int32_t ends = 0;
    if (n < first_lap_gates) {
        for (int32_t i = 0; i < n; i++) ends += segment_end(i);
        return ends;
    }
    int32_t k = n - first_lap_gates;
    // Only the unfinished lap is walked; whole laps are multiplied. With 5 first-lap gates, 4 per
    // lap and n = 15, k is 10: two full laps, and the loop covers positions 13 and 14. At n = 5
    // the loop is empty and the result is first_lap_segments.
    for (int32_t i = n - k % lap_gates; i < n; i++) ends += segment_end(i);
    return first_lap_segments + (k / lap_gates) * lap_segments + ends;
}
