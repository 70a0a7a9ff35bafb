// Small f32 vector helpers of the bike dynamics and the rider pose, and body queries as f32.
#pragma once
#include <cmath>
#include <ode/ode.h>

namespace bike_vec {

struct v3 {
    float x, y, z;
};

inline v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline v3 operator-(v3 a) { return {-a.x, -a.y, -a.z}; }
inline v3 operator*(v3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline v3 operator*(float s, v3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length2(v3 a) { return dot(a, a); }
inline float length(v3 a) { return std::sqrt(dot(a, a)); }
inline bool finite(v3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
// a / |a|; the fallback when a has no direction (zero or not finite).
inline v3 unit_or(v3 a, v3 fallback)
{
    const float l = length(a);
    return l > 1e-12f && std::isfinite(l) ? a * (1.0f / l) : fallback;
}
inline float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

inline v3 load(const float* p) { return {p[0], p[1], p[2]}; }
inline v3 load(const dReal* p) { return {float(p[0]), float(p[1]), float(p[2])}; }
inline void store(float* out, v3 a) { out[0] = a.x, out[1] = a.y, out[2] = a.z; }

inline v3 position(dBodyID b) { return load(dBodyGetPosition(b)); }
inline v3 linear_vel(dBodyID b) { return load(dBodyGetLinearVel(b)); }
inline v3 angular_vel(dBodyID b) { return load(dBodyGetAngularVel(b)); }
// World point of the body-frame point p.
inline v3 world_point(dBodyID b, v3 p)
{
    dVector3 r;
    dBodyGetRelPointPos(b, p.x, p.y, p.z, r);
    return load(r);
}
// World vector of the body-frame vector p.
inline v3 world_vector(dBodyID b, v3 p)
{
    dVector3 r;
    dBodyVectorToWorld(b, p.x, p.y, p.z, r);
    return load(r);
}
// The world vector p in the body's own frame.
inline v3 body_vector(dBodyID b, v3 p)
{
    dVector3 r;
    dBodyVectorFromWorld(b, p.x, p.y, p.z, r);
    return load(r);
}
// Velocity of the body at the world point p.
inline v3 point_vel(dBodyID b, v3 p)
{
    dVector3 r;
    dBodyGetPointVel(b, p.x, p.y, p.z, r);
    return load(r);
}
// Column k (the body's axis k) of the rotation.
inline v3 axis(dBodyID b, int k)
{
    const dReal* r = dBodyGetRotation(b);
    return {float(r[k]), float(r[4 + k]), float(r[8 + k])};
}

} // namespace bike_vec
