// A physics world of the test's own, a flat ground of 33 x 33 samples and a small bike made of bare
// bodies: parts of one or two spheres each, wheels of ring radius 1 and tube radius 0.25, no joints but
// the rider's. Shapes are copies of in-memory cached shapes, as the shape cache hands them out.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "flat_ground.h"
#include "services/shp.h"
#include "world/ter.h"

namespace contact_test {

// A private copy of a cached shape made of the given local spheres (both malloc'ed, as the shape cache's).
inline shape* make_shape(std::initializer_list<shape_sphere> spheres, std::vector<shape*>& cache)
{
    const size_t n = spheres.size();
    auto one = [&]() {
        shape* s = static_cast<shape*>(std::calloc(1, sizeof(shape) + n * sizeof(shape_sphere)));
        s->count = static_cast<int32_t>(n);
        s->spheres = reinterpret_cast<shape_sphere*>(s + 1);
        size_t i = 0;
        float r = 0;
        for (const shape_sphere& sp : spheres) {
            s->spheres[i++] = sp;
            const float d = std::sqrt(sp.x * sp.x + sp.y * sp.y + sp.z * sp.z) + sp.radius;
            r = d > r ? d : r;
        }
        s->radius = r;
        return s;
    };
    shape* cached = one();
    cache.push_back(cached);
    shape* copy = one();
    copy->cached = cached;
    return copy;
}

inline shape_sphere ball(float x, float y, float z, float radius, float friction = 0.8f, float spring = 1000.0f,
                         float damping = 50.0f)
{
    return {x, y, z, radius, friction, spring, damping};
}

class ContactWorld : public ::testing::Test, protected FlatGround {
protected:
    std::vector<shape*> cached_shapes; // freed here; the copies go with their owners
    std::vector<shape*> copies;
    std::vector<bike*> bikes;

    void SetUp() override
    {
        bike_physics_open();
        terrain* t = open_flat_ground(4, 4.0f);
        t->double_cell = 8.0f;
        t->tile_count = 1;
        race_clock.tick = 1000;
    }
    void TearDown() override
    {
        for (bike* b : bikes) {
            for (dBodyID body : b->bodies)
                if (body) dBodyDestroy(body);
            if (b->joints[JOINT_RIDER]) dJointDestroy(b->joints[JOINT_RIDER]);
            delete b;
        }
        for (shape* s : copies) std::free(s);
        for (shape* s : cached_shapes) std::free(s);
        bike_physics_close();
        close_flat_ground();
    }

    // Friction points (speed, value) of a tile; the rest of its curve ends.
    void set_friction(int32_t tile, std::initializer_list<std::pair<float, float>> points)
    {
        int i = 0;
        for (int k = 0; k < TILE_CURVE_POINTS; ++k)
            ground->friction_speeds[tile][k] = ground->friction_values[tile][k] = 0;
        for (auto [speed, value] : points) {
            ground->friction_speeds[tile][i] = speed;
            ground->friction_values[tile][i++] = value;
        }
    }
    // Rolling points (speed, a, b) of a tile.
    void set_rolling(int32_t tile, std::initializer_list<std::array<float, 3>> points)
    {
        int i = 0;
        for (int k = 0; k < TILE_CURVE_POINTS; ++k)
            ground->rolling_speeds[tile][k] = ground->rolling_pairs[tile][k][0] = ground->rolling_pairs[tile][k][1] = 0;
        for (const auto& p : points) {
            ground->rolling_speeds[tile][i] = p[0];
            ground->rolling_pairs[tile][i][0] = p[1];
            ground->rolling_pairs[tile][i++][1] = p[2];
        }
    }

    shape* owned_shape(std::initializer_list<shape_sphere> spheres)
    {
        shape* s = make_shape(spheres, cached_shapes);
        copies.push_back(s);
        return s;
    }

    static dBodyID body_at(float x, float y, float z, float mass = 1.0f)
    {
        dBodyID b = dBodyCreate(world);
        dMass m;
        dMassSetSphereTotal(&m, mass, 0.5);
        dBodySetMass(b, &m);
        dBodySetPosition(b, x, y, z);
        return b;
    }

    static void wheel_on(bike_wheel& w, dBodyID body)
    {
        w.body = body;
        w.axle[0] = 1;
        w.ring_radius = 1.0f;
        w.tube_radius = 0.25f;
    }

