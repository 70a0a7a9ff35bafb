// Mesh building for the bike and rider models (see gen_mesh.h).
#include "gen_mesh.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

// Builds triangle meshes in memory and turns finished meshes and collision spheres into text
// bytes. The shape builders append vertices and triangles to the mesh that gen_build points at,
// with texture pixels scaled by the atlas size. Tubes and ellipsoids are reduced to stations plus
// a closed section and handed to gen_sweep; boxes and prism rims are made of gen_quad calls, while
// the lathe lays its own grid. Triangle indices count from the start of the mesh, so a caller
// notes verts.size() before building and later passes it as first to move or mirror just that
// part.
float len(gv3 a) { return std::sqrt(dot(a, a)); }
gv3 unit(gv3 a)
{
    float l = len(a);
    return l > 0 ? a * (1.0f / l) : a;
}
// t is not clamped: 0 gives a, 1 gives b, and values outside that range run on past the ends.
gv3 lerp(gv3 a, gv3 b, float t) { return a + (b - a) * t; }

// Bone weights start at zero; a skinned mesh has to fill them afterwards, as gen_weights does.
static gen_vertex vertex(gv3 p, gv3 n, float u, float v)
{
    gen_vertex x{p, n, u, v, {}};
    return x;
}

// Adds the face's unnormalised cross product to its three corners, so large faces weigh more in
// the smooth normal and zero-area ones nothing. node maps a mesh vertex to its accumulator, which
// lets several vertices share one normal. The length returned is twice the area: legs of 3 and 4
// at a right angle give 12.
static float tri_normal_add(std::vector<gv3>& acc, const std::vector<gen_vertex>& v, int32_t a, int32_t b, int32_t c,
                            const std::vector<int32_t>& node)
{
    gv3 n = cross(v[b].p - v[a].p, v[c].p - v[a].p);
    acc[node[a]] = acc[node[a]] + n;
    acc[node[b]] = acc[node[b]] + n;
    acc[node[c]] = acc[node[c]] + n;
    return len(n);
}

