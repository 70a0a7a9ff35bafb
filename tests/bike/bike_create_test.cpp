// Building a bike: the rest pose, masses and joints, pose reset, moving, and taking it apart again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike_fixture.h"
#include "common/globals.h"
#include "common/race_lines.h"
#include "services/shp.h"

namespace {

// Builds a complete bike in a small world and checks it through ODE's own queries against the
// model row the bike carries. The base fixture has to be set up before bike_create and taken down
// only after bike_destroy, since the bodies and joints live in its world. expect_at_rest serves
// both the creation and the reset tests, so a reset bike is held to the same pose as a new one.
// Other tests turn, move, disable or break up the bike, or build a second one beside it to compare
// motion, textures and shared shapes.
class BikeCreate : public BikeWorld {
protected:
    bike* b = nullptr;
    void SetUp() override
    {
        BikeWorld::SetUp();
        // The id 17 and the number 42 are read back by later tests, so they must change together
        // with those.
        b = bike_create("tern250(2009)", 17, "42", nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        bike_destroy(b);
        BikeWorld::TearDown();
    }
    const float* rest(int32_t body) const
    {
        const bike_model& m = b->model;
        // Listed in the order of the BODY_ indices, because callers use one index for this table
        // and for b->bodies. The two wheels rest at their axle positions. The pointers lead into
        // the bike's own model row and are valid only while b exists.
        const float* at[BIKE_BODIES] = {m.frame_pos,      m.front_axle,   m.rear_axle, m.fork_upper_pos,
                                        m.fork_lower_pos, m.swingarm_pos, m.rider_pos};
        return at[body];
    }
    void expect_at_rest(const char* when)
    {
        for (int32_t i = 0; i < BIKE_BODIES; i++) {
            const dReal* p = dBodyGetPosition(b->bodies[i]);
            // ODE stores a rotation as three rows of four values, which is why the element is row
            // * 4 + col below.
            const dReal* r = dBodyGetRotation(b->bodies[i]);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], rest(i)[k], 1e-6) << when << " body " << i << " axis " << k;
            for (int row = 0; row < 3; row++)
                for (int col = 0; col < 3; col++)
                    EXPECT_NEAR(r[row * 4 + col], row == col ? 1 : 0, 1e-9) << when << " body " << i;
            const dReal* v = dBodyGetLinearVel(b->bodies[i]);
            const dReal* w = dBodyGetAngularVel(b->bodies[i]);
            // A sum of squares is exactly 0 only if each component is, so one comparison covers
            // all three.
            EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0) << when << " body " << i;
            EXPECT_EQ(w[0] * w[0] + w[1] * w[1] + w[2] * w[2], 0) << when << " body " << i;
        }
    }
    static double mass_of(dBodyID body)
    {
        dMass m;
        dBodyGetMass(body, &m);
        return m.mass;
    }
};

void expect_vector(const dVector3 got, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(got[0], x, 1e-5) << what;
    EXPECT_NEAR(got[1], y, 1e-5) << what;
    EXPECT_NEAR(got[2], z, 1e-5) << what;
}

// ODE returns axes at unit length, so the expected direction is scaled first; it must not be zero.
// For (0, 1.13, 0.57) the length is about 1.2656, giving (0, 0.8928, 0.4504). The sign counts too:
// an axis pointing the other way fails, as it would reverse the joint's angles.
void expect_direction(const dVector3 got, float x, float y, float z, const char* what)
{
    double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    expect_vector(got, float(x / length), float(y / length), float(z / length), what);
}

