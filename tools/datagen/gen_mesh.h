// Mesh building for the generated bike and rider models: swept sections, lathes, prisms and boxes
// with texture coordinates into a picture atlas, optional bone weights, and the ".zm" and ".shp"
// writers. Coordinates in feet, +y up, the models face -z.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct gv3 {
    float x, y, z;
};
inline gv3 operator+(gv3 a, gv3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline gv3 operator-(gv3 a, gv3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline gv3 operator-(gv3 a) { return {-a.x, -a.y, -a.z}; }
inline gv3 operator*(gv3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(gv3 a, gv3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline gv3 cross(gv3 a, gv3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float len(gv3 a);
gv3 unit(gv3 a); // a itself when it has no length
gv3 lerp(gv3 a, gv3 b, float t);

enum : int32_t { GEN_MAX_BONES = 9 };

struct gen_vertex {
    gv3 p, n;
    float u, v;             // 0..1 over the atlas, v = 0 at the picture's top row
    float w[GEN_MAX_BONES]; // bone weights (skinned meshes only)
};

struct gen_mesh {
    float shininess = 16, alpha = 1, r = 0.3f, g = 0.3f, b = 0.3f; // specular colour and exponent
    std::vector<gen_vertex> verts;
    std::vector<int32_t> tris; // counter-clockwise seen from outside
};

struct gen_rect {
    float u0, v0, u1, v1; // pixels of the atlas, v down
};

// Where new geometry goes and how its texture coordinates scale.
struct gen_build {
    gen_mesh* mesh;
    float atlas_w, atlas_h;
};

// A station of a sweep: centre and the two unit axes that span its section.
struct gen_station {
    gv3 c, e1, e2;
    float s1 = 1, s2 = 1; // section scale along e1 and e2
};

// Sweeps a 2-D section (a along e1, b along e2) through the stations. The outside lies to the right of
// the section's direction in (a, b) (counter-clockwise circles face out). closed_section joins the last
// section point to the first; caps close both ends of a closed section. u runs along the section, v
// along the stations, over the rect.
void gen_sweep(gen_build b, const std::vector<gen_station>& st, const std::vector<float>& section_ab,
               bool closed_section, bool caps, gen_rect r, bool two_sided = false);
// Stations along a path: e1 is ref made perpendicular to the path, e2 completes the frame; radii per point.
std::vector<gen_station> gen_path_stations(const std::vector<gv3>& path, gv3 ref, const std::vector<float>& r1,
                                           const std::vector<float>& r2);
std::vector<float> gen_circle(int32_t segments); // counter-clockwise unit circle, first point repeated
std::vector<float> gen_rounded_rect(float hw, float hh, float round, int32_t corner_segments); // closed, ccw
// A tube of constant or tapering radius along a path (closed circles, capped).
void gen_tube(gen_build b, const std::vector<gv3>& path, float r0, float r1, int32_t segments, gv3 ref, gen_rect r);
// A solid of revolution about the +x axis through the origin: profile points (radius, x) traced with the
// outside on the right; segments around.
void gen_lathe_x(gen_build b, const std::vector<float>& profile_rx, int32_t segments, gen_rect r, float phase = 0);
// Ellipsoid about a centre with axes ex, ey, ez (unit) and radii.
void gen_ellipsoid(gen_build b, gv3 c, gv3 ex, gv3 ey, gv3 ez, gv3 radii, int32_t around, int32_t rings, gen_rect r);
// Box with hard edges; axes unit, half sizes h. Every face maps the whole rect.
void gen_box(gen_build b, gv3 c, gv3 ax, gv3 ay, gv3 az, gv3 h, gen_rect r);
// A flat plate extruded across x from x0 to x1: the polygon is in (z, y), any simple polygon.
// The two faces map the polygon's bounds onto face_rect (u follows -z on the +x face and +z on the -x
// face, so that lettering reads from either side); the rim maps onto rim_rect.
void gen_prism_x(gen_build b, const std::vector<float>& zy, float x0, float x1, gen_rect face_rect, gen_rect rim_rect);
// One quad a b c d, counter-clockwise seen from outside; a takes the rect's bottom-left corner.
void gen_quad(gen_build b, gv3 a, gv3 bb, gv3 c, gv3 d, gen_rect r);

void gen_translate(gen_mesh& m, size_t first, gv3 d);
void gen_mirror_copy_x(gen_mesh& m, size_t first); // appends the mirror image (x -> -x) of verts from first
// Sets every vertex from `first` on to the weights fn gives for its rest position.
template <typename Fn> void gen_weights(gen_mesh& m, size_t first, Fn fn)
{
    for (size_t i = first; i < m.verts.size(); i++) {
        for (float& w : m.verts[i].w) w = 0;
        fn(m.verts[i].p, m.verts[i].w);
    }
}
int32_t gen_triangle_count(const std::vector<gen_mesh>& meshes);

// ".zm" text: version 1 (rigid) when bones is 0, else version 2 with that many weights per vertex.
std::vector<uint8_t> gen_zm_bytes(const std::vector<gen_mesh>& meshes, int32_t bones);

struct gen_sphere {
    gv3 c;
    float radius, friction, spring, damping;
};
std::vector<uint8_t> gen_shp_bytes(const std::vector<gen_sphere>& spheres);