// Works in a fixed order: vertex grid, side triangles, smooth normals, caps, back faces. The caps
// must follow the normals, or their faces would bend the shading of the end rows; the back faces
// come last so that they copy the caps too.
void gen_sweep(gen_build b, const std::vector<gen_station>& st, const std::vector<float>& ab, bool closed_section,
               bool caps, gen_rect r, bool two_sided)
{
    gen_mesh& m = *b.mesh;
    int32_t K = (int32_t)ab.size() / 2, S = (int32_t)st.size();
    // With fewer than two section points or stations the mesh is left untouched. The division by S
    // - 1 and the use of st[S - 2] below rely on this.
    if (K < 2 || S < 2) return;
    int32_t cols = closed_section ? K + 1 : K; // a closed section repeats its first point for the uv seam
    int32_t base = (int32_t)m.verts.size();
    // running length along the section for u
    std::vector<float> along(cols, 0.0f);
    // The modulo lets the extra column of a closed section measure the edge back to the first
    // point. For a four-point circle the edges are equal, so the five columns get 0, 0.25, 0.5,
    // 0.75 and 1 of the u range.
    for (int32_t k = 1; k < cols; k++) {
        int32_t a = (k - 1) % K, c = k % K;
        along[k] = along[k - 1] + std::hypot(ab[2 * c] - ab[2 * a], ab[2 * c + 1] - ab[2 * a + 1]);
    }
    // A section whose points all coincide has no length; dividing by 1 keeps u finite.
    float total = along[cols - 1] > 0 ? along[cols - 1] : 1.0f;
    // handedness of each station: the outside is on the right of the section's direction
    std::vector<int32_t> node;
    for (int32_t i = 0; i < S; i++)
        for (int32_t k = 0; k < cols; k++) {
            const gen_station& s = st[i];
            // The seam column reuses point 0 for its position but keeps its own u, so the texture
            // ends at u1 there instead of running backwards to u0.
            int32_t kk = k % K;
            gv3 p = s.c + s.e1 * (ab[2 * kk] * s.s1) + s.e2 * (ab[2 * kk + 1] * s.s2);
            float u = (r.u0 + (r.u1 - r.u0) * along[k] / total) / b.atlas_w;
            float v = (r.v0 + (r.v1 - r.v0) * i / (S - 1)) / b.atlas_h;
            m.verts.push_back(vertex(p, {0, 0, 0}, u, v));
            // Nodes are numbered by K and not by cols: with K = 4, columns 0 and 4 of row 1 are
            // separate vertices but both have node 4, and so share a normal.
            node.push_back(i * K + kk);
        }
    // Marks where this sweep's triangles begin, so that geometry already in the mesh stays out of
    // the normals and the back faces.
    size_t first_tri = m.tris.size();
    for (int32_t i = 0; i + 1 < S; i++) {
        gv3 t = st[i + 1].c - st[i].c;
        // Tested for each span, as the section's axes may be left-handed against the direction of
        // travel. With e1 = +x, e2 = +y and travel toward -z the dot product is negative, and the
        // winding is reversed to keep the faces outward.
        bool flip = dot(cross(st[i].e1, st[i].e2), t) < 0;
        for (int32_t k = 0; k + 1 < cols; k++) {
            int32_t p00 = base + i * cols + k, p01 = p00 + 1, p10 = p00 + cols, p11 = p10 + 1;
            // With (e1, e2, t) right-handed, a section walked counter-clockwise gives (p00, p01, p11)
            // facing out; the outside is then on the right of the walk.
            if (!flip)
                m.tris.insert(m.tris.end(), {p00, p01, p11, p00, p11, p10});
            else
                m.tris.insert(m.tris.end(), {p00, p10, p11, p00, p11, p01});
        }
    }
    // smooth normals over the grid (joined across the uv seam); zero-area faces add nothing, so a
    // repeated section point makes a hard edge
    std::vector<gv3> acc((size_t)S * K, gv3{0, 0, 0});
    // Sized for the whole mesh because triangles hold mesh-wide indices; only the entries from
    // base on are filled and read.
    std::vector<int32_t> map(m.verts.size(), 0);
    for (size_t i = 0; i < node.size(); i++) map[base + i] = node[i];
    for (size_t t = first_tri; t < m.tris.size(); t += 3)
        tri_normal_add(acc, m.verts, m.tris[t], m.tris[t + 1], m.tris[t + 2], map);
    for (size_t i = 0; i < node.size(); i++) m.verts[base + i].n = unit(acc[node[i]]);
    if (caps && closed_section) {
        for (int end = 0; end < 2; end++) {
            const gen_station& s = st[end ? S - 1 : 0];
            // Points away from the body at either end: from the second station to the first, or
            // from the last but one to the last.
            gv3 out = end ? st[S - 1].c - st[S - 2].c : st[0].c - st[1].c;
            gv3 n = unit(out);
            int32_t cb = (int32_t)m.verts.size();
            float cu = (r.u0 + r.u1) * 0.5f / b.atlas_w, cv = (end ? r.v1 : r.v0) / b.atlas_h;
            m.verts.push_back(vertex(s.c, n, cu, cv));
            for (int32_t k = 0; k < K; k++) {
                // Rows are cols apart, not K, so the last row starts at (S - 1) * cols. The rim
                // points are copied with the cap's flat normal, which makes a hard edge against
                // the side; they keep the side's texture coordinates.
                gen_vertex v = m.verts[base + (end ? S - 1 : 0) * cols + k];
                v.n = n;
                m.verts.push_back(v);
            }
            for (int32_t k = 0; k < K; k++) {
                // The fan wraps from the last rim point to the first, so no seam vertex is needed
                // here.
                int32_t a = cb + 1 + k, c = cb + 1 + (k + 1) % K;
                gv3 f = cross(m.verts[a].p - s.c, m.verts[c].p - s.c);
                // The winding is chosen per triangle from the geometry, so it holds for both ends
                // and for either handedness. A fan from the centre covers the cap properly only if
                // the whole outline can be seen from there.
                if (dot(f, n) >= 0)
                    m.tris.insert(m.tris.end(), {cb, a, c});
                else
                    m.tris.insert(m.tris.end(), {cb, c, a});
            }
        }
    }
    if (two_sided) {
        // Both ends are fixed before anything is appended, since the loops below grow the same
        // arrays. A copied index moves by end - base, and two corners are swapped to turn the face
        // round.
        int32_t end = (int32_t)m.verts.size(), tri_end = (int32_t)m.tris.size();
        for (int32_t i = base; i < end; i++) {
            gen_vertex v = m.verts[i];
            v.n = -v.n;
            v.p = v.p - v.n * 0.004f; // a hair inside, so the two faces do not fight
            m.verts.push_back(v);
        }
        for (size_t t = first_tri; t < (size_t)tri_end; t += 3)
            m.tris.insert(m.tris.end(),
                          {m.tris[t] - base + end, m.tris[t + 2] - base + end, m.tris[t + 1] - base + end});
    }
}