TEST_F(BikeCreate, BodiesStandAtTheRestPoseAroundTheOrigin)
{
    expect_at_rest("created");
    // Mode 1 makes ODE use the finite update of orientation, which is more accurate for
    // fast-spinning bodies such as wheels. The slower frame keeps the cheaper default.
    EXPECT_EQ(dBodyGetFiniteRotationMode(b->bodies[BODY_FRONT_WHEEL]), 1);
    EXPECT_EQ(dBodyGetFiniteRotationMode(b->bodies[BODY_REAR_WHEEL]), 1);
    EXPECT_EQ(dBodyGetFiniteRotationMode(b->bodies[BODY_FRAME]), 0);
    for (int32_t i = 0; i < BIKE_BODIES; i++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(b->ref_pos[i][k], rest(i)[k]);
    // The wheel records hold their own handle to the body, which must stay the same as the one in
    // the bodies array.
    EXPECT_EQ(b->front_wheel.body, b->bodies[BODY_FRONT_WHEEL]);
    EXPECT_EQ(b->rear_wheel.body, b->bodies[BODY_REAR_WHEEL]);
    EXPECT_EQ(b->front_wheel.ring_radius, 0.8333333f);
    EXPECT_EQ(b->rear_wheel.ring_radius, 0.75f);
    // The axle lies along the x axis, as does the hinge axis checked in the joint test.
    EXPECT_EQ(b->rear_wheel.axle[0], 1.0f);
    EXPECT_STREQ(b->model.name, "tern250(2009)");
    EXPECT_EQ(b->engine_inertia, b->model.engine_inertia);
    EXPECT_EQ(b->rider_id, 17);
}

TEST_F(BikeCreate, MassesOfTheRow)
{
    const bike_model& m = b->model;
    const double wheels = m.front_hub_mass + m.front_tyre_mass + m.rear_hub_mass + m.rear_tyre_mass;
    // Fork mass counts twice because the upper and lower parts each have the full value, and
    // swingarm mass twice because that one body is made of two boxes.
    const double expected = m.frame_mass + m.rider_mass + wheels + 2 * m.fork_mass + 2 * m.swingarm_mass;
    EXPECT_NEAR(b->total_mass, expected, 1e-4);
    // The stock set-up leaves a third of the rider's mass on the rider body and puts the other two
    // thirds on the frame.
    EXPECT_NEAR(mass_of(b->bodies[BODY_FRAME]), m.frame_mass + 2.0 / 3 * m.rider_mass, 1e-5);
    EXPECT_NEAR(mass_of(b->bodies[BODY_RIDER]), m.rider_mass / 3.0, 1e-5);
    EXPECT_NEAR(mass_of(b->bodies[BODY_FORK_UPPER]), m.fork_mass, 1e-6);
    EXPECT_NEAR(mass_of(b->bodies[BODY_FORK_LOWER]), m.fork_mass, 1e-6);
    EXPECT_NEAR(mass_of(b->bodies[BODY_SWINGARM]), 2 * m.swingarm_mass, 1e-6); // two boxes of the full mass
    EXPECT_NEAR(mass_of(b->bodies[BODY_FRONT_WHEEL]), m.front_hub_mass + m.front_tyre_mass, 1e-6);
    for (dBodyID body : b->bodies) {
        dMass mass;
        dBodyGetMass(body, &mass);
        // ODE needs the centre of mass at the body's origin. The limit on the squared distance
        // allows an offset of at most 1e-10.
        EXPECT_NEAR(mass.c[0] * mass.c[0] + mass.c[1] * mass.c[1] + mass.c[2] * mass.c[2], 0, 1e-20);
    }
}

// The long axis of a rod-like mass is one of its inertia tensor's principal axes.
void expect_principal_axis(dBodyID body, double ax, double ay, double az)
{
    dMass mass;
    dBodyGetMass(body, &mass);
    double length = std::sqrt(ax * ax + ay * ay + az * az);
    double a[3] = {ax / length, ay / length, az / length}, ia[3];
    // Multiplies the tensor by the unit axis. For a principal axis the result is parallel to the
    // axis itself.
    for (int r = 0; r < 3; r++) ia[r] = mass.I[r * 4 + 0] * a[0] + mass.I[r * 4 + 1] * a[1] + mass.I[r * 4 + 2] * a[2];
    // The moment about the axis. Taking this much of the axis away from ia must leave nothing,
    // which is what the last loop checks by component.
    double along = ia[0] * a[0] + ia[1] * a[1] + ia[2] * a[2];
    for (int r = 0; r < 3; r++) EXPECT_NEAR(ia[r], along * a[r], 1e-6) << "component " << r;
}

TEST_F(BikeCreate, ForkAndSwingarmMassesLieAlongTheirParts)
{
    const bike_model& m = b->model;
    SCOPED_TRACE("fork along the steering axis");
    // The new bike has not been turned, so body axes and world axes agree and differences between
    // model positions can be used directly in the body's frame. Only the line matters here:
    // swapping the two ends would give the same result.
    expect_principal_axis(b->bodies[BODY_FORK_UPPER], 0, m.fork_upper_pos[1] - m.fork_lower_pos[1],
                          m.fork_upper_pos[2] - m.fork_lower_pos[2]);
    expect_principal_axis(b->bodies[BODY_FORK_LOWER], 0, m.fork_upper_pos[1] - m.fork_lower_pos[1],
                          m.fork_upper_pos[2] - m.fork_lower_pos[2]);
    SCOPED_TRACE("swingarm from the pivot to the rear axle");
    expect_principal_axis(b->bodies[BODY_SWINGARM], 0, m.rear_axle[1] - m.swingarm_pivot[1],
                          m.rear_axle[2] - m.swingarm_pivot[2]);
}

TEST_F(BikeCreate, WheelMassIsARingAboutTheAxle)
{
    const bike_model& m = b->model;
    dMass mass;
    dBodyGetMass(b->bodies[BODY_REAR_WHEEL], &mass);
    // Hub sphere plus 16 tube spheres at the ring radius: polar moment about x, half of it about y and z.
    const double point = m.rear_tyre_mass / 16;
    // 0.4 x mass x radius squared is the moment of a solid sphere about its own centre, once for
    // the hub and once for each of the 16 tube spheres.
    const double spheres = 0.4 * m.rear_hub_mass * m.rear_hub_radius * m.rear_hub_radius +
        16 * 0.4 * point * m.rear_tube_radius * m.rear_tube_radius;
    // Moving a sphere out to the ring adds its mass times the ring radius squared about the axle.
    // Sixteen equal shares add up to the full tyre mass.
    const double ring = m.rear_tyre_mass * m.rear_ring_radius * m.rear_ring_radius;
    EXPECT_NEAR(mass.I[0], spheres + ring, 1e-6);
    // About an axis across the wheel each sphere counts by the square of its distance from that
    // axis. Over 16 even steps the squared sines sum to 8, hence half of the ring.
    EXPECT_NEAR(mass.I[5], spheres + ring / 2, 1e-6);
    EXPECT_NEAR(mass.I[10], spheres + ring / 2, 1e-6);
    // Elements 1 and 6 are the xy and yz products of inertia. Values other than 0 would make the
    // spinning wheel wobble.
    EXPECT_NEAR(mass.I[1], 0, 1e-9);
    EXPECT_NEAR(mass.I[6], 0, 1e-9);
}

TEST_F(BikeCreate, JointsOfTheTable)
{
    const bike_model& m = b->model;
    dBodyID* body = b->bodies;
    // The order of the two bodies is part of the check, because ODE measures joint angles of one
    // body relative to the other. Swapping them would reverse the sign of angles and so the
    // meaning of the stops.
    struct {
        int32_t joint;
        int type;
        dBodyID first, second;
    } table[] = {
        {JOINT_FRONT_AXLE, dJointTypeHinge, body[BODY_FORK_LOWER], body[BODY_FRONT_WHEEL]},
        {JOINT_REAR_AXLE, dJointTypeHinge, body[BODY_SWINGARM], body[BODY_REAR_WHEEL]},
        {JOINT_STEERING, dJointTypeHinge, body[BODY_FORK_UPPER], body[BODY_FRAME]},
        {JOINT_FORK, dJointTypeSlider, body[BODY_FORK_UPPER], body[BODY_FORK_LOWER]},
        {JOINT_SWINGARM, dJointTypeHinge, body[BODY_SWINGARM], body[BODY_FRAME]},
        {JOINT_RIDER, dJointTypeHinge2, body[BODY_RIDER], body[BODY_FRAME]},
    };
    for (auto& row : table) {
        dJointID j = b->joints[row.joint];
        EXPECT_EQ(dJointGetType(j), row.type) << row.joint;
        EXPECT_EQ(dJointGetBody(j, 0), row.first) << row.joint;
        EXPECT_EQ(dJointGetBody(j, 1), row.second) << row.joint;
        // ODE keeps this pointer and writes the joint's forces through it at each step, so the
        // bike record must stay where it is as long as its joints exist.
        EXPECT_EQ(dJointGetFeedback(j), &b->joint_feedback[row.joint]) << row.joint;
    }

    dVector3 v;
    dJointGetHingeAnchor(b->joints[JOINT_FRONT_AXLE], v);
    expect_vector(v, m.front_axle[0], m.front_axle[1], m.front_axle[2], "front axle anchor");
    dJointGetHingeAxis(b->joints[JOINT_FRONT_AXLE], v);
    expect_direction(v, 1, 0, 0, "front axle axis");
    dJointGetHingeAnchor(b->joints[JOINT_REAR_AXLE], v);
    expect_vector(v, m.rear_axle[0], m.rear_axle[1], m.rear_axle[2], "rear axle anchor");
    dJointGetHingeAnchor(b->joints[JOINT_STEERING], v);
    expect_vector(v, m.fork_upper_pos[0], m.fork_upper_pos[1], m.fork_upper_pos[2], "steering anchor");
    dJointGetHingeAxis(b->joints[JOINT_STEERING], v);
    // Steering hinge and fork slider share one direction, so the lower fork slides along the axis
    // about which the upper fork turns.
    expect_direction(v, 0, 1.13f, 0.57f, "steering axis");
    dJointGetSliderAxis(b->joints[JOINT_FORK], v);
    expect_direction(v, 0, 1.13f, 0.57f, "fork axis");
    dJointGetHingeAnchor(b->joints[JOINT_SWINGARM], v);
    expect_vector(v, m.swingarm_pivot[0], m.swingarm_pivot[1], m.swingarm_pivot[2], "swingarm anchor");
    dJointGetHinge2Anchor(b->joints[JOINT_RIDER], v);
    // The anchor lies 50 units ahead of the origin at the rider's height. With so long an arm, a
    // small turn about x moves the rider almost straight up or down: 0.01 radians is about 0.5
    // units.
    expect_vector(v, 0, m.rider_pos[1], -50, "rider anchor");
    dJointGetHinge2Axis1(b->joints[JOINT_RIDER], v);
    expect_direction(v, 0, 1, 1, "rider axis 1");
    dJointGetHinge2Axis2(b->joints[JOINT_RIDER], v);
    expect_direction(v, 1, 0, 0, "rider axis 2");

    // Limits, and every angle and position 0 at the rest pose (the references taken there).
    EXPECT_NEAR(dJointGetHingeParam(b->joints[JOINT_STEERING], dParamLoStop), -M_PI / 4, 1e-9);
    EXPECT_NEAR(dJointGetHingeParam(b->joints[JOINT_STEERING], dParamHiStop), M_PI / 4, 1e-9);
    // The upper stop is 0, so the rest pose is one end of the travel and the fork can move only
    // towards negative positions, down to -fork_travel. The swingarm's stops follow the same
    // pattern.
    EXPECT_NEAR(dJointGetSliderParam(b->joints[JOINT_FORK], dParamLoStop), -m.fork_travel, 1e-9);
    EXPECT_EQ(dJointGetSliderParam(b->joints[JOINT_FORK], dParamHiStop), 0);
    EXPECT_EQ(dJointGetSliderParam(b->joints[JOINT_FORK], dParamBounce), 0);
    EXPECT_NEAR(dJointGetHingeParam(b->joints[JOINT_SWINGARM], dParamLoStop), -m.swingarm_travel, 1e-7);
    EXPECT_EQ(dJointGetHingeParam(b->joints[JOINT_SWINGARM], dParamHiStop), 0);
    // Equal stops at 0 lock the first axis, which leaves the rider's turn about the second axis
    // free.
    EXPECT_EQ(dJointGetHinge2Param(b->joints[JOINT_RIDER], dParamLoStop), 0);
    EXPECT_EQ(dJointGetHinge2Param(b->joints[JOINT_RIDER], dParamHiStop), 0);
    // An infinite stop means no limit, which an axle needs for the wheel to keep turning.
    EXPECT_EQ(dJointGetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamLoStop), -dInfinity);
    for (int32_t j : {JOINT_FRONT_AXLE, JOINT_REAR_AXLE, JOINT_STEERING, JOINT_SWINGARM})
        EXPECT_NEAR(dJointGetHingeAngle(b->joints[j]), 0, 1e-9) << j;
    EXPECT_NEAR(dJointGetSliderPosition(b->joints[JOINT_FORK]), 0, 1e-9);
    EXPECT_NEAR(dJointGetHinge2Angle1(b->joints[JOINT_RIDER]), 0, 1e-9);
}

