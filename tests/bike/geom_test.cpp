// Contact kernels on their own: table cases, the edge search's Newton stop rules, and random shapes
// checked against dense sampling of the same shapes.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <random>
#include "bike/geom.h"

namespace {

using vec = std::array<double, 3>;

vec sub(vec a, vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec add(vec a, vec b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
vec mul(vec a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(vec a, vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec cross(vec a, vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double norm(vec a) { return std::sqrt(dot(a, a)); }
vec unit(vec a) { return mul(a, 1.0 / norm(a)); }
vec of(const float* p) { return {p[0], p[1], p[2]}; }

struct fv {
    float v[3];
    fv(vec a) : v{static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])} {}
    fv(float x, float y, float z) : v{x, y, z} {}
    operator const float*() const { return v; }
};

struct tri {
    float v[9];
    tri(vec a, vec b, vec c)
    {
        const vec p[3] = {a, b, c};
        for (int i = 0; i < 9; ++i) v[i] = static_cast<float>(p[i / 3][i % 3]);
    }
    vec at(int i) const { return of(v + 3 * i); }
    vec normal() const { return cross(sub(at(1), at(0)), sub(at(2), at(0))); }
};

// A level triangle at height 0 whose normal points up; (-2, -2) lies well inside it.
const tri level_ground({-10, 0, -10}, {-10, 0, 10}, {10, 0, -10});

// Distance from p to the triangle: the plane when the foot is inside, else the nearest edge.
double point_triangle(vec p, const tri& t, vec* nearest)
{
    const vec n = unit(t.normal());
    const vec foot = sub(p, mul(n, dot(sub(p, t.at(0)), n)));
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const vec e = sub(t.at((i + 1) % 3), t.at(i));
        if (dot(cross(e, sub(foot, t.at(i))), n) < 0) inside = false;
    }
    if (inside) {
        if (nearest) *nearest = foot;
        return norm(sub(p, foot));
    }
    double best = INFINITY;
    for (int i = 0; i < 3; ++i) {
        const vec a = t.at(i), e = sub(t.at((i + 1) % 3), a);
        double u = dot(sub(p, a), e) / dot(e, e);
        u = u < 0 ? 0 : (u > 1 ? 1 : u);
        const vec q = add(a, mul(e, u));
        const double d = norm(sub(p, q));
        if (d < best) {
            best = d;
            if (nearest) *nearest = q;
        }
    }
    return best;
}

// Two unit vectors spanning the plane perpendicular to a.
void plane_basis(vec a, vec& u, vec& w)
{
    const vec n = unit(a);
    const vec pick = std::fabs(n[0]) < 0.9 ? vec{1, 0, 0} : vec{0, 1, 0};
    u = unit(cross(n, pick));
    w = cross(n, u);
}

vec circle_point(vec c, vec u, vec w, double R, double theta)
{
    return add(c, add(mul(u, R * std::cos(theta)), mul(w, R * std::sin(theta))));
}

// Distances of a point to the circle (centre c, axis a, radius R) and to the disc it bounds.
double point_circle(vec p, vec c, vec a, double R)
{
    const vec n = unit(a);
    const double h = dot(sub(p, c), n);
    const double rho = norm(sub(sub(p, c), mul(n, h)));
    return std::hypot(rho - R, h);
}
double point_disc(vec p, vec c, vec a, double R)
{
    const vec n = unit(a);
    const double h = dot(sub(p, c), n);
    const double rho = norm(sub(sub(p, c), mul(n, h)));
    return rho <= R ? std::fabs(h) : std::hypot(rho - R, h);
}

// Dense sampling of the circle against the triangle, and the disc against the triangle's corners.
double sampled_tyre_distance(vec c, vec a, double R, const tri& t, int n)
{
    vec u, w;
    plane_basis(a, u, w);
    double best = INFINITY;
    for (int k = 0; k < n; ++k)
        best = std::min(best, point_triangle(circle_point(c, u, w, R, 2 * M_PI * k / n), t, nullptr));
    for (int j = 0; j < 3; ++j) best = std::min(best, point_disc(t.at(j), c, a, R));
    return best;
}

void expect_vec(const float* got, vec want, double tol, const char* what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

TEST(GeomCircle, PointOnTheAxleTakesTheFirstDirectionNotAlongIt)
{
    struct row {
        vec axis;
        vec want; // offset from the centre, radius 2
    };
    const double h = std::sqrt(2.0);
    const row rows[] = {
        {{0, 0, 1}, {2, 0, 0}},  // (R, 0, 0) already lies in the plane
        {{1, 0, 0}, {0, 2, 0}},  // (R, 0, 0) is along the axle: (0, R, 0) next
        {{0, 0, 3}, {2, 0, 0}},  // axle length does not matter
        {{1, 1, 0}, {h, -h, 0}}, // (R, 0, 0) laid into the plane
    };
    const vec c = {5, 1, -3};
    for (const row& r : rows) {
        float out[3];
        geom_closest_on_circle(out, fv(c), fv(r.axis), 2.0f, fv(add(c, mul(r.axis, 2))));
        expect_vec(out, add(c, r.want), 1e-5, "closest point");
    }
}

TEST(GeomCircle, ClosestPointAgreesWithDenseSampling)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-2, 2);
    for (int trial = 0; trial < 40; ++trial) {
        const vec c = {u(rng), u(rng), u(rng)}, a = {u(rng), u(rng), u(rng)}, p = {u(rng), u(rng), u(rng)};
        const double R = 0.5 + std::fabs(u(rng));
        vec bu, bw;
        plane_basis(a, bu, bw);
        double best = INFINITY;
        for (int k = 0; k < 40000; ++k)
            best = std::min(best, norm(sub(circle_point(c, bu, bw, R, 2 * M_PI * k / 40000), p)));
        float out[3];
        geom_closest_on_circle(out, fv(c), fv(a), static_cast<float>(R), fv(p));
        EXPECT_NEAR(norm(sub(of(out), c)), R, 1e-5);
        EXPECT_NEAR(dot(sub(of(out), c), unit(a)), 0.0, 1e-5);
        EXPECT_NEAR(norm(sub(of(out), p)), best, 1e-5) << "trial " << trial;
    }
}

TEST(GeomLinePlane, MeetsThePlaneOrReportsAParallelLine)
{
    float out[3];
    EXPECT_EQ(geom_line_plane(out, fv(1, 5, 2), fv(0, -2, 0), fv(0, 1, 0), fv(0, 3, 0)), 1);
    expect_vec(out, {1, 1, 2}, 1e-6, "meeting point");
    EXPECT_EQ(geom_line_plane(out, fv(1, 5, 2), fv(1, 0, 1), fv(0, 1, 0), fv(0, 3, 0)), 0);
    expect_vec(out, {1, 5, 2}, 0, "parallel line keeps its point");
}

// Wheel of ring radius 1 and tube radius 0.25, upright (axle along x), over the level triangle.
struct wheel_case {
    const char* name;
    vec centre;
    vec axle;
    float depth;
    vec point;
    vec normal;
};

TEST(GeomTorusTriangle, TableOfWheelsOverLevelGround)
{
    const wheel_case rows[] = {
        // Ring above the plane, lowest point inside: the gap to the plane.
        {"centre 1.1 up", {-2, 1.1, -2}, {1, 0, 0}, 0.15f, {-2, -0.15, -2}, {0, 1, 0}},
        // Lowest point under the plane: how far under, plus the tube.
        {"centre 0.9 up", {-2, 0.9, -2}, {1, 0, 0}, 0.35f, {-2, -0.35, -2}, {0, 1, 0}},
        // A tilted axle changes nothing about a level plane's lowest ring point.
        {"axle tilted in the plane", {-2, 0.9, -2}, {1, 0, 1}, 0.35f, {-2, -0.35, -2}, {0, 1, 0}},
        // The whole ring under the plane and under the outline: straight up by twice the radius.
        {"ring under", {-2, -1.5, -2}, {1, 0, 0}, 2.0f, {-2, -2.5, -2}, {0, 1, 0}},
    };
    for (const wheel_case& w : rows) {
        SCOPED_TRACE(w.name);
        float point[3], normal[3];
        const float depth = geom_torus_triangle(point, normal, fv(w.centre), fv(w.axle), 1.0f, 0.25f, level_ground.v);
        EXPECT_NEAR(depth, w.depth, 2e-6);
        expect_vec(point, w.point, 2e-6, "point");
        expect_vec(normal, w.normal, 1e-6, "normal");
    }
}

TEST(GeomTorusTriangle, RingCrossingThePlaneBesideAnEdgeThroughItsDisc)
{
    // Upright wheel in the plane z = 3 whose lowest diameter meets the ground beyond the edge
    // x = -10; that edge runs along the axle and passes through the disc at (-10, 0, 3).
    const vec c = {-10.5, 0.5, 3}, through = {-10, 0, 3};
    float point[3], normal[3];
    const float depth = geom_torus_triangle(point, normal, fv(c), fv(0, 0, 1), 1.0f, 0.25f, level_ground.v);
    EXPECT_FLOAT_EQ(depth, static_cast<float>(0.25 - 1.0 / 1048576.0));
    const vec n = unit({-1, 1, 0}); // out across the edge and up
    expect_vec(normal, n, 1e-6, "normal");
    const vec ring = add(c, unit(sub(through, c))); // the ring point nearest the crossing
    expect_vec(point, sub(ring, mul(n, 0.25)), 2e-6, "point");
}

TEST(GeomTorusTriangle, TyreBesideAnEdgeOrCornerMeetsTheFeature)
{
    // Upright wheel beside the edge x = -10 (which runs along z): the ring misses the triangle
    // sideways, so the edge routine measures the circle's distance to the edge.
    float point[3], normal[3];
    float depth = geom_torus_triangle(point, normal, fv(-11.1, 0.9, 0), fv(0, 0, 1), 1.0f, 0.25f, level_ground.v);
    // Nearest circle point to the edge line: straight toward (-10, 0) from the centre. The edge
    // runs along the axle, a double root of the quartic, so four Newton steps from starts 1/1000
    // either side close in by halves: the point is good to 1/16000 of the edge (20 ft).
    const double gap = std::hypot(1.1, 0.9) - 1.0;
    EXPECT_NEAR(depth, 0.25 - gap, 1e-5);
    expect_vec(point, {-10, 0, 0}, 20.0 / 16000 + 1e-5, "edge point");
    expect_vec(normal, unit({-1.1, 0.9, 0}), 4e-3, "normal toward the circle");

    // Wheel with its axle across the corner (10, -10): the disc's face is 0.1 from the corner.
    depth = geom_torus_triangle(point, normal, fv(10.1, 0.3, -10), fv(1, 0, 0), 1.0f, 0.25f, level_ground.v);
    EXPECT_NEAR(depth, 0.15, 1e-5);
    expect_vec(point, {10, 0, -10}, 1e-6, "corner");
    expect_vec(normal, {1, 0, 0}, 1e-6, "normal along the axle, from the corner toward the wheel");

    // A corner lying in the wheel's plane outside its ring: both edges meeting there end on it
    // (clamped), so edge 0, the corner and edge 2 tie; the earliest, edge 0, decides, and its normal
    // points from the corner to the ring, not along the axle as a corner's would.
    depth = geom_torus_triangle(point, normal, fv(-10, 0.9, -11.5), fv(1, 0, 0), 1.0f, 0.25f, level_ground.v);
    EXPECT_NEAR(depth, 0.25 - (std::hypot(0.9, 1.5) - 1.0), 1e-6);
    expect_vec(point, {-10, 0, -10}, 0, "the corner");
    expect_vec(normal, unit({0, 0.9, -1.5}), 1e-6, "normal from the corner toward the ring");
}

TEST(GeomTorusTriangle, FlatTyreGivesNoContact)
{
    float point[3] = {7, 7, 7}, normal[3] = {7, 7, 7};
    EXPECT_EQ(geom_torus_triangle(point, normal, fv(-2, 0.1, -2), fv(0, 1, 0), 1.0f, 0.25f, level_ground.v), 0.0f);
    EXPECT_EQ(geom_torus_triangle(point, normal, fv(-2, -0.1, -2), fv(0, -2, 0), 1.0f, 0.25f, level_ground.v), 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(point[i], 7.0f);
        EXPECT_EQ(normal[i], 7.0f);
    }
}

TEST(GeomEdgeNewton, StopsOnAFlatDerivative)
{
    // An edge line along the axle line itself: the quartic is zero everywhere, so is its slope.
    const fv c(0, 1, 0), a(1, 0, 0), v(-3, 1, 0), e(6, 0, 0);
    int32_t steps = -1;
    EXPECT_EQ(geom_edge_newton(c, a, 1.0f, v, e, 0.3, &steps), 0.3);
    EXPECT_EQ(steps, 0);
}

TEST(GeomEdgeNewton, TakesAtMostFourStepsAndNeverRaisesTheQuartic)
{
    // Far from any root, Newton on a quartic shrinks the distance by about a quarter a step:
    // four steps leave it far from converged.
    {
        const fv c(0, 1.2f, 0), a(1, 0, 0), v(-0.5f, 0, -2), e(1, 0, 4);
        int32_t steps = 0;
        const double far = geom_edge_newton(c, a, 1.0f, v, e, 60.0, &steps);
        EXPECT_EQ(steps, 4);
        EXPECT_GT(far, 10.0);
        EXPECT_LT(std::fabs(geom_edge_quartic(c, a, 1.0f, v, e, far)),
                  std::fabs(geom_edge_quartic(c, a, 1.0f, v, e, 60.0)));
    }
    // An edge in the wheel's plane under a wheel centred 0.3 up: the circle crosses it, and
    // between the crossings lie starts from which a plain Newton step overshoots.
    const fv c(0, 0.3f, 0), a(1, 0, 0), v(0, 0, -2), e(0, 0, 4);
    int32_t steps = 0;

    int refused = 0;
    for (int k = -400; k <= 400; ++k) {
        const double t0 = k / 100.0;
        const double f0 = geom_edge_quartic(c, a, 1.0f, v, e, t0);
        const double t = geom_edge_newton(c, a, 1.0f, v, e, t0, &steps);
        EXPECT_LE(steps, 4);
        EXPECT_LE(std::fabs(geom_edge_quartic(c, a, 1.0f, v, e, t)), std::fabs(f0)) << "start " << t0;
        // A plain Newton step from here would raise |f|: the iteration must not move at all.
        const double hstep = 1e-6;
        const double d =
            (geom_edge_quartic(c, a, 1.0f, v, e, t0 + hstep) - geom_edge_quartic(c, a, 1.0f, v, e, t0 - hstep)) /
            (2 * hstep);
        const double next = t0 - f0 / d;
        if (std::fabs(d) > 1e-3 && std::fabs(geom_edge_quartic(c, a, 1.0f, v, e, next)) > 1.01 * std::fabs(f0)) {
            ++refused;
            EXPECT_EQ(steps, 0) << "start " << t0;
            EXPECT_EQ(t, t0);
        }
    }
    EXPECT_GT(refused, 0) << "the scan should cross an overshooting start";
}

// Random triangles of terrain size, tyres near them with the whole ring above the plane.
TEST(GeomTorusTriangle, RingAboveThePlaneAgreesWithDenseSampling)
{
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> u(-1, 1);
    int tested = 0, by_edges = 0, over_inside = 0;
    for (int trial = 0; tested < 60 && trial < 5000; ++trial) {
        const vec p0 = {3 * u(rng), 0.5 * u(rng), 3 * u(rng)};
        const vec p1 = {3 * u(rng), 0.5 * u(rng), 3 * u(rng)};
        const vec p2 = {3 * u(rng), 0.5 * u(rng), 3 * u(rng)};
        tri t(p0, p1, p2);
        if (t.normal()[1] < 0) t = tri(p0, p2, p1);
        const vec N = t.normal();
        if (norm(N) < 2.0 || N[1] < 0.5 * norm(N)) continue; // keep them ground-like
        const double R = 0.9 + 0.2 * u(rng), r = 0.27 + 0.05 * u(rng);
        const double tilt = 0.5 * u(rng), yaw = M_PI * u(rng);
        const vec a = {std::cos(yaw) * std::cos(tilt), std::sin(tilt), std::sin(yaw) * std::cos(tilt)};
        const vec c = {4 * u(rng), 0, 4 * u(rng)};
        // Lift the wheel until its lowest ring point is a little above the triangle's plane.
        const vec n = unit(N);
        vec d = cross(cross(N, a), a);
        if (dot(d, N) > 0) d = mul(d, -1);
        const vec low = add(c, mul(unit(d), R));
        const double above = dot(sub(low, t.at(0)), n);
        const double want_gap = 0.3 * (u(rng) + 1) / 2 + 0.002;
        const vec centre = add(c, mul({0, 1, 0}, (want_gap - above) / n[1]));
        if (sampled_tyre_distance(centre, a, R, t, 360) > r + 0.25) continue; // cheap look first
        const double sampled = sampled_tyre_distance(centre, a, R, t, 10000);
        if (sampled > r + 0.2) continue;
        ++tested;
        float point[3], normal[3];
        const float depth =
            geom_torus_triangle(point, normal, fv(centre), fv(a), static_cast<float>(R), static_cast<float>(r), t.v);
        // Four Newton steps leave the edge search a few thousandths short where an edge runs
        // nearly along the axle under the wheel; it never finds the tyre deeper than it is.
        EXPECT_NEAR(depth, r - sampled, 0.01) << "trial " << trial;
        EXPECT_LE(depth, r - sampled + 1e-5) << "trial " << trial;
        EXPECT_NEAR(norm(of(normal)), 1.0, 1e-5);
        // The point lies on the triangle (an edge or corner was nearest), or in the plane case
        // the depth under it.
        const double off = point_triangle(of(point), t, nullptr);
        EXPECT_TRUE(off < 1e-4 || std::fabs(off - std::fabs(depth)) < 1e-4) << "trial " << trial << " off " << off;
        bool low_inside = true;
        for (int i = 0; i < 3; ++i) {
            const vec e = sub(t.at((i + 1) % 3), t.at(i));
            if (dot(cross(e, sub(low, t.at(i))), N) < 0) low_inside = false;
        }
        ++(low_inside ? over_inside : by_edges);
    }
    EXPECT_EQ(tested, 60);
    EXPECT_GT(by_edges, 10) << "the edge search should decide some cases";
    EXPECT_GT(over_inside, 10) << "the lowest point should lie over the triangle in some cases";
}

// The ground contacts' kernel skips the edge search only where it could find no contact: random tyres
// beside and over random ground triangles, many with their lowest ring point about one tube radius up.
TEST(GeomTorusTriangle, ContactKernelFindsEveryContactTheFullOneFinds)
{
    std::mt19937 rng(4141);
    std::uniform_real_distribution<double> u(-1, 1);
    int contacts = 0, skipped = 0, searched_misses = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const vec p0 = {3 * u(rng), 0.5 * u(rng), 3 * u(rng)};
        const vec p1 = {3 * u(rng), 0.5 * u(rng), 3 * u(rng)};
        const vec p2 = {3 * u(rng), 0.5 * u(rng), 3 * u(rng)};
        tri t(p0, p1, p2);
        if (t.normal()[1] < 0) t = tri(p0, p2, p1);
        const vec N = t.normal();
        if (norm(N) < 1.0 || N[1] < 0.3 * norm(N)) continue;
        const double R = 0.9 + 0.2 * u(rng), r = 0.27 + 0.05 * u(rng);
        const double tilt = 0.6 * u(rng), yaw = M_PI * u(rng);
        const vec a = {std::cos(yaw) * std::cos(tilt), std::sin(tilt), std::sin(yaw) * std::cos(tilt)};
        const vec c = {5 * u(rng), 0, 5 * u(rng)};
        vec d = cross(cross(N, a), a);
        if (dot(d, N) > 0) d = mul(d, -1);
        const vec n = unit(N);
        const double above = dot(sub(add(c, mul(unit(d), R)), t.at(0)), n);
        // Half the tyres with the gap within a few thousandths of r, where the bound is tight.
        const double gap = trial % 2 ? r + 0.004 * u(rng) : 0.8 * u(rng);
        const vec centre = add(c, mul({0, 1, 0}, (gap - above) / n[1]));
        float fp[3] = {7, 7, 7}, fn[3] = {7, 7, 7}, cp[3] = {7, 7, 7}, cn[3] = {7, 7, 7};
        const float R32 = static_cast<float>(R), r32 = static_cast<float>(r);
        const float full = geom_torus_triangle(fp, fn, fv(centre), fv(a), R32, r32, t.v);
        const float quick = geom_torus_triangle_contact(cp, cn, fv(centre), fv(a), R32, r32, t.v);
        if (full > 0) {
            ++contacts;
            EXPECT_EQ(quick, full) << "trial " << trial;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(cp[i], fp[i]) << "trial " << trial;
                EXPECT_EQ(cn[i], fn[i]) << "trial " << trial;
            }
            continue;
        }
        EXPECT_LE(quick, 0.0f) << "trial " << trial;
        if (quick == 0 && cp[0] == 7 && cn[0] == 7 && full != 0) {
            ++skipped;
        } else {
            ++searched_misses;
            EXPECT_EQ(quick, full) << "trial " << trial;
        }
    }
    EXPECT_GT(contacts, 100);
    EXPECT_GT(skipped, 200) << "tyres high above the plane beside the triangle skip the edge search";
    EXPECT_GT(searched_misses, 50);
}