    // A bike facing -z with its frame body at (x, y0 + 2, z): wheel centres 1.25 up (resting on ground
    // at y0), the front 2.5 ahead, the rear 2.5 behind; the parts between them, the rider on top.
    bike* make_bike(float x, float z, float y0 = 10.0f)
    {
        bike* b = new bike{};
        bikes.push_back(b);
        // The footpegs the leg pose starts a thrown rider's feet from.
        const float pegs[2][3] = {{-0.6f, -0.557f, 0.584f}, {0.6f, -0.557f, 0.584f}};
        std::memcpy(b->model.foot_left, pegs[0], sizeof pegs[0]);
        std::memcpy(b->model.foot_right, pegs[1], sizeof pegs[1]);
        const float y = y0;
        b->bodies[BODY_FRAME] = body_at(x, y + 2.0f, z, 2.0f);
        b->bodies[BODY_FRONT_WHEEL] = body_at(x, y + 1.25f, z - 2.5f);
        b->bodies[BODY_REAR_WHEEL] = body_at(x, y + 1.25f, z + 2.5f);
        b->bodies[BODY_FORK_UPPER] = body_at(x, y + 2.6f, z - 1.9f, 0.3f);
        b->bodies[BODY_FORK_LOWER] = body_at(x, y + 1.9f, z - 2.3f, 0.3f);
        b->bodies[BODY_SWINGARM] = body_at(x, y + 1.4f, z + 1.3f, 0.5f);
        b->bodies[BODY_RIDER] = body_at(x, y + 3.5f, z + 0.3f, 5.0f);
        wheel_on(b->front_wheel, b->bodies[BODY_FRONT_WHEEL]);
        wheel_on(b->rear_wheel, b->bodies[BODY_REAR_WHEEL]);
        b->frame_shape = owned_shape({ball(0, 0, -0.5f, 0.5f), ball(0, 0, 0.5f, 0.5f)});
        b->fork_upper_shape = owned_shape({ball(0, 0, 0, 0.25f)});
        b->fork_lower_shape = owned_shape({ball(0, 0, 0, 0.2f)});
        b->swingarm_shape = owned_shape({ball(0, 0, 0, 0.3f)});
        b->rider_shape = owned_shape({ball(0, 0.3f, 0, 0.6f), ball(0, -0.4f, 0, 0.5f)});
        b->front_wheel_shape = owned_shape({ball(0, 0, 0, 1.25f, 1.0f, 25000.0f, 2500.0f)});
        b->rear_wheel_shape = owned_shape({ball(0, 0, 0, 1.25f, 1.0f, 25000.0f, 2500.0f)});
        b->joints[JOINT_RIDER] = dJointCreateBall(world, nullptr);
        dJointAttach(b->joints[JOINT_RIDER], b->bodies[BODY_RIDER], b->bodies[BODY_FRAME]);
        b->pair_tick = -1;
        b->assist_flags = ASSIST_DEFAULT;
        return b;
    }

    // Moves every body of the bike; velocities unchanged.
    static void move_bike(bike* b, float dx, float dy, float dz)
    {
        for (dBodyID body : b->bodies) {
            const dReal* p = dBodyGetPosition(body);
            dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
        }
    }
    static void set_bike_velocity(bike* b, float vx, float vy, float vz)
    {
        for (dBodyID body : b->bodies) dBodySetLinearVel(body, vx, vy, vz);
    }

    // Contact joints attached to the body, and the ones of them whose other side is `other`.
    static int contact_joints(dBodyID body, dBodyID other = nullptr, bool any_other = true)
    {
        int n = 0;
        for (int i = 0; i < dBodyGetNumJoints(body); ++i) {
            dJointID j = dBodyGetJoint(body, i);
            if (dJointGetType(j) != dJointTypeContact) continue;
            dBodyID a = dJointGetBody(j, 0), c = dJointGetBody(j, 1);
            dBodyID far = a == body ? c : a;
            if (any_other || far == other) ++n;
        }
        return n;
    }
    static int bike_contact_joints(const bike* b)
    {
        int n = 0;
        for (dBodyID body : b->bodies) n += contact_joints(body);
        return n;
    }
    static bool force_is_zero(dBodyID body)
    {
        const dReal* f = dBodyGetForce(body);
        return f[0] == 0 && f[1] == 0 && f[2] == 0;
    }
    static void clear_contacts() { dJointGroupEmpty(contact_group); }
};

} // namespace contact_test