std::vector<gen_station> gen_path_stations(const std::vector<gv3>& path, gv3 ref, const std::vector<float>& r1,
                                           const std::vector<float>& r2)
{
    std::vector<gen_station> st;
    size_t n = path.size();
    gv3 prev_e1 = ref;
    for (size_t i = 0; i < n; i++) {
        // The direction at an inner point runs from its predecessor to its successor, which halves
        // the bend between the two sections. The end points use their single neighbour.
        gv3 t = unit(path[std::min(i + 1, n - 1)] - path[i > 0 ? i - 1 : 0]);
        gv3 e1 = prev_e1 - t * dot(prev_e1, t);
        // The path runs along the carried axis here, so nothing is left after the projection. A
        // perpendicular is made from the y axis, or from x if the path itself is vertical.
        if (len(e1) < 1e-4f) {
            e1 = cross(t, gv3{0, 1, 0});
            if (len(e1) < 1e-4f) e1 = cross(t, gv3{1, 0, 0});
        }
        e1 = unit(e1);
        prev_e1 = e1; // carried along the path so that the frame does not twist
        gen_station s;
        s.c = path[i];
        s.e1 = e1;
        // This order makes e1 x e2 point along the path, the handedness for which gen_sweep keeps
        // its normal winding.
        s.e2 = cross(t, e1);
        // A radius list shorter than the path repeats its last value, so one entry gives a
        // constant radius. The lists must not be empty, as size() - 1 would wrap round.
        s.s1 = r1[std::min(i, r1.size() - 1)];
        s.s2 = r2[std::min(i, r2.size() - 1)];
        st.push_back(s);
    }
    return st;
}

// Each point appears once, the last one a step short of the first; gen_sweep closes the ring
// itself. Four segments give (1, 0), (0, 1), (-1, 0) and (0, -1).
std::vector<float> gen_circle(int32_t segments)
{
    std::vector<float> ab;
    for (int32_t k = 0; k < segments; k++) {
        float a = 6.2831853f * k / segments;
        ab.push_back(std::cos(a));
        ab.push_back(std::sin(a));
    }
    return ab;
}

// Gives 4 * (cs + 1) points, and cs must be at least 1 because it divides the corner angle. The
// straight sides need no points of their own: they are the gaps between one corner's last point
// and the next one's first.
std::vector<float> gen_rounded_rect(float hw, float hh, float round, int32_t cs)
{
    std::vector<float> ab;
    const float cx[4] = {hw - round, -(hw - round), -(hw - round), hw - round};
    const float cy[4] = {hh - round, hh - round, -(hh - round), -(hh - round)};
    for (int c = 0; c < 4; c++)
        for (int32_t k = 0; k <= cs; k++) {
            // Corner c covers the quarter turn from c * 90 degrees. With hw = 2, hh = 1 and round
            // = 0.5 the first corner goes from (2, 0.5) to (1.5, 1), and the second starts at
            // (-1.5, 1).
            float a = 1.5707963f * (c + (float)k / cs);
            ab.push_back(cx[c] + round * std::cos(a));
            ab.push_back(cy[c] + round * std::sin(a));
        }
    return ab;
}