TEST_F(BikeCreate, StartsWithTheStockSetupAndClearedState)
{
    EXPECT_FLOAT_EQ(b->final_drive, 51.0f / 13);
    EXPECT_EQ(b->assist_flags, 13);
    EXPECT_FLOAT_EQ(b->fork_spring, (510.6964f + 698.8477f) / 2);
    EXPECT_EQ(b->rider_vertical_spring, 0.5f);
    EXPECT_EQ(b->max_dab_speed, 30);
    // These starting values are not 0, so filling the record with zeros is not enough; creation
    // and reset both have to write them.
    EXPECT_EQ(b->progress_tick, -1000000);
    EXPECT_EQ(b->pair_tick, -1);
    EXPECT_EQ(b->landing_damping_scale, 1);
    EXPECT_EQ(b->crash_counter, 0);
    struct {
        const grow_array* array;
        int32_t element_size;
    } arrays[] = {{&b->gate_ticks, 4},
                  {&b->line_records[0], int32_t(sizeof(line_point))},
                  {&b->line_records[1], int32_t(sizeof(line_point))},
                  {&b->robot_path, int32_t(sizeof(line_point))}};
    // Each array must have its storage and element size before the ride starts, while still
    // counting no elements. Ticks are int32_t, hence 4 bytes.
    for (auto& a : arrays) {
        EXPECT_NE(a.array->data, nullptr);
        EXPECT_EQ(a.array->capacity, 16);
        EXPECT_EQ(a.array->count, 0);
        EXPECT_EQ(a.array->element_size, a.element_size);
    }
}

