// grader_: the terrain-grooming rig, a box chassis on eight motor-driven wheels with a blade ahead
// of it that cuts, fills or smooths the ground under it and paints tile type 0 where it works.
// Nothing in the game creates one; a caller builds, drives and steps it in the game's physics world.
#pragma once
#include <cstdint>
#include <ode/ode.h>

struct terrain;

struct grader_rig {
    dBodyID wheels[8]; // 2k left (x = -5), 2k + 1 right (x = +5), k = 0..3 front to back
    dBodyID chassis;
    dJointID hinges[8]; // hinge i: chassis and wheel i
    float speed;        // the turning part of the wheel motors
    float blade_tilt;   // vertical component of the blade direction
    float spare_a, spare_b;
    int32_t blade_mode; // 0 cut and push the soil on, 1 cut, 2 fill, 3 smooth
};

extern grader_rig* grader_active; // the rig the view of the rig shows; null while none exists

grader_rig* grader_create();        // in the game's physics world; null when it cannot be allocated
void grader_destroy(grader_rig* r); // its bodies and joints, then the record
void grader_reset(grader_rig* r);   // back at the start, at rest, with the first settings
void grader_translate(grader_rig* r, float dx, float dy, float dz);
grader_rig* grader_set_speed(grader_rig* r, float speed); // takes effect at the next grader_set_motors
void grader_set_motors(grader_rig* r, float drive);       // left wheels drive - speed, right drive + speed
grader_rig* grader_set_spare_a(grader_rig* r, float value);
grader_rig* grader_set_spare_b(grader_rig* r, float value);
grader_rig* grader_set_blade_mode(grader_rig* r, int32_t mode);
dBodyID grader_chassis_body(const grader_rig* r); // the chassis; null for no rig
// One grooming step, before the physics world steps: wheel contacts, then the blade's work.
void grader_step(grader_rig* r);
// Carries `amount` of soil downhill from grid point (x, z) along the push's signs; the walk ends
// where the soil settles or at the grid's edge. skip_first passes over the first point.
void grader_move_soil(terrain* t, int32_t x, int32_t z, const float push[2], float amount, int32_t skip_first);
// Paints the tile index `type` at the tile cell of grid point (x, z) and fits the neighbours' corners.
void grader_paint_tile(terrain* t, int32_t x, int32_t z, int32_t type);
