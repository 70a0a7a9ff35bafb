// bike_draw: one rider's bike and rider into the current 3-D view: the rigid parts at their bodies,
// the rider skinned from its pose, the head and the number plates, then an additive pass of the
// environment-mapped meshes. Game thread only, inside the scene's frame.
#pragma once
#include <cstdint>

#include "bike/rider_pose.h"

struct bike;

// How the scene sees the rider it draws.
enum : int32_t {
    VIEW_KIND_OTHER = 0,        // orbit and free cameras, and every rider but the viewed one
    VIEW_KIND_HIDDEN = 1,       // the viewed rider with "Hide 1st Person Rider" on: no rider
    VIEW_KIND_FIRST_PERSON = 2, // the viewed rider: first-person body, no head, no rider plate
};

// The parts in drawing order; bit (1 << part) in the masks below.
enum : int32_t {
    DRAW_FRAME,
    DRAW_FORK_UPPER,
    DRAW_FORK_LOWER,
    DRAW_SWINGARM,
    DRAW_FRONT_WHEEL,
    DRAW_REAR_WHEEL,
    DRAW_RIDER_BODY,
    DRAW_HEAD,
    DRAW_FRONT_PLATE,
    DRAW_SIDE_PLATES,
    DRAW_RIDER_PLATE,
    BIKE_DRAW_PARTS,
};

// The parts drawn for a view kind: pass 0 the lit pass, pass 1 the environment pass (before the
// models' own environment flags are asked).
uint32_t bike_draw_part_mask(int32_t view_kind, int32_t crash_counter, int32_t pass);

// The pose the drawing uses: the rider body tilted back about the left hip when the shoulders come
// near the bars (into a drawing-only copy; the simulated body is never written), nine bones and the
// head. 1 when every value is finite; 0 when not, and then the rider is not drawn.
int bike_draw_pose(const bike* b, rider_bones* bones, float head_position[3], float head_rotation[9],
                   float body_position[3], float body_rotation[9]);

// Draws the bike and rider; leaves lighting off, blending (ONE, ONE), unit 0 active with the
// environment map bound and the fixed-function program. The bike's bodies are not written.
void bike_draw(bike* b, int32_t view_kind, const float eye[3]);
// Binds a part's skin: maps on units 1 and 2 and their program with shaders in use (a specular map
// only with a normal map), then the diffuse texture on unit 0.
void bike_bind_part_textures(uint32_t diffuse, uint32_t normal_map, uint32_t specular_map);
// With shaders, the normal map on unit 1 (or unit 1 off) and the environment program; else nothing.
void bike_select_env_program(uint32_t normal_map);
// Inside an open quad list: a black 3 x 3 ft square at the point, and two 2 x 2 ft squares in the
// colour half_height above and below it.
void rider_draw_marker(const float point[3], const float colour[3], float half_height);
// Frees the drawing's private pose body (the physics shutdown calls it).
void bike_draw_release();
