// Collision spheres of the bike's parts and the rider, each in its body's frame (origin at the body's
// rest position), mirrored across x; the wheels are rings of tube-sized spheres on the tyre's circle.
#include "gen_bike.h"
#include <cmath>

namespace {

const float kFriction = 0.6f, kSpring = 10000, kDamping = 1000;

// Spheres given in bike coordinates; those off the centre line come in mirrored pairs.
std::vector<gen_sphere> in_body(gv3 origin, std::initializer_list<gen_sphere> spheres)
{
    std::vector<gen_sphere> out;
    for (gen_sphere s : spheres) {
        s.c = s.c - origin;
        out.push_back(s);
        if (s.c.x != 0) {
            s.c.x = -s.c.x;
            out.push_back(s);
        }
    }
    return out;
}

gen_sphere sph(float x, float y, float z, float r) { return {{x, y, z}, r, kFriction, kSpring, kDamping}; }

} // namespace

std::vector<gen_sphere> gen_frame_shape()
{
    return in_body(gen_frame_pos,
                   {sph(0, 1.35f, 3.35f, 0.45f), sph(0, 3.2f, 2.75f, 0.45f), sph(0, 3.3f, 4.4f, 0.42f),
                    sph(0, 3.45f, 6.2f, 0.38f), sph(0.4f, 2.95f, 2.8f, 0.3f), sph(0.6f, 1.42f, 4.18f, 0.16f)});
}

std::vector<gen_sphere> gen_fork_upper_shape()
{
    return in_body(gen_fork_upper_pos,
                   {sph(1.15f, 4.05f, 2.92f, 0.2f), sph(0, 3.86f, 2.72f, 0.22f), sph(0, 3.5f, 2.4f, 0.3f),
                    sph(0, 2.95f, 1.35f, 0.3f), sph(0, 2.7f, 0.35f, 0.25f)});
}

std::vector<gen_sphere> gen_fork_lower_shape()
{
    // along each leg: at the axle lug and half way up the inner tube
    gv3 up = unit(gen_fork_upper_pos - gen_fork_lower_pos);
    gv3 a = gen_front_axle, m = gen_front_axle + up * 0.9f;
    return in_body(gen_fork_lower_pos, {sph(0.4167f, a.y, a.z, 0.16f), sph(0.4167f, m.y, m.z, 0.14f)});
}

std::vector<gen_sphere> gen_swingarm_shape()
{
    return in_body(gen_swingarm_pos,
                   {sph(0.36f, 1.55f, 4.3f, 0.18f), sph(0.36f, 1.3f, 5.1f, 0.16f), sph(0.36f, 1.04f, 6.0f, 0.16f)});
}

std::vector<gen_sphere> gen_wheel_shape(bool rear)
{
    const float ring = rear ? 0.75f : 0.8333333f, tube = 0.3333333f;
    std::vector<gen_sphere> out;
    for (int32_t i = 0; i < 8; i++) {
        float a = 6.2831853f * i / 8;
        out.push_back({{0, ring * std::cos(a), ring * std::sin(a)}, tube, 1.0f, 25000, 2500});
    }
    return out;
}

std::vector<gen_sphere> gen_rider_shape()
{
    // rider-body frame: head, shoulders, chest, hips and knees of the riding pose
    return {sph(0, 0.81f, -0.94f, 0.45f),      sph(0, 0.55f, -0.6f, 0.45f),      sph(0, 0.0f, 0.0f, 0.5f),
            sph(-0.27f, -0.57f, 0.67f, 0.35f), sph(0.27f, -0.57f, 0.67f, 0.35f), sph(-0.45f, -0.95f, -0.35f, 0.28f),
            sph(0.45f, -0.95f, -0.35f, 0.28f)};
}
