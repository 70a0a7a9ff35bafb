// The editor view: a top-down map of the track with the current tool's overlay, and the tool panel
// along the left edge, whose drawing also lays out its hit rectangles. Reads the editor, changes nothing
// of it but the panel's rectangles.
#pragma once

// One frame of the editor into the frame being drawn. No result.
void ed_draw();
// A flat ring on the ground plane around (x, z). No result.
void ed_draw_ring(float x, float z, float radius, float width);
// A direction arrow at the origin pointing along -z: rings at both ends, a shaft and two barbs.
void ed_draw_arrow(float radius, float length, float width);
