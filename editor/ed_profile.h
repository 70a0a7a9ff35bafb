// Gradient evaluation: profile slopes, Hermite segments and values along the selected gradient,
// linear and radial distances, heights of the committed grid at coarser levels, and the two panel
// actions that build profiles (Copy Gradient, Set From Terrain). Every evaluation reads the
// selected gradient and gives 0 when none is selected.
#pragma once
#include <cstdint>

struct terrain;

double ed_profile_slope(int32_t i);            // slope of the selected profile at point i (0 with < 2 points)
float ed_profile_hermite(int32_t i, float u);  // height on Curve segment i at fraction u of its length
float ed_profile_eval(float t);                // height of the selected profile at distance t
float ed_gradient_linear_at(float x, float z); // profile at the projection of (x, z) on the axis
float ed_gradient_radial_at(float x, float z); // profile at the radial distance from the axis start
// Height of grid vertex (x, z) on the surface of the level-lambda grid of the committed heights.
float ed_height_on_level(const terrain* t, int32_t level, int32_t x, int32_t z);
// Height at map point (x, z) on the surface of the level-lambda grid of the committed heights.
float ed_height_at_on_level(const terrain* t, int32_t level, float x, float z);
void ed_gradient_copy();         // a copy of the selected gradient 10 units to its right, selected
void ed_gradient_from_terrain(); // the selected profile follows the committed ground along its axis