TEST(GeomTorusTriangle, EdgeSearchAgreesWithDenseSampling)
{
    // Tyres off to the side of the triangle: only its edges and corners can be near.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 40; ++trial) {
        const tri t({0, 0.3 * u(rng), 0}, {0.5 * u(rng), 0.3 * u(rng), 3}, {3, 0.3 * u(rng), 0.5 * u(rng)});
        const double R = 1, r = 0.3;
        const double yaw = M_PI * u(rng), tilt = 0.7 * u(rng);
        const vec a = {std::cos(yaw) * std::cos(tilt), std::sin(tilt), std::sin(yaw) * std::cos(tilt)};
        const double ang = M_PI * u(rng);
        const vec centre = {1 + 3 * std::cos(ang), 1.0 + 0.8 * u(rng), 1 + 3 * std::sin(ang)};
        const vec N = t.normal();
        float point[3], normal[3];
        const float dist = geom_torus_triangle_edges(point, normal, fv(centre), fv(a), static_cast<float>(R),
                                                     static_cast<float>(r), t.v, fv(N));
        // Dense sampling along the edges against the circle; corners against the disc.
        double sampled = INFINITY;
        for (int i = 0; i < 3; ++i) {
            const vec v0 = t.at(i), e = sub(t.at((i + 1) % 3), v0);
            for (int k = 0; k <= 20000; ++k)
                sampled = std::min(sampled, point_circle(add(v0, mul(e, k / 20000.0)), centre, a, R));
        }
        for (int j = 0; j < 3; ++j) sampled = std::min(sampled, point_disc(t.at(j), centre, a, R));
        EXPECT_NEAR(dist, sampled, 0.01) << "trial " << trial;
        EXPECT_GE(dist, sampled - 1e-4) << "trial " << trial; // nothing nearer than there is
    }
}

