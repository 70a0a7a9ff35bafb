// The object tools: gradients, timing gates, billboards, statues and decals picked and dragged on the map.
#pragma once
#include <cstdint>

// One step of a stroke of object tool `tool` (9-13, 15): the picked object follows the mouse.
void ed_object_drag(int32_t tool);