// The radius changes evenly per path point, not per unit of length: five points from 1 to 3 get 1,
// 1.5, 2, 2.5 and 3 however far apart they lie.
void gen_tube(gen_build b, const std::vector<gv3>& path, float r0, float r1, int32_t segments, gv3 ref, gen_rect r)
{
    std::vector<float> radii;
    for (size_t i = 0; i < path.size(); i++)
        radii.push_back(r0 + (r1 - r0) * (path.size() > 1 ? (float)i / (path.size() - 1) : 0.0f));
    gen_sweep(b, gen_path_stations(path, ref, radii, radii), gen_circle(segments), true, true, r);
}

void gen_lathe_x(gen_build b, const std::vector<float>& profile, int32_t segments, gen_rect r, float phase)
{
    std::vector<gen_station> st;
    // One station more than there are segments: the last lies on the first but carries the far end
    // of the u range.
    for (int32_t k = 0; k <= segments; k++) {
        float a = phase + 6.2831853f * k / segments;
        gen_station s;
        s.c = {0, 0, 0};
        s.e1 = {0, std::cos(a), std::sin(a)};
        s.e2 = {1, 0, 0};
        st.push_back(s);
    }
    // by hand: the stations share one centre, so gen_sweep could not tell their direction of travel;
    // a profile point repeated makes zero-area faces and so a hard edge
    gen_mesh& m = *b.mesh;
    size_t first = m.verts.size();
    // K is the number of profile points and must be at least 1, since along[K - 1] is read below.
    int32_t K = (int32_t)profile.size() / 2, S = segments + 1;
    int32_t base = (int32_t)m.verts.size();
    std::vector<float> along(K, 0.0f);
    for (int32_t k = 1; k < K; k++)
        along[k] =
            along[k - 1] + std::hypot(profile[2 * k] - profile[2 * k - 2], profile[2 * k + 1] - profile[2 * k - 1]);
    float total = along[K - 1] > 0 ? along[K - 1] : 1.0f;
    for (int32_t i = 0; i < S; i++)
        for (int32_t k = 0; k < K; k++) {
            gv3 p = st[i].e1 * profile[2 * k] + st[i].e2 * profile[2 * k + 1];
            m.verts.push_back(vertex(p, {0, 0, 0}, (r.u0 + (r.u1 - r.u0) * i / segments) / b.atlas_w,
                                     (r.v0 + (r.v1 - r.v0) * along[k] / total) / b.atlas_h));
        }
    size_t first_tri = m.tris.size();
    for (int32_t i = 0; i < segments; i++)
        for (int32_t k = 0; k + 1 < K; k++) {
            int32_t p00 = base + i * K + k, p01 = p00 + 1, p10 = p00 + K, p11 = p10 + 1;
            // On the axis a ring shrinks to a point and one triangle of the quad loses an edge.
            // Radius 0 at k drops the triangle with edge p00-p10, radius 0 at k + 1 the one with
            // edge p01-p11.
            bool a0 = profile[2 * k] > 1e-6f, a1 = profile[2 * k + 2] > 1e-6f;
            // profile walked with the outside on its right, the angle growing from +y toward +z
            if (a0) m.tris.insert(m.tris.end(), {p00, p10, p11});
            if (a1) m.tris.insert(m.tris.end(), {p00, p11, p01});
        }
    // normals: per ring of the profile, smooth around, hard where a profile point repeats
    std::vector<gv3> acc(m.verts.size() - first, gv3{0, 0, 0});
    for (size_t t = first_tri; t < m.tris.size(); t += 3) {
        int32_t a = m.tris[t], c = m.tris[t + 1], d = m.tris[t + 2];
        gv3 n = cross(m.verts[c].p - m.verts[a].p, m.verts[d].p - m.verts[a].p);
        for (int32_t idx : {a, c, d}) {
            // Splits the index back into profile point and station: with K = 3, local index 7 is
            // ring 1 of station 2.
            int32_t li = idx - base, ring = li % K, sidx = li / K;
            acc[li] = acc[li] + n;
            // The first and last stations are the same place, so each passes its share to the
            // other and both end with the same sum. Without this a crease would show along the
            // seam.
            if (sidx == 0) acc[segments * K + ring] = acc[segments * K + ring] + n; // seam
            if (sidx == segments) acc[ring] = acc[ring] + n;
        }
    }
    for (size_t i = 0; i < acc.size(); i++) m.verts[first + i].n = unit(acc[i]);
}

