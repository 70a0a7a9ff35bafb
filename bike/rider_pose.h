// rider_pose: the rider's visible pose derived from the bodies as they stand (head, arms on the grips,
// feet on the pegs, dabbing or flying apart while thrown). Reads the bodies, never writes them.
#pragma once
#include <ode/ode.h>

#include "bike/bike_model.h"

struct bike;

// The pose handed to the skinned rider model: per bone its joint's world position and the world
// directions of the model's x, y and z axes.
struct rider_bones {
    float bone_positions[RIDER_BONES][3];
    float bone_axes[RIDER_BONES][9];
};

// Pushes the GL model-view matrix and multiplies in the body's pose; position and row-major rotation out.
void rider_push_body_transform(dBodyID body, float position[3], float rotation[9]);
// The head's world position and row-major rotation (columns x, y, z; the face looks along -z).
void rider_pose_head(const bike* b, float position[3], float rotation[9]);
// The joint between two bones of lengths l1 and l2 from root toward target, bent toward pole. The
// reach is at most 95 % of l1 + l2; a target on the root, a target nearer than |l1 - l2| or a pole on
// the line still give a finite joint.
void rider_ik_two_bone(float middle[3], const float root[3], float l1, const float target[3], float l2,
                       const float pole[3]);
void rider_pose_arms(const bike* b, rider_bones* bones); // bones 0 to 3
// World positions of the feet and, where asked (non-null), how firmly each is planted.
void rider_pose_legs(const bike* b, float left[3], float* left_weight, float right[3], float* right_weight);
void rider_pose_leg_bones(const bike* b, rider_bones* bones);  // bones 4 to 7
void rider_pose_torso_bone(const bike* b, rider_bones* bones); // bone 8