TEST_F(BikeCreate, OrientTurnsAboutTheOriginAndTranslateMoves)
{
    // The turn comes first because it goes about the origin. After a translation it would also
    // swing the bike's distance from the origin round.
    bike_orient(b, 0, 1, 0, float(M_PI / 2));
    bike_translate(b, 100, 5, -20);
    for (int32_t i = 0; i < BIKE_BODIES; i++) {
        const dReal* p = dBodyGetPosition(b->bodies[i]);
        const float* r = rest(i);
        // A quarter turn about +y takes (x, y, z) to (z, y, -x).
        EXPECT_NEAR(p[0], r[2] + 100, 1e-5) << i;
        EXPECT_NEAR(p[1], r[1] + 5, 1e-5) << i;
        EXPECT_NEAR(p[2], -r[0] - 20, 1e-5) << i;
        dVector3 forward;
        dBodyVectorToWorld(b->bodies[i], 0, 0, -1, forward);
        expect_vector(forward, -1, 0, 0, "forward after the turn");
        // ref_pos stays at the reset pose while the bodies move away from it, so it must not be
        // read as the current position.
        for (int k = 0; k < 3; k++) EXPECT_EQ(b->ref_pos[i][k], r[k]) << "ref_pos keeps the reset pose";
    }
    // The joints still fit the moved bodies.
    dVector3 v;
    dJointGetHingeAnchor(b->joints[JOINT_STEERING], v);
    // The same quarter turn applied to the anchor: its x is 0 in the model row, so its z ends at
    // -20 exactly and its old z becomes the new x plus 100.
    expect_vector(v, b->model.fork_upper_pos[2] + 100, b->model.fork_upper_pos[1] + 5, -20, "steering anchor");
    EXPECT_NEAR(dJointGetSliderPosition(b->joints[JOINT_FORK]), 0, 1e-6);
}

