/*
 * Copies the player's option values into one bike by calling its setters in a single pass. The
 * small helpers read an option's value and scale it: v leaves it as it stands, clicks makes a
 * fraction of it, and damping makes a factor of it. Choice options hand over their index instead
 * of a value. Nothing is read back from the bike, and a null bike is left alone.
 */
#include "race/bike_setup.h"

#include <cmath>

#include "bike/bike_controls.h"
#include "common/settings.h"
#include "race/net_client.h"

const int32_t stop_wheelies_levels[3] = {0, 3, 2};

static float v(const number_option& o) { return (float)o.value; }
static float clicks(const number_option& o) { return (float)o.value * 0.01f; }
// The middle click is neutral: 50 gives 1.0, while 0 gives 0.5 and 100 gives 1.5, so damping never
// reaches zero within that range.
static float damping(const number_option& o) { return (float)o.value * 0.01f + 0.5f; }

void cfg_apply_bike_setup(bike* b)
{
    if (!b) return;
    bike_set_leveling(b, v(leveling_option));
    bike_set_roll_damping(b, v(roll_damping_option));
    bike_set_roll_limit_angle(b, (float)(roll_limit_angle_option.value * M_PI / 180.0));
    bike_set_roll_limit_factor(b, v(roll_limit_factor_option));
    bike_set_steering_damping(b, v(steering_damping_option));
    bike_set_steering_strength(b, v(steering_strength_option));
    bike_set_max_steering_force(b, v(max_steering_force_option));
    bike_set_arcade(b, net_client.server_no_arcade ? 0 : arcade_option.index);
    bike_set_front_antilock(b, front_brake_option.index);
    bike_set_rear_antilock(b, rear_brake_option.index);
    int32_t wheelies = stop_wheelies_option.index;
    // The range test guards the table read: index 1 gives level 3, index 2 gives level 2, and an
    // index outside 0..2 gives 0.
    bike_set_stop_wheelies(b, wheelies >= 0 && wheelies < 3 ? stop_wheelies_levels[wheelies] : 0);
    bike_set_auto_shift(b, auto_shift_option.index);
    bike_set_dab_when_stopped(b, auto_dab_option.index);
    bike_set_direct_steering(b, v(direct_steering_option));
    bike_set_slow_damping_speed(b, v(slow_damping_speed_option));
    bike_set_slow_damping_factor(b, v(slow_damping_factor_option));
    bike_set_landing_damping_falloff(b, v(land_damping_falloff_option));
    bike_set_landing_damping_factor(b, v(land_damping_factor_option));
    bike_set_auto_clutch_rpm(b, v(auto_clutch_rpms_option));
    bike_set_front_brake_torque(b, v(brake_torque_option));
    bike_set_rear_brake_torque(b, v(rear_brake_torque_option));
    // 22/15 turns miles per hour into feet per second, so 15 becomes 22.
    bike_set_max_dab_speed(b, (float)max_dab_speed_option.value * 22.0f / 15.0f);
    bike_setup_gearing(b, v(front_sprocket_adjustment_option), v(rear_sprocket_adjustment_option));
    bike_setup_fork(b, damping(fork_compression_adjustment_option), damping(fork_rebound_adjustment_option),
                    clicks(fork_spring_rate_adjustment_option), clicks(fork_preload_adjustment_option),
                    clicks(fork_oil_level_adjustment_option));
    bike_setup_shock(b, damping(shock_compression_adjustment_option), damping(shock_rebound_adjustment_option),
                     clicks(shock_spring_rate_adjustment_option), clicks(shock_preload_adjustment_option));
    bike_setup_rider_springs(b, clicks(rider_yspring_option), clicks(rider_zspring_option));
    bike_setup_rider_damping(b, clicks(rider_ydamping_option), clicks(rider_zdamping_option));
    bike_setup_mass_distribution(b, v(rider_mass_distribution_option));
}
