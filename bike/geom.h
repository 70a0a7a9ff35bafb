// geom_: the contact kernels. A tyre is a torus (centre c, axle a, ring radius R, tube radius r), a
// body part a sphere; each kernel meets one of them with one ground triangle and returns a depth
// (positive = penetrating) with the contact point and the unit normal from the ground toward the
// shape. Inputs and outputs are 32-bit floats in feet; the arithmetic inside is double.
// A triangle's normal N = (V1 - V0) x (V2 - V0) points out of the ground; edge i runs V_i -> V_i+1.
#pragma once
#include <cstdint>

// The point of the circle (centre c, axis a, radius R) closest to p; for p on the axle line, the
// first of (R,0,0), (0,R,0), (R,R,0), (0,0,R), ... that is not along the axis, laid into the plane.
void geom_closest_on_circle(float out[3], const float c[3], const float a[3], float R, const float p[3]);

// Where the line p + t d meets the plane through q with normal n: 1 and the point in out, or 0 and
// out = p when the line is parallel to the plane.
int32_t geom_line_plane(float out[3], const float p[3], const float d[3], const float q[3], const float n[3]);

// Depth of the tyre into the triangle (v: three vertices, 9 floats), its point and normal. A tyre
// lying flat (axle along the triangle's normal) or a degenerate triangle gives 0 and leaves the
// outputs alone.
float geom_torus_triangle(float point[3], float normal[3], const float c[3], const float a[3], float R, float r,
                          const float v[9]);
// geom_torus_triangle where only a contact matters: the same depth, point and normal whenever the depth
// is positive; 0 with the outputs left alone, without the edge search, when the whole ring stands
// higher than r above the triangle's plane with its lowest point beside the triangle.
float geom_torus_triangle_contact(float point[3], float normal[3], const float c[3], const float a[3], float R, float r,
                                  const float v[9]);

// Distance of the tyre's circle to the nearest edge of the triangle, or of its disc to the nearest
// corner; point and normal of that feature (the normal is not normalised when the circle does not
// touch the edge). N is the triangle's normal.
float geom_torus_triangle_edges(float point[3], float normal[3], const float c[3], const float a[3], float R, float r,
                                const float v[9], const float N[3]);

// The edge search's Newton iteration on the quartic whose roots are the stationary points of the
// distance from the line v + t e to the circle: from start t, at most 4 accepted steps; a step that
// would raise |f| is refused and a derivative below 2^-30 stops. *steps gets the accepted steps.
double geom_edge_newton(const float c[3], const float a[3], float R, const float v[3], const float e[3], double t,
                        int32_t* steps);
// The quartic itself at t (for checking the iteration).
double geom_edge_quartic(const float c[3], const float a[3], float R, const float v[3], const float e[3], double t);

// Depth of the sphere (centre s, radius rho) into the triangle, its point and normal. A centre more
// than one radius under the plane, inside the outline seen from above, keeps its depth with the
// normal (0, 1, 0) and the sphere's lowest point; outside the outline it gives 0.
float geom_sphere_triangle(float point[3], float normal[3], const float s[3], float rho, const float v[9]);

// Replaces p by its closest point on the circle, moved back by distance along dir.
void geom_ring_offset_point(float p[3], const float dir[3], const float c[3], const float a[3], float R,
                            float distance);