TEST_F(BikeCreate, ResetPoseReattachesAThrownRiderAndClearsTheRide)
{
    // A ride that ended in a crash far from the start.
    bike_set_roll_damping(b, 80);
    bike_orient(b, 0, 0, 1, 1.2f);
    bike_translate(b, 30, 40, 50);
    for (dBodyID body : b->bodies) {
        dBodySetLinearVel(body, 1, 2, 3);
        dBodySetAngularVel(body, 4, 5, 6);
        // No world step follows, so this force is still waiting in the body. Left there, it would
        // push the reset bike on its first step.
        dBodyAddForce(body, 7, 8, 9);
    }
    // Attaching the joint to no bodies frees the rider, as after a throw. It also means the reset
    // cannot rely on the joint's old anchors and has to set them again.
    dJointAttach(b->joints[JOINT_RIDER], nullptr, nullptr);
    dBodySetPosition(b->bodies[BODY_RIDER], -60, 2, 9);
    b->crash_counter = 300;
    // The fields get values other than their reset values, as otherwise the checks after the reset
    // would prove nothing.
    b->throttle = 1, b->lean = -1, b->dab_factor = 0.5f, b->gear = 3, b->shift_request = 1;
    b->engine_speed = 900, b->clutch_angle = 1, b->gates_passed = 4, b->finished = 1, b->incident = 2;
    b->personality = 3, b->progress_tick = 5, b->pair_tick = 9, b->landing_damping_scale = 3;
    b->followed_lines[2] = 7, b->contact_timer = -40, b->rider_vel_ring[1][2] = 5;
    int32_t tick = 12;
    // A failed push ends the test here, since a count that was still 0 could not show that the
    // reset empties the arrays.
    ASSERT_TRUE(vexa_array_push(&b->gate_ticks, &tick));
    ASSERT_TRUE(vexa_array_push(&b->robot_path, nullptr));
    b->joint_feedback[2].f1[0] = 3;

    bike_reset_pose(b);
    expect_at_rest("after the reset");
    for (dBodyID body : b->bodies) {
        const dReal* f = dBodyGetForce(body);
        EXPECT_EQ(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 0);
    }
    EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 0), b->bodies[BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 1), b->bodies[BODY_FRAME]);
    dVector3 v;
    dJointGetHinge2Anchor(b->joints[JOINT_RIDER], v);
    expect_vector(v, 0, b->model.rider_pos[1], -50, "rider anchor on the rider");
    // A hinge-2 joint keeps one anchor relative to each body. Both must come back to the same
    // point, or the joint would pull the rider sideways to close the gap.
    dJointGetHinge2Anchor2(b->joints[JOINT_RIDER], v);
    expect_vector(v, 0, b->model.rider_pos[1], -50, "rider anchor on the frame");
    dJointGetHinge2Axis1(b->joints[JOINT_RIDER], v);
    expect_direction(v, 0, 1, 1, "rider axis 1");
    // An angle of 0 shows that the reference was taken after the rider was back in place. With a
    // reference from the thrown pose, the 0 stops would twist the rider.
    EXPECT_NEAR(dJointGetHinge2Angle1(b->joints[JOINT_RIDER]), 0, 1e-9);

    EXPECT_EQ(b->crash_counter, 0);
    EXPECT_EQ(b->throttle, 0);
    EXPECT_EQ(b->lean, 0);
    EXPECT_EQ(b->dab_factor, 0);
    EXPECT_EQ(b->gear, 0);
    EXPECT_EQ(b->shift_request, 0);
    EXPECT_EQ(b->engine_speed, 0);
    EXPECT_EQ(b->clutch_angle, 0);
    EXPECT_EQ(b->gates_passed, 0);
    EXPECT_EQ(b->finished, 0);
    EXPECT_EQ(b->incident, 0);
    EXPECT_EQ(b->personality, 0);
    EXPECT_EQ(b->followed_lines[2], 0);
    EXPECT_EQ(b->contact_timer, 0);
    EXPECT_EQ(b->rider_vel_ring[1][2], 0);
    EXPECT_EQ(b->gate_ticks.count, 0);
    EXPECT_EQ(b->robot_path.count, 0);
    // Reset restores the same special starting values that creation gives, not 0.
    EXPECT_EQ(b->progress_tick, -1000000);
    EXPECT_EQ(b->pair_tick, -1);
    EXPECT_EQ(b->landing_damping_scale, 1);
    EXPECT_EQ(b->joint_feedback[2].f1[0], 0);
    EXPECT_EQ(b->roll_damping, 80) << "set-up is kept";
    for (int32_t i = 0; i < BIKE_BODIES; i++) EXPECT_EQ(b->ref_pos[i][1], rest(i)[1]);
}