struct sphere_case {
    const char* name;
    vec centre;
    float radius;
    float depth;
    vec point;
    vec normal;
};

TEST(GeomSphereTriangle, TableOfSpheres)
{
    // Corner (10, 0, -10): a centre 0.3 beyond it, along the bisector outside the triangle.
    const vec corner_dir = unit({1, 0, -0.2});
    const vec near_corner = add({10, 0, -10}, mul(corner_dir, 0.3));
    // Beyond the hypotenuse x + z = 0, 0.2 from it, its foot on the leg x = -10 inside 0..1.
    const vec beyond = add({-4, 0.1, 4}, mul(unit({1, 0, 1}), 0.2));
    const double along = std::sqrt(0.2 * 0.2 + 0.1 * 0.1);
    const sphere_case rows[] = {
        {"centre 0.4 over the inside", {-2, 0.4, -2}, 0.5f, 0.1f, {-2, -0.1, -2}, {0, 1, 0}},
        {"centre on the plane", {-2, 0, -2}, 0.5f, 0.5f, {-2, -0.5, -2}, {0, 1, 0}},
        {"beside a corner", near_corner, 0.5f, 0.2f, sub(near_corner, mul(corner_dir, 0.5)), corner_dir},
        {"beyond an edge", beyond, 0.5f, static_cast<float>(0.5 - along),
         sub(beyond, mul(unit(sub(beyond, {-4, 0, 4})), 0.5)), unit(sub(beyond, {-4, 0, 4}))},
        // More than one radius under the plane: straight up from its lowest point.
        {"deep under the inside", {-2, -0.8, -2}, 0.3f, 1.1f, {-2, -1.1, -2}, {0, 1, 0}},
        {"far above", {-2, 3, -2}, 0.5f, -2.5f, {-2, 2.5, -2}, {0, 1, 0}},
    };
    for (const sphere_case& s : rows) {
        SCOPED_TRACE(s.name);
        float point[3], normal[3];
        EXPECT_NEAR(geom_sphere_triangle(point, normal, fv(s.centre), s.radius, level_ground.v), s.depth, 2e-6);
        expect_vec(point, s.point, 2e-6, "point");
        expect_vec(normal, s.normal, 1e-6, "normal");
    }
}

