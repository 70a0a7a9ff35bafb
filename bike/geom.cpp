// Contact kernels: circle, plane, torus and sphere against one ground triangle.
#include "bike/geom.h"
#include <cmath>

namespace {

// Works out where a ring with a round tube (a torus) or a sphere meets one triangle. Entry points
// widen float arrays to doubles, compute on these vectors and store floats back, keeping no state
// between calls. The torus query places the ring's lowest and highest points against the
// triangle's plane, and searches edges and corners when no direct case fits. That search refines
// two guesses per edge with Newton steps and compares real distances. Vertex order decides which
// side the face normal points to.
struct v3 {
    double x, y, z;
};

v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator-(v3 a) { return {-a.x, -a.y, -a.z}; }
v3 operator*(v3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len2(v3 a) { return dot(a, a); }
double len(v3 a) { return std::sqrt(dot(a, a)); }
v3 load(const float* p) { return {p[0], p[1], p[2]}; }
void store(float* out, v3 v)
{
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

constexpr double degenerate = 1e-6;                     // |w|^2 below R * this: p is on the axle line
constexpr double touch = 1.0 / 1048576.0;               // 2^-20
constexpr double derivative_floor = 1.0 / 1073741824.0; // 2^-30
constexpr int newton_steps = 4;

// The offset w laid into the plane perpendicular to a (|a|^2 = a2; a zero axis leaves w alone).
v3 project(v3 w, v3 a, double a2) { return a2 > 0 ? w - a * (dot(w, a) / a2) : w; }

// On the axle line the circle's points are equally near, so a direction is made up: the bits of k
// choose x, y and z until one survives the projection. With the axis along x, k = 1 flattens to
// zero and k = 2 gives (0, R, 0).
v3 closest_on_circle(v3 c, v3 a, double R, v3 p)
{
    const double a2 = len2(a);
    const double floor = R * degenerate;
    v3 w = project(p - c, a, a2);
    if (len2(w) < floor) {
        for (int k = 1; k < 8; ++k) {
            w = project({(k & 1) ? R : 0.0, (k & 2) ? R : 0.0, (k & 4) ? R : 0.0}, a, a2);
            if (len2(w) >= floor) break;
        }
    }
    const double l = len(w);
    return l > 0 ? c + w * (R / l) : c; // a zero radius collapses the circle to its centre
}

// N is not normalised: its length is twice the area. Sign tests can use it as it is, but a height
// taken from a dot product with N must be divided by |N|.
struct triangle {
    v3 v[3];
    v3 e[3]; // e_i = V_i+1 - V_i
    v3 m[3]; // outward edge normals e_i x N
    v3 N;
};

triangle load_triangle(const float* p)
{
    triangle t;
    for (int i = 0; i < 3; ++i) t.v[i] = load(p + 3 * i);
    for (int i = 0; i < 3; ++i) t.e[i] = t.v[(i + 1) % 3] - t.v[i];
    t.N = cross(t.e[0], t.v[2] - t.v[0]);
    for (int i = 0; i < 3; ++i) t.m[i] = cross(t.e[i], t.N);
    return t;
}

bool in_prism(const triangle& t, v3 p)
{
    // Points on the border count as inside. A zero-area triangle has zero edge normals and would
    // let any point pass, so callers reject N2 == 0 first.
    for (int i = 0; i < 3; ++i)
        if (dot(p - t.v[i], t.m[i]) > 0) return false;
    return true;
}

// Inside the triangle's outline seen from above (edge normals e_i x (0, 1, 0)).
bool in_outline(const triangle& t, v3 p)
{
    // These normals point outward when the triangle faces up (N.y > 0).
    for (int i = 0; i < 3; ++i)
        if (dot(p - t.v[i], cross(t.e[i], {0, 1, 0})) > 0) return false;
    return true;
}

bool line_plane(v3& out, v3 p, v3 d, v3 q, v3 n)
{
    const double den = dot(d, n);
    // The line runs both ways without end and d need not be unit length. A parallel line hands
    // back its start point with false.
    if (den == 0) {
        out = p;
        return false;
    }
    out = p + d * (dot(q - p, n) / den);
    return true;
}

// f(t) and f'(t) of the edge search for the line v + t e against the circle (c, a, R).
struct quartic {
    double E, B, D, G, J, K, R2;

    quartic(v3 c, v3 a, double R, v3 v, v3 e)
    {
        const v3 q = c - v;
        E = dot(e, e);
        B = dot(e, q);
        D = dot(q, q);
        G = dot(e, a);
        J = dot(q, a);
        const double a2 = dot(a, a);
        K = a2 > 0 ? 1.0 / a2 : 0.0;
        R2 = R * R;
    }
    double rho2(double t) const { return E * t * t - 2 * B * t + D - K * (G * t - J) * (G * t - J); }
    double u(double t) const { return E * t - B - K * G * (G * t - J); }
    // With rho the distance from the axis and u half the slope of rho2, the distance to the circle
    // is stationary where rho * vt = R * u. Squaring both sides removes the root and gives f = 0,
    // but also admits solutions of the opposite sign, so a root is a candidate that still needs
    // its distance measured.
    double f(double t) const
    {
        const double vt = E * t - B, ut = u(t);
        return R2 * ut * ut - rho2(t) * vt * vt;
    }
    double df(double t) const
    {
        const double vt = E * t - B, ut = u(t);
        return 2 * R2 * ut * (E - K * G * G) - 2 * ut * vt * vt - 2 * E * rho2(t) * vt;
    }
};

// steps counts accepted steps, at most 4, and may be null. The result can lie outside 0..1.
double newton(const quartic& q, double t, int32_t* steps)
{
    double f = q.f(t);
    int32_t n = 0;
    while (n < newton_steps) {
        const double d = q.df(t);
        if (std::fabs(d) < derivative_floor) break;
        const double next = t - f / d;
        const double fn = q.f(next);
        if (!(std::fabs(fn) <= std::fabs(f))) break; // a step that raises |f| (or is NaN) is refused
        t = next;
        f = fn;
        ++n;
    }
    if (steps) *steps = n;
    return t;
}

double clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

// Returns the distance to the nearest edge or corner, or INFINITY when there is no candidate. The
// normal is not always unit length: an ordinary edge gives Q - x and a corner gives plus or minus
// a, so torus_triangle normalises it.
double edges(v3& point, v3& normal, v3 c, v3 a, double R, double r, const triangle& t)
{
    const double a2 = len2(a);
    double best = INFINITY;
    int winner = -1; // 0..2 edges, 3..5 corners
    v3 nearest[3] = {};
    for (int i = 0; i < 3; ++i) {
        const v3 e = t.e[i];
        const double E = len2(e);
        if (E == 0) continue;
        const quartic q(c, a, R, t.v[i], e);
        const double tc = q.B / E;
        const v3 across = cross(a, cross(e, a));
        double delta;
        // tc is the edge point nearest the centre and delta is one radius along the edge, in units
        // of t: a 10 ft edge lying in the wheel plane with R = 1 gives 1 * 10 / 100 = 0.1. An edge
        // nearly parallel to the axis has no usable in-plane direction and gets a small offset.
        if (len2(across) < R * degenerate)
            delta = R / 1000;
        else
            delta = std::fabs(R * dot(across * (1.0 / len(across)), e)) / E;
        double d[2];
        v3 x[2];
        const double starts[2] = {tc - delta, tc + delta};
        for (int k = 0; k < 2; ++k) {
            // The stationary point can lie beyond the edge's ends, and clamping takes the end
            // instead. Distances then decide, as the two starts may reach different roots.
            const double tk = clamp01(newton(q, starts[k], nullptr));
            x[k] = t.v[i] + e * tk;
            d[k] = len(x[k] - closest_on_circle(c, a, R, x[k]));
        }
        const int k = d[1] < d[0] ? 1 : 0;
        nearest[i] = x[k];
        if (d[k] < best) best = d[k], winner = i;
    }
    for (int j = 0; j < 3; ++j) {
        v3 w = project(t.v[j] - c, a, a2);
        const double w2 = len2(w);
        // Corners are measured to the filled disc, not the ring: within radius R, w stays put, so
        // a corner at the wheel's side counts by its distance from the wheel plane.
        if (w2 > R * R) w = w * (R / std::sqrt(w2));
        const double g = len(c + w - t.v[j]);
        if (g < best) best = g, winner = 3 + j;
    }
    if (winner < 0) return INFINITY;
    if (winner < 3) {
        const v3 x = nearest[winner];
        const v3 Q = closest_on_circle(c, a, R, x);
        if (best > touch) {
            point = x;
            normal = Q - x;
        } else {
            // At nearly zero distance Q - x has no usable direction. The normal is instead made
            // perpendicular to both the edge and the ring's tangent w; turning w to N's side makes
            // it lean outward over the edge. If edge and tangent are parallel, N serves.
            v3 w = cross(Q - c, a);
            if (dot(w, t.N) < 0) w = -w;
            v3 n = cross(t.e[winner], w);
            if (len2(n) < touch) n = t.N;
            normal = n * (1.0 / len(n));
            point = Q - normal * r;
        }
    } else {
        const v3 vj = t.v[winner - 3];
        point = vj;
        // The normal points away from the side of the wheel the corner is on.
        normal = dot(vj - c, a) > 0 ? -a : a;
    }
    return best;
}

} // namespace

void geom_closest_on_circle(float out[3], const float c[3], const float a[3], float R, const float p[3])
{
    store(out, closest_on_circle(load(c), load(a), R, load(p)));
}

int32_t geom_line_plane(float out[3], const float p[3], const float d[3], const float q[3], const float n[3])
{
    v3 x;
    const bool hit = line_plane(x, load(p), load(d), load(q), load(n));
    store(out, x);
    return hit ? 1 : 0;
}

// Takes N from the caller instead of the vertices and returns a distance, not a depth. point and
// normal stay untouched when it is infinite.
float geom_torus_triangle_edges(float point[3], float normal[3], const float c[3], const float a[3], float R, float r,
                                const float v[9], const float N[3])
{
    triangle t = load_triangle(v);
    t.N = load(N);
    for (int i = 0; i < 3; ++i) t.m[i] = cross(t.e[i], t.N);
    v3 p{}, n{};
    const double d = edges(p, n, load(c), load(a), R, r, t);
    if (std::isfinite(d)) {
        store(point, p);
        store(normal, n);
    }
    return static_cast<float>(d);
}

namespace {

// Rounding the edge search may make in its distances, far below any tube radius (feet).
constexpr double clear_margin = 1e-6;

// Returns the depth, negative for a near miss and 0 when there is nothing to report. contacts_only
// affects a clear miss above the plane: it returns 0 early with the outputs untouched, where the
// full query would run the edge search.
float torus_triangle(float point[3], float normal[3], const float cf[3], const float af[3], float R, float r,
                     const float v[9], bool contacts_only)
{
    const triangle t = load_triangle(v);
    const v3 c = load(cf), a = load(af), N = t.N;
    const double N2 = len2(N);
    // The double cross product is -N laid into the wheel plane, so L and H are the ring's lowest
    // and highest points as measured along N.
    v3 d = cross(cross(N, a), a);
    if (dot(d, N) > 0) d = -d;
    const double dl = len(d);
    if (dl == 0 || N2 == 0) return 0; // a tyre lying flat has no lowest point
    const v3 down = d * (1.0 / dl);
    const v3 L = c + down * R, H = c - down * R;
    const double sL = dot(L - t.v[0], N);
    const v3 n = N * (1.0 / std::sqrt(N2));
    v3 p{}, nn{};
    double depth;
    bool edge_routine = false;
    if (sL > 0) {
        if (in_prism(t, L)) {
            const v3 P = L - N * (sL / N2);
            const v3 Q = closest_on_circle(c, a, R, P);
            nn = n;
            p = Q - n * r;
            // With r = 0.2 and L 0.15 above the plane the depth is 0.05; once L is higher than r
            // it turns negative.
            depth = r - len(P - L);
        } else if (contacts_only && sL > (r + clear_margin) * std::sqrt(N2)) {
            // The edges and corners lie in the plane, and every point of the ring and its disc stands
            // at least as high above it as L: the edge search could only find a distance beyond r.
            return 0;
        } else {
            edge_routine = true;
        }
    } else if (dot(H - t.v[0], N) > 0) {
        v3 X;
        line_plane(X, c, d, t.v[0], N);
        if (in_prism(t, X)) {
            nn = n;
            p = closest_on_circle(c, a, R, L) - n * r;
            // L is at or below the plane here, so its distance adds to the tube: 0.1 under with r
            // = 0.2 gives 0.3.
            depth = std::fabs(sL) / std::sqrt(N2) + r;
        } else {
            bool side[3];
            for (int j = 0; j < 3; ++j) side[j] = dot(t.v[j] - c, a) <= 0;
            edge_routine = true;
            for (int i = 0; i < 3 && edge_routine; ++i) {
                // A candidate edge has X beyond it and its ends on opposite sides of the wheel
                // plane, so the line through it has a crossing Y to find.
                if (!(dot(X - t.v[i], t.m[i]) > 0) || side[i] == side[(i + 1) % 3]) continue;
                v3 Y;
                line_plane(Y, t.v[i], t.e[i], c, a);
                if (!(len2(Y - c) < static_cast<double>(R) * R)) continue;
                // The edge passes through the disc.
                v3 w = cross(Y - c, a);
                if (dot(w, N) < 0) w = -w;
                v3 en = cross(t.e[i], w);
                if (len2(en) == 0) en = N; // the edge runs through the centre
                nn = en * (1.0 / len(en));
                p = closest_on_circle(c, a, R, Y) - nn * r;
                // The depth is fixed just under r, as though the edge met the tube's centre line,
                // however far inside the ring Y lies.
                depth = r - touch;
                edge_routine = false;
            }
        }
    } else if (in_outline(t, c)) {
        // Neither L nor H is above the plane, so the contact pushes straight up with a fixed depth
        // of the ring's diameter.
        p = L;
        nn = {0, 1, 0};
        depth = 2.0 * R;
    } else {
        edge_routine = true;
    }
    if (edge_routine) {
        const double dist = edges(p, nn, c, a, R, r, t);
        const double l = len(nn);
        if (!std::isfinite(dist) || l == 0) return 0;
        nn = nn * (1.0 / l);
        depth = r - dist;
    }
    store(point, p);
    store(normal, nn);
    return static_cast<float>(depth);
}

} // namespace

float geom_torus_triangle(float point[3], float normal[3], const float c[3], const float a[3], float R, float r,
                          const float v[9])
{
    return torus_triangle(point, normal, c, a, R, r, v, false);
}

float geom_torus_triangle_contact(float point[3], float normal[3], const float c[3], const float a[3], float R, float r,
                                  const float v[9])
{
    return torus_triangle(point, normal, c, a, R, r, v, true);
}

double geom_edge_newton(const float c[3], const float a[3], float R, const float v[3], const float e[3], double t,
                        int32_t* steps)
{
    return newton(quartic(load(c), load(a), R, load(v), load(e)), t, steps);
}

// The value is the search's residual, zero at a stationary point, not a distance.
double geom_edge_quartic(const float c[3], const float a[3], float R, const float v[3], const float e[3], double t)
{
    return quartic(load(c), load(a), R, load(v), load(e)).f(t);
}

float geom_sphere_triangle(float point[3], float normal[3], const float sf[3], float rho, const float v[9])
{
    const triangle t = load_triangle(v);
    const v3 s = load(sf);
    const double N2 = len2(t.N);
    if (N2 == 0) return 0;
    if (!in_prism(t, s)) {
        // The nearest feature: an edge the centre lies outside of whose foot is on the segment,
        // else the nearest corner.
        for (int j = 0; j < 3; ++j) {
            const double E = len2(t.e[j]);
            // Being strictly outside the edge also means the centre is off its line, so l below is
            // not zero when w is divided by it.
            if (E == 0 || !(dot(s - t.v[j], t.m[j]) > 0)) continue;
            const double u = dot(s - t.v[j], t.e[j]) / E;
            if (u < 0 || u > 1) continue;
            const v3 w = (s - t.v[j]) - t.e[j] * u;
            const double l = len(w);
            const v3 n = w * (1.0 / l);
            store(normal, n);
            store(point, s - n * rho);
            return static_cast<float>(rho - l);
        }
        int k = 0;
        for (int j = 1; j < 3; ++j)
            if (len2(s - t.v[j]) < len2(s - t.v[k])) k = j;
        const v3 w = s - t.v[k];
        const double l = len(w);
        const v3 n = w * (1.0 / l);
        store(normal, n);
        store(point, s - n * rho);
        return static_cast<float>(rho - l);
    }
    const v3 n = t.N * (1.0 / std::sqrt(N2));
    // With rho = 1, a centre 0.5 under the plane gives depth 1.5 along n. At 1.2 under, depth is
    // 2.2, more than 2 * rho, so the push turns vertical, though the returned depth is still the
    // one measured along n.
    const double depth = rho - dot(s - t.v[0], n);
    if (depth <= 2.0 * rho) {
        store(normal, n);
        store(point, s - n * rho);
    } else {
        // More than one radius under the plane: pushed straight up from its lowest point.
        if (!in_outline(t, s)) return 0;
        store(normal, v3{0, 1, 0});
        store(point, s - v3{0, rho, 0});
    }
    return static_cast<float>(depth);
}

// p is both input and output. dir is not normalised here, so the shift is distance times its
// length.
void geom_ring_offset_point(float p[3], const float dir[3], const float c[3], const float a[3], float R, float distance)
{
    store(p, closest_on_circle(load(c), load(a), R, load(p)) - load(dir) * distance);
}