// The rings are spaced by equal angle, not equal height: four rings put stations at -90, -45, 0,
// 45 and 90 degrees. The caps are off, so the sweep itself has to close almost to a point at both
// poles.
void gen_ellipsoid(gen_build b, gv3 c, gv3 ex, gv3 ey, gv3 ez, gv3 radii, int32_t around, int32_t rings, gen_rect r)
{
    // stations along ey from the bottom pole to the top; section in (ex, ez)
    std::vector<gen_station> st;
    for (int32_t i = 0; i <= rings; i++) {
        float a = -1.5707963f + 3.1415927f * i / rings;
        float k = std::cos(a);
        if (i == 0 || i == rings) k = 0.0005f; // the poles: a tiny ring keeps the travel direction defined
        gen_station s;
        s.c = c + ey * (radii.y * std::sin(a));
        // With right-handed axes ez x ex is ey, the direction in which the stations travel; for a
        // left-handed set gen_sweep turns the winding.
        s.e1 = ez;
        s.e2 = ex;
        s.s1 = radii.z * k;
        s.s2 = radii.x * k;
        st.push_back(s);
    }
    gen_sweep(b, st, gen_circle(around), true, false, r);
}

void gen_quad(gen_build b, gv3 a, gv3 bb, gv3 c, gv3 d, gen_rect r)
{
    gen_mesh& m = *b.mesh;
    // Taken from a, bb and d only, so c should lie in their plane. The four vertices are new for
    // each quad, which keeps the edges between neighbouring quads hard.
    gv3 n = unit(cross(bb - a, d - a));
    int32_t base = (int32_t)m.verts.size();
    m.verts.push_back(vertex(a, n, r.u0 / b.atlas_w, r.v1 / b.atlas_h));
    m.verts.push_back(vertex(bb, n, r.u1 / b.atlas_w, r.v1 / b.atlas_h));
    m.verts.push_back(vertex(c, n, r.u1 / b.atlas_w, r.v0 / b.atlas_h));
    m.verts.push_back(vertex(d, n, r.u0 / b.atlas_w, r.v0 / b.atlas_h));
    m.tris.insert(m.tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Negating az leaves the shape as it is, because the box is symmetric about c; only the corner
// numbering changes hands.
void gen_box(gen_build b, gv3 c, gv3 ax, gv3 ay, gv3 az, gv3 h, gen_rect r)
{
    if (dot(cross(ax, ay), az) < 0) az = -az; // the faces below assume right-handed axes
    // Bits 0, 1 and 2 of the index choose the + side along ax, ay and az: corner 5 is +x, -y, +z.
    gv3 p[8];
    for (int i = 0; i < 8; i++)
        p[i] = c + ax * ((i & 1) ? h.x : -h.x) + ay * ((i & 2) ? h.y : -h.y) + az * ((i & 4) ? h.z : -h.z);
    gen_quad(b, p[4], p[5], p[7], p[6], r); // +z
    gen_quad(b, p[1], p[0], p[2], p[3], r); // -z
    gen_quad(b, p[5], p[1], p[3], p[7], r); // +x
    gen_quad(b, p[0], p[4], p[6], p[2], r); // -x
    gen_quad(b, p[6], p[7], p[3], p[2], r); // +y
    gen_quad(b, p[0], p[1], p[5], p[4], r); // -y
}

// Ear clipping of a simple polygon (any winding); indices into the polygon, counter-clockwise in (z, y).
static std::vector<int32_t> triangulate(const std::vector<float>& zy)
{
    int32_t n = (int32_t)zy.size() / 2;
    std::vector<int32_t> idx(n), out;
    float area = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t j = (i + 1) % n;
        // Sums twice the signed area, positive when the polygon runs counter-clockwise in (z, y).
        area += zy[2 * i] * zy[2 * j + 1] - zy[2 * j] * zy[2 * i + 1];
    }
    // A clockwise polygon is walked backwards, so the convexity test below needs just one sign.
    // The indices still refer to the caller's order.
    for (int32_t i = 0; i < n; i++) idx[i] = area >= 0 ? i : n - 1 - i;
    auto P = [&](int32_t i) { return std::pair<float, float>(zy[2 * i], zy[2 * i + 1]); };
    auto cross2 = [](std::pair<float, float> a, std::pair<float, float> b, std::pair<float, float> c) {
        return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
    };
    int32_t guard = 0;
    while (idx.size() > 3 && guard++ < 10000) {
        bool cut = false;
        for (size_t i = 0; i < idx.size(); i++) {
            int32_t a = idx[(i + idx.size() - 1) % idx.size()], bb = idx[i], c = idx[(i + 1) % idx.size()];
            // Reflex corners and corners on a straight line are no ears; they wait until cutting
            // their neighbours changes the angle.
            if (cross2(P(a), P(bb), P(c)) <= 1e-9f) continue;
            bool inside = false;
            for (int32_t q : idx) {
                if (q == a || q == bb || q == c) continue;
                // Points on the triangle's border count as inside, so an ear touching another
                // corner of the outline is put off.
                if (cross2(P(a), P(bb), P(q)) >= 0 && cross2(P(bb), P(c), P(q)) >= 0 && cross2(P(c), P(a), P(q)) >= 0) {
                    inside = true;
                    break;
                }
            }
            if (inside) continue;
            out.insert(out.end(), {a, bb, c});
            // The erase shifts the list, so the search starts again from the front. A unit square
            // gives (3, 0, 1) first, and the remaining (1, 2, 3) is added after the loop.
            idx.erase(idx.begin() + i);
            cut = true;
            break;
        }
        // No ear was found in a full pass, so another would find none either. The triangles cut so
        // far are returned and the rest of the outline stays uncovered.
        if (!cut) break;
    }
    if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
    return out;
}

// Expects x0 < x1: the face normals and the windings of faces and rim take x1 as the +x side.
void gen_prism_x(gen_build b, const std::vector<float>& zy, float x0, float x1, gen_rect fr, gen_rect rr)
{
    gen_mesh& m = *b.mesh;
    int32_t n = (int32_t)zy.size() / 2;
    float zmin = 1e9f, zmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
    for (int32_t i = 0; i < n; i++) {
        zmin = std::min(zmin, zy[2 * i]);
        zmax = std::max(zmax, zy[2 * i]);
        ymin = std::min(ymin, zy[2 * i + 1]);
        ymax = std::max(ymax, zy[2 * i + 1]);
    }
    std::vector<int32_t> tri = triangulate(zy); // counter-clockwise in (z, y): its normal is -x
    for (int face = 0; face < 2; face++) {
        float x = face ? x1 : x0;
        gv3 nrm = face ? gv3{1, 0, 0} : gv3{-1, 0, 0};
        int32_t base = (int32_t)m.verts.size();
        for (int32_t i = 0; i < n; i++) {
            float z = zy[2 * i], y = zy[2 * i + 1];
            // The lower limit keeps the division finite for a polygon with no extent in z; the
            // height below is treated likewise.
            float t = (z - zmin) / std::max(zmax - zmin, 1e-6f);
            float s = face ? 1 - t : t; // reads front to back seen from the +x side... and -x
            float q = (ymax - y) / std::max(ymax - ymin, 1e-6f);
            m.verts.push_back(vertex({x, y, z}, nrm, (fr.u0 + (fr.u1 - fr.u0) * s) / b.atlas_w,
                                     (fr.v0 + (fr.v1 - fr.v0) * q) / b.atlas_h));
        }
        for (size_t t = 0; t < tri.size(); t += 3)
            if (face)
                m.tris.insert(m.tris.end(), {base + tri[t], base + tri[t + 2], base + tri[t + 1]});
            else
                m.tris.insert(m.tris.end(), {base + tri[t], base + tri[t + 1], base + tri[t + 2]});
    }
    // the rim: one quad per edge, facing away from the polygon
    float area = 0;
    // The rim follows the caller's point order, which triangulate does not change, so the winding
    // has to be worked out again here.
    for (int32_t i = 0; i < n; i++) {
        int32_t j = (i + 1) % n;
        area += zy[2 * i] * zy[2 * j + 1] - zy[2 * j] * zy[2 * i + 1];
    }
    for (int32_t i = 0; i < n; i++) {
        int32_t j = (i + 1) % n;
        // Each edge gets a quad of its own with the full rim rect, so the texture repeats per edge
        // and the corners stay hard.
        gv3 a = {x0, zy[2 * i + 1], zy[2 * i]}, c = {x0, zy[2 * j + 1], zy[2 * j]};
        gv3 a1 = {x1, a.y, a.z}, c1 = {x1, c.y, c.z};
        if (area >= 0)
            gen_quad(b, c, a, a1, c1, rr);
        else
            gen_quad(b, a, c, c1, a1, rr);
    }
}

void gen_translate(gen_mesh& m, size_t first, gv3 d)
{
    for (size_t i = first; i < m.verts.size(); i++) m.verts[i].p = m.verts[i].p + d;
}

// Bone weights are copied unchanged, so weights that differ between left and right have to be set
// after mirroring.
void gen_mirror_copy_x(gen_mesh& m, size_t first)
{
    size_t end = m.verts.size(), tri_start = m.tris.size();
    // With first = 10 and end = 30 the offset is 20, and the mirror of vertex 12 is vertex 32.
    int32_t off = (int32_t)(end - first);
    for (size_t i = first; i < end; i++) {
        gen_vertex v = m.verts[i];
        v.p.x = -v.p.x;
        v.n.x = -v.n.x;
        m.verts.push_back(v);
    }
    for (size_t t = 0; t < tri_start; t += 3) {
        // Only the first corner is tested, so a triangle must lie wholly before or wholly after
        // first. The swapped corners below undo the reversal of winding that mirroring brings.
        if (m.tris[t] < (int32_t)first || m.tris[t] >= (int32_t)end) continue;
        m.tris.insert(m.tris.end(), {m.tris[t] + off, m.tris[t + 2] + off, m.tris[t + 1] + off});
    }
}

int32_t gen_triangle_count(const std::vector<gen_mesh>& meshes)
{
    int32_t n = 0;
    for (const gen_mesh& m : meshes) n += (int32_t)m.tris.size() / 3;
    return n;
}

static void num(std::string& out, float v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4f", (double)v);
    // Small negatives such as -0.00003 round to "-0.0000"; they are written as plain zero, so both
    // signs give the same text.
    out += (std::string(buf) == "-0.0000") ? "0.0000" : buf;
}

// Each mesh is one line of material values and counts, then a line per vertex and a line per
// triangle, with indices starting at 0 in each mesh. bones must not exceed GEN_MAX_BONES, the size
// of the weight array.
std::vector<uint8_t> gen_zm_bytes(const std::vector<gen_mesh>& meshes, int32_t bones)
{
    std::string out = bones ? "ZM2\n" + std::to_string(bones) + " skin\n" : "ZM1\n";
    for (const gen_mesh& m : meshes) {
        for (float f : {m.shininess, m.alpha, m.r, m.g, m.b}) {
            num(out, f);
            out += ' ';
        }
        out += std::to_string(m.verts.size()) + " " + std::to_string(m.tris.size() / 3) + "\n";
        for (const gen_vertex& v : m.verts) {
            const float f[8] = {v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, 1.0f - v.v}; // file v from the bottom
            for (int i = 0; i < 8; i++) {
                num(out, f[i]);
                // Without bones the eighth number ends the line; with bones it is followed by a
                // space and the last weight ends it.
                out += i == 7 && !bones ? '\n' : ' ';
            }
            for (int32_t j = 0; j < bones; j++) {
                num(out, v.w[j]);
                out += j + 1 == bones ? '\n' : ' ';
            }
        }
        for (size_t i = 0; i < m.tris.size(); i += 3)
            out += std::to_string(m.tris[i]) + " " + std::to_string(m.tris[i + 1]) + " " +
                std::to_string(m.tris[i + 2]) + "\n";
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<uint8_t> gen_shp_bytes(const std::vector<gen_sphere>& spheres)
{
    std::string out = std::to_string(spheres.size()) + "\n";
    for (const gen_sphere& s : spheres) {
        for (float f : {s.c.x, s.c.y, s.c.z, s.radius, s.friction, s.spring, s.damping}) {
            num(out, f);
            out += ' ';
        }
        // Turns the space after the seventh number into the line end.
        out.back() = '\n';
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}
