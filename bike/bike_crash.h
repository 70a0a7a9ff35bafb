// bike_crash: throwing the rider off, the ejection test, the crash branch of the bike step with its
// recovery springs, and the thrown rider's two feet.
#pragma once
#include <ode/ode.h>

struct bike;

enum : int { BIKE_CRASH_TICKS = 512 }; // 4 s once the rider has slowed below 2 ft/s

// The rider comes off: the rider joint lets go, the feet start where the leg pose puts them with the
// rider body's velocity there, and crash_counter becomes 512.
void bike_throw_rider(bike* b);
// Throws the rider (only while riding) when he moves faster than 31 ft/s against the frame or felt
// more than 43 g over the last four ticks; a negative contact_timer blocks both.
void bike_check_ejection(bike* b);
// While crash_counter > 0: the hold-on springs or the count-down, the recovery, the re-attachment at 0.
void bike_crash_branch(bike* b);
// The springs that draw rider and bike together while the counter runs (and one foot to its peg).
void bike_crash_recovery(bike* b);
// The dab factor's decay, and while thrown the two feet's motion.
void rider_thrown_step(bike* b);
// Keeps point within distance of the anchor; along the leg the foot takes the body's speed there.
void rider_thrown_distance(dBodyID body, const float anchor[3], float distance, float point[3], float velocity[3]);
// Keeps point on the positive side of the plane; across it the foot takes the body's speed there.
void rider_thrown_plane(dBodyID body, const float plane_point[3], const float normal[3], float point[3],
                        float velocity[3]);
// The rider body at the seat with the frame's rotation and the rider joint attached again.
void bike_reattach_rider(bike* b);
// The rider's hinge-2 attached to the frame wherever the frame is: anchor 50 ft ahead of the bike at
// seat height, axis 1 (0, 1, 1) locked by zero stops, axis 2 across the frame.
void bike_attach_rider_joint(bike* b);
