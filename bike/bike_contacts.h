// A bike's contacts of one race tick, made before the world step into contact_group: the tyres and
// body parts against the ground, every part against the track's statues, and bike against bike. The
// same pass starts two kinds of crash (rider upside down on the ground, rider into a statue) and
// raises incident when a body part scrapes the ground.
#pragma once
#include <cstdint>
#include <ode/ode.h>

struct bike;
struct shape;

// Part mask bits: which parts of a bike touched.
enum : int32_t {
    PART_FRAME = 1,
    PART_FRONT_WHEEL = 2,
    PART_REAR_WHEEL = 4,
    PART_FORK_UPPER = 8,
    PART_FORK_LOWER = 16,
    PART_SWINGARM = 32,
    PART_RIDER = 64,
};

// The scratch lists the statue query merges cell lists into (bike/'s own; main opens them at
// start-up, and they grow on first use when it has not). Open: empty, room for 16 each. Close: freed,
// safe when never opened. No result.
void bike_contacts_open();
void bike_contacts_close();

// Ground contacts, then the statues near the frame body; a statue touched gets this tick as its hit tick.
void bike_world_contacts(bike* b);
// The tyres' and parts' ground contact joints: 1 when anything touches the ground, else 0.
int32_t bike_terrain_contacts(bike* b);
// The contact step of a rider driven by state frames: nothing, 0.
int32_t bike_remote_contacts(bike* b);
// All parts of the bike against one shape (on body, or fixed when body is null) at the pose: the mask of
// the bike's parts that touched. force_mode != 0 pushes with forces instead of joints; skip_front leaves
// out the front wheel and the fork.
int32_t bike_collide_shape(bike* b, shape* s, dBodyID body, const float position[3], const float rotation[9],
                           int32_t force_mode, int32_t skip_front);
// bike_collide_shape with joints and every part, then the rider's impact crash (over 20 ft/s relative).
int32_t bike_collide_object(bike* b, shape* s, dBodyID body, const float position[3], const float rotation[9]);
// Every part of a against every part of b, and the contact timers of who struck whom: b's part mask.
// online: only a's front wheel and fork meet b's front wheel and fork.
int32_t bike_pair_collide(bike* a, bike* b, int32_t online);

// A sphere about the frame body that holds everything bike_pair_collide tests at the bodies' present
// poses (every shape's bounding sphere, every tyre's ring and tube), with a margin for rounding.
struct bike_reach {
    double centre[3];
    double radius; // NaN when a body's position is not finite
};
bike_reach bike_pair_reach(const bike* b);
// True when the two spheres are apart: bike_pair_collide of the two bikes (either way round, online or
// not) would touch nothing and change nothing. False when either is not finite.
bool bike_reaches_apart(const bike_reach& a, const bike_reach& b);

// A body's pose as the shape tests take it: position and row-major 3 x 3 rotation in 32-bit floats.
void bike_body_pose(dBodyID body, float position[3], float rotation[9]);