TEST(GeomSphereTriangle, DeepUnderASlopeOutsideTheOutlineGivesNothing)
{
    // A steep triangle: a centre 2 under its plane, inside its prism, lies outside its outline.
    const tri steep({0, 0, 0}, {0, 0, 1}, {1, 2, 0});
    const vec n = unit(steep.normal());
    const vec s = sub({0.3, 0.6, 0.3}, mul(n, 2.0));
    float point[3], normal[3];
    EXPECT_EQ(geom_sphere_triangle(point, normal, fv(s), 0.5f, steep.v), 0.0f);
}

TEST(GeomSphereTriangle, SpheresAboveThePlaneAgreeWithDenseSampling)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 100; ++trial) {
        tri t({2 * u(rng), 0.5 * u(rng), 2 * u(rng)}, {2 * u(rng), 0.5 * u(rng), 2 * u(rng)},
              {2 * u(rng), 0.5 * u(rng), 2 * u(rng)});
        if (t.normal()[1] < 0) t = tri(t.at(0), t.at(2), t.at(1));
        if (norm(t.normal()) < 0.5) continue;
        const vec s = {3 * u(rng), 0.6 + 0.6 * u(rng), 3 * u(rng)};
        if (dot(sub(s, t.at(0)), t.normal()) <= 0) continue;
        const float rho = 0.5f;
        // Dense barycentric sampling of the triangle.
        double sampled = INFINITY;
        const int n = 150;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; i + j <= n; ++j) {
                const vec p = add(
                    t.at(0), add(mul(sub(t.at(1), t.at(0)), double(i) / n), mul(sub(t.at(2), t.at(0)), double(j) / n)));
                sampled = std::min(sampled, norm(sub(s, p)));
            }
        float point[3], normal[3];
        const float depth = geom_sphere_triangle(point, normal, fv(s), rho, t.v);
        EXPECT_NEAR(depth, rho - sampled, 0.02) << "trial " << trial;
        EXPECT_GE(depth, rho - sampled - 1e-5) << "trial " << trial; // sampling only overestimates
        EXPECT_NEAR(norm(of(normal)), 1.0, 1e-5);
    }
}

TEST(GeomRingOffset, MovesToTheCircleThenBack)
{
    float p[3] = {0, -5, 0};
    geom_ring_offset_point(p, fv(0, 1, 0), fv(0, 1, 0), fv(1, 0, 0), 1.0f, 0.25f);
    expect_vec(p, {0, -0.25, 0}, 1e-6, "offset point");
}

} // namespace