TEST_F(BikeCreate, ReattachedRiderMovesLikeANewBikesRider)
{
    dJointAttach(b->joints[JOINT_RIDER], nullptr, nullptr);
    dBodySetPosition(b->bodies[BODY_RIDER], 10, 10, 10);
    // One step with the rider loose lets the bodies pick up speed, which the reset then has to
    // remove.
    dWorldStep(world, 1.0 / 128);
    bike_reset_pose(b);
    bike* fresh = bike_create("tern250(2009)", 2, "7", nullptr, nullptr, nullptr, nullptr);
    // The same push on both frames: the two bikes must move as one (bikes do not touch in the world).
    for (int i = 0; i < 128; i++) {
        // ODE clears forces after each step, so the push is added again in each of the 128 steps,
        // which make up one second.
        dBodyAddForce(b->bodies[BODY_FRAME], 200, 300, 0);
        dBodyAddForce(fresh->bodies[BODY_FRAME], 200, 300, 0);
        dWorldStep(world, 1.0 / 128);
    }
    const dReal* moved = dBodyGetPosition(b->bodies[BODY_FRAME]);
    // Two bikes that both stood still would also agree, so the frame must first be shown to have
    // moved.
    EXPECT_GT(moved[0], 1.0);
    for (int32_t i = 0; i < BIKE_BODIES; i++) {
        const dReal* p = dBodyGetPosition(b->bodies[i]);
        const dReal* q = dBodyGetPosition(fresh->bodies[i]);
        // The reset bike and the new one must match body by body, which shows differences in the
        // rebuilt joint that the pose alone would hide.
        EXPECT_NEAR(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), 0, 1e-6) << "body " << i;
    }
    bike_destroy(fresh);
}

