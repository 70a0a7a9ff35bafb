// ui_set_projection: the perspective of every 3-D frame and of the screens drawn in front of it.
#pragma once

// Viewport over the whole window, a frustum from the "Field Of View" setting (near 0.25 ft, far
// 5000 ft; a window wider than 4:3 keeps the 4:3 vertical extent), view_tan set to the half extents
// at distance 1, and the model-view matrix current and the identity. No result.
void ui_set_projection(float width, float height);
