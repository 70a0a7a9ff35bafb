// The object tools: gradients, timing gates, billboards, statues and decals picked, moved, turned,
// painted, deleted and duplicated on the map.
#pragma once
#include <cstdint>

float ed_pick_radius(); // 1 % of the window height in map units, at least 1

// The left-button press on the map of object tool `tool` (9-13, 15): picks or places its object.
void ed_object_press(int32_t tool);
// One step of a stroke of object tool `tool`: the picked object follows the mouse.
void ed_object_drag(int32_t tool);
// The current tool's own keys (Delete, "x", "X", "d"); 1 when the key is one of them.
int32_t ed_object_key(int32_t tool, int32_t code);

void ed_gradient_point_pick();   // Gradient Edit's press: picks a profile point or splits a segment
void ed_statue_delete_nearest(); // the editable statue under the mouse is deleted
// A copy of the selected decal, selected: step 0 at the mouse, 1 one spacing step toward it.
void ed_decal_place(int32_t step);
void ed_decal_pick();                    // the Decals tool's press
void ed_decal_delete_near(float radius); // decals within radius of the mouse (0: half the pick radius)