TEST_F(BikeCreate, DisableAndEnableAllSevenBodies)
{
    bike_disable(b);
    for (dBodyID body : b->bodies) EXPECT_FALSE(dBodyIsEnabled(body));
    bike_enable(b);
    for (dBodyID body : b->bodies) EXPECT_TRUE(dBodyIsEnabled(body));
}

TEST_F(BikeCreate, NumberPlateTextAndTexture)
{
    EXPECT_STREQ(b->number, "42");
    EXPECT_NE(b->plate_texture, 0u);
    EXPECT_STREQ(bike_number_text(b), "42");
    struct {
        const char* given;
        const char* stored;
    } cases[] = {{"1234567890", "1234567"}, {"1234567", "1234567"}, {"", ""}, {nullptr, ""}};
    for (auto& c : cases) {
        // The plate of b is already in this total, so the cost of the second bike is taken as a
        // difference.
        const int32_t before = texture_bytes;
        bike* other = bike_create("tern250(2009)", 1, c.given, nullptr, nullptr, nullptr, nullptr);
        // At most seven characters are kept: 1234567890 is cut to 1234567. A null number is stored
        // as an empty text, and both still get a plate texture.
        EXPECT_STREQ(other->number, c.stored);
        EXPECT_NE(other->plate_texture, 0u);
        EXPECT_EQ(texture_bytes - before, 87380) << "the plate with every mip level";
        bike_destroy(other);
        EXPECT_EQ(texture_bytes, before) << "destroying gives the plate's bytes back";
    }
}

TEST_F(BikeCreate, UnknownModelFallsBackAndStillBuilds)
{
    // Marks the place so that lines printed earlier, such as while b was built, are not mistaken
    // for this bike's message.
    mark_console();
    bike* other = bike_create("quark450", 2, "7", nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(other->model.name, "kite250f(2009)");
    auto lines = console_since_mark();
    // Stops the test before lines[0] is read from an empty list.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "bike info for 'quark450' not found using 'kite250f(2009)' instead");
    // The fixture has no kite250f files: those parts are missing, the shared ones are there.
    EXPECT_EQ(other->frame_model, nullptr);
    EXPECT_EQ(other->bike_texture, 0u);
    EXPECT_NE(other->front_wheel_model, nullptr);
    // The shape is present although the frame model is not, so the rest of the bike can still be
    // built without its picture.
    EXPECT_NE(other->frame_shape, nullptr);
    // The fallback row and the row of b give the same total, so a bike built with parts missing
    // still has its full mass.
    EXPECT_NEAR(other->total_mass, b->total_mass, 1e-5);
    bike_destroy(other);
}

TEST_F(BikeCreate, ShapesAreTheBikesOwnCopies)
{
    shape* shapes[] = {b->frame_shape, b->fork_upper_shape,  b->fork_lower_shape, b->swingarm_shape,
                       b->rider_shape, b->front_wheel_shape, b->rear_wheel_shape};
    for (shape* s : shapes) {
        ASSERT_NE(s, nullptr);
        // Each shape on the bike is a copy that keeps a link to the one it came from, so changes
        // to one bike's copy need not touch the source.
        EXPECT_NE(s->cached, nullptr);
        EXPECT_NE(s, s->cached);
        EXPECT_EQ(s->count, 2);
    }
    bike* other = bike_create("tern250(2009)", 2, "7", nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(other->frame_shape, b->frame_shape);
    // Two bikes of one model have separate copies but one common source. Destroying the second
    // bike must leave that source usable for b, which TearDown destroys later.
    EXPECT_EQ(other->frame_shape->cached, b->frame_shape->cached);
    bike_destroy(other);
}

// TearDown passes b on without a check, and b is null until bike_create has returned, so null has
// to be accepted.
TEST_F(BikeCreate, DestroyOfNullDoesNothing) { bike_destroy(nullptr); }

} // namespace
