// The object tools: gradients, timing gates, billboards, statues and decals picked and dragged on the map.
#pragma once
#include <cstdint>

// The left-button press on the map of object tool `tool` (9-13, 15): picks or places its object.
void ed_object_press(int32_t tool);
// One step of a stroke of object tool `tool`: the picked object follows the mouse.
void ed_object_drag(int32_t tool);
// The current tool's own keys (delete, duplicate); 1 when the key is one of them.
int32_t ed_object_key(int32_t tool, int32_t code);
