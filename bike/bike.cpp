// Building a bike in the physics world, putting it back to its rest pose, moving it and taking it
// apart again.
#include "bike/bike.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <GL/gl.h>

#include "bike/bike_controls.h"
#include "bike/bike_crash.h"
#include "common/globals.h"
#include "common/race_lines.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/shp.h"
#include "services/tex.h"

namespace {

// Used both to create the plate texture and to count its bytes, so the two stay in agreement.
constexpr int32_t PLATE_SIDE = 128;

// The bytes tex_create counts for the plate: every level of a 128 x 128 RGBA chain (87380).
int32_t plate_bytes()
{
    // Sums 65536 + 16384 + 4096 and so on down to 4 for the 1 x 1 level, after which side becomes
    // 0 and the loop ends. bike_destroy subtracts this from texture_bytes, so it must equal what
    // was added at creation.
    int32_t bytes = 0;
    for (int32_t side = PLATE_SIDE; side >= 1; side /= 2) bytes += side * side * 4;
    return bytes;
}

// Puts a body at p, unrotated and at rest. Clearing the force and torque accumulators keeps
// anything already applied from acting in the next world step.
void place(dBodyID body, const float* p)
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    dBodySetPosition(body, p[0], p[1], p[2]);
    dBodySetRotation(body, identity);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
}

// Sets a composite mass on a body, its centre moved onto the body's origin first (ODE insists).
void set_centred_mass(dBodyID body, dMass* mass)
{
    // dMassTranslate also adjusts the inertia tensor for the shift, so the body receives the
    // inertia about its own centre of mass.
    dMassTranslate(mass, -mass->c[0], -mass->c[1], -mass->c[2]);
    dBodySetMass(body, mass);
}

// Models the fork as two upright cylinders of half the fork mass each, set half a fork width
// either side of the middle, then tilted to the fork's rake. Upper and lower body both receive
// this whole result, so fork_mass counts once for each of them.
void set_fork_mass(const bike_model& m, dBodyID upper, dBodyID lower)
{
    dMass total, leg;
    const float half_width = m.fork_width / 2;
    dMassSetCylinderTotal(&total, 0.5f * m.fork_mass, 2, m.fork_width / 8, 2.0f / 3.0f * m.fork_length);
    dMassTranslate(&total, half_width, 0, 0);
    dMassSetCylinderTotal(&leg, 0.5f * m.fork_mass, 2, m.fork_width / 8, 2.0f / 3.0f * m.fork_length);
    dMassTranslate(&leg, -half_width, 0, 0);
    dMassAdd(&total, &leg);
    const float dy = m.fork_lower_pos[1] - m.fork_upper_pos[1];
    const float dz = m.fork_lower_pos[2] - m.fork_upper_pos[2];
    dMatrix3 r;
    // The cylinders lie along y, and this turn about x brings y onto the line between the two fork
    // bodies. With dy = -2 and dz = -1 the angle is atan(0.5), about 0.46 rad, and y becomes (0,
    // 0.89, 0.45), parallel to that line.
    dRFromAxisAndAngle(r, 1, 0, 0, std::atan(dz / dy));
    dMassRotate(&total, r);
    dMass copy = total;
    set_centred_mass(upper, &total);
    set_centred_mass(lower, &copy);
}

// Two square bars as long as the distance from pivot to rear axle, one frame width apart. Each bar
// is given the full swingarm_mass, so the body weighs twice that figure.
void set_swingarm_mass(const bike_model& m, dBodyID swingarm)
{
    const float dx = m.rear_axle[0] - m.swingarm_pivot[0];
    const float dy = m.rear_axle[1] - m.swingarm_pivot[1];
    const float dz = m.rear_axle[2] - m.swingarm_pivot[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float side = m.frame_box[0] / 4;
    dMass total, arm;
    dMassSetBoxTotal(&total, m.swingarm_mass, side, side, length);
    dMassTranslate(&total, m.frame_box[0] / 2, 0, 0);
    dMassSetBoxTotal(&arm, m.swingarm_mass, side, side, length);
    dMassTranslate(&arm, -m.frame_box[0] / 2, 0, 0);
    dMassAdd(&total, &arm);
    dMatrix3 r;
    // The bars lie along z. A positive turn about x carries z towards -y, hence the minus sign to
    // raise or lower them onto the pivot-to-axle line.
    dRFromAxisAndAngle(r, 1, 0, 0, -std::atan(dy / dz));
    dMassRotate(&total, r);
    set_centred_mass(swingarm, &total);
}

// ODE converts the anchor and axis to body coordinates from the bodies' present poses and takes
// the present angle as zero. The joint must therefore be attached first, with both bodies already
// in place.
dJointID hinge(dBodyID first, dBodyID second, const float* anchor, float ax, float ay, float az)
{
    dJointID j = dJointCreateHinge(world, nullptr);
    dJointAttach(j, first, second);
    dJointSetHingeAnchor(j, anchor[0], anchor[1], anchor[2]);
    dJointSetHingeAxis(j, ax, ay, az);
    return j;
}

// Needs the bodies in their rest pose and b->model already filled in, because every zero angle and
// zero position is taken from the rest pose and the stops count from there.
void create_joints(bike* b)
{
    const bike_model& m = b->model;
    dBodyID* body = b->bodies;
    b->joints[JOINT_FRONT_AXLE] = hinge(body[BODY_FORK_LOWER], body[BODY_FRONT_WHEEL], m.front_axle, 1, 0, 0);
    b->joints[JOINT_REAR_AXLE] = hinge(body[BODY_SWINGARM], body[BODY_REAR_WHEEL], m.rear_axle, 1, 0, 0);

    // Points from the lower fork body up to the upper one; steering turns about this line and the
    // fork slides along it.
    const float fork_axis[3] = {m.fork_upper_pos[0] - m.fork_lower_pos[0], m.fork_upper_pos[1] - m.fork_lower_pos[1],
                                m.fork_upper_pos[2] - m.fork_lower_pos[2]};
    dJointID steering =
        hinge(body[BODY_FORK_UPPER], body[BODY_FRAME], m.fork_upper_pos, fork_axis[0], fork_axis[1], fork_axis[2]);
    // Steering is limited to 45 degrees to either side of straight ahead.
    dJointSetHingeParam(steering, dParamLoStop, -M_PI / 4);
    dJointSetHingeParam(steering, dParamHiStop, M_PI / 4);
    b->joints[JOINT_STEERING] = steering;

    dJointID fork = dJointCreateSlider(world, nullptr);
    dJointAttach(fork, body[BODY_FORK_UPPER], body[BODY_FORK_LOWER]);
    dJointSetSliderAxis(fork, fork_axis[0], fork_axis[1], fork_axis[2]);
    dJointSetSliderParam(fork, dParamBounce, 0);
    // The rest pose is the fully extended fork at position 0, and compression runs negative: a
    // travel of 1 ft allows -1 to 0.
    dJointSetSliderParam(fork, dParamLoStop, -m.fork_travel);
    dJointSetSliderParam(fork, dParamHiStop, 0);
    b->joints[JOINT_FORK] = fork;

    dJointID swingarm = hinge(body[BODY_SWINGARM], body[BODY_FRAME], m.swingarm_pivot, 1, 0, 0);
    dJointSetHingeParam(swingarm, dParamBounce, 0);
    // This travel is an angle in radians, and the rest pose again sits at the upper stop.
    dJointSetHingeParam(swingarm, dParamLoStop, -m.swingarm_travel);
    dJointSetHingeParam(swingarm, dParamHiStop, 0);
    b->joints[JOINT_SWINGARM] = swingarm;

    // The joint has to be stored in the record first, since bike_attach_rider_joint is given only
    // the bike.
    b->joints[JOINT_RIDER] = dJointCreateHinge2(world, nullptr);
    bike_attach_rider_joint(b);

    // ODE keeps these pointers and writes through them at each step, so the bike record must not
    // move or be freed while its joints exist.
    for (int32_t i = 0; i < BIKE_JOINTS; i++) dJointSetFeedback(b->joints[i], &b->joint_feedback[i]);
}

uint32_t texture_or_zero(const char* name) { return name ? tex_get(name) : 0; }

shape* shape_or_null(const char* name) { return name ? shp_instance(name) : nullptr; }

// The skin's maps, looked up under the skin's name and then under the row's texture with the skin's
// word (or the row's texture itself when the skin has none).
void find_maps(const char* row_texture, const char* skin, uint32_t* normal_map, uint32_t* specular_map)
{
    // For a row texture "a.png" and a skin word "-fast" this gives "a-fast.foo"; it is null when
    // the skin has no word.
    char* variant = bike_skin_variant_name(row_texture, skin, ".foo");
    // May point into variant, which is why variant is freed only after both lookups.
    const char* fallback = variant ? variant : row_texture;
    *normal_map = bike_find_normal_map(skin, fallback);
    *specular_map = bike_find_specular_map(skin, fallback);
    std::free(variant);
}

} // namespace

// Builds in a fixed order: assets, the model copy, bodies placed at rest, masses, joints, set-up
// defaults, total mass and finally the pose reset. The later steps read what the earlier ones
// stored.
bike* bike_create(const char* model_name, int32_t rider_id, const char* number, const char* gear_skin,
                  const char* helmet_skin, const char* bike_skin, const char* wheels_skin)
{
    const bike_model* row = bike_model_lookup(model_name);
    bike* b = static_cast<bike*>(mem_alloc(sizeof(bike)));
    // Fields not set below start at 0 or null. safe_frame_quat depends on this, as it must read
    // all 0 until the first step and bike_reset_pose leaves it alone.
    std::memset(b, 0, sizeof *b);

    b->frame_shape = shape_or_null(row->frame_shape_file);
    b->fork_upper_shape = shape_or_null(row->fork_upper_shape_file);
    b->fork_lower_shape = shape_or_null(row->fork_lower_shape_file);
    b->swingarm_shape = shape_or_null(row->swingarm_shape_file);
    b->rider_shape = shape_or_null(row->rider_shape_file);
    b->front_wheel_shape = shape_or_null(row->front_wheel_shape_file);
    b->rear_wheel_shape = shape_or_null(row->rear_wheel_shape_file);

    // Skin names come from menus, demos, the race server and the configuration: only data names are
    // looked at; anything else is no skin, and the row's default is worn.
    if (!bike_skin_name_ok(bike_skin)) bike_skin = nullptr;
    if (!bike_skin_name_ok(wheels_skin)) wheels_skin = nullptr;
    if (!bike_skin_name_ok(gear_skin)) gear_skin = nullptr;
    if (!bike_skin_name_ok(helmet_skin)) helmet_skin = nullptr;

    // A missing or rejected skin gives texture 0 here, which later sends its group to the row's
    // default.
    b->bike_texture = texture_or_zero(bike_skin);
    b->wheels_texture = texture_or_zero(wheels_skin);
    b->gear_texture = texture_or_zero(gear_skin);
    b->helmet_texture = texture_or_zero(helmet_skin);

    // The loaders capture by reference and read the skin pointer when called, so calling one again
    // after the pointer is changed loads the new skin's parts.
    auto load_bike_group = [&] {
        b->frame_model = bike_load_part_model(row->frame_model_file, bike_skin, 1);
        b->side_plates_model = bike_load_part_model(row->side_plates_model_file, bike_skin, 1);
        b->fork_upper_model = bike_load_part_model(row->fork_upper_model_file, bike_skin, 1);
        b->front_plate_model = bike_load_part_model(row->front_plate_model_file, bike_skin, 1);
        b->fork_lower_model = bike_load_part_model(row->fork_lower_model_file, bike_skin, 1);
        b->swingarm_model = bike_load_part_model(row->swingarm_model_file, bike_skin, 1);
    };
    auto load_wheels_group = [&] {
        b->front_wheel_model = bike_load_part_model(row->front_wheel_model_file, wheels_skin, 1);
        b->rear_wheel_model = bike_load_part_model(row->rear_wheel_model_file, wheels_skin, 1);
    };
    auto load_gear_group = [&] {
        // Loaded without a warning, like the first-person body below, because the bike may do
        // without either.
        b->rider_plate_model = bike_load_part_model(row->rider_plate_model_file, gear_skin, 0);
        b->rider_body_model = bike_load_part_model(row->rider_body_model_file, gear_skin, 1);
        b->rider_body_fp_model = bike_load_part_model(row->rider_body_fp_model_file, gear_skin, 0);
    };
    auto load_helmet_group = [&] { b->helmet_model = bike_load_part_model(row->helmet_model_file, helmet_skin, 1); };
    load_bike_group();
    load_wheels_group();
    load_gear_group();
    load_helmet_group();

    // A group missing its texture or its key model is worn in the row's own skin instead.
    if (!b->bike_texture || !b->frame_model) {
        // The skin pointer itself is replaced, so the reloaded parts and the map lookups further
        // down follow the row's skin too. The result is not tested again and can still be 0 or
        // null.
        bike_skin = row->bike_texture_file;
        b->bike_texture = texture_or_zero(bike_skin);
        load_bike_group();
    }
    // One missing wheel model is enough to replace both wheels and their texture, so front and
    // rear keep a matching look.
    if (!b->wheels_texture || !b->front_wheel_model || !b->rear_wheel_model) {
        wheels_skin = row->wheels_texture_file;
        b->wheels_texture = texture_or_zero(wheels_skin);
        load_wheels_group();
    }
    if (!b->gear_texture || !b->rider_body_model) {
        gear_skin = row->gear_texture_file;
        b->gear_texture = texture_or_zero(gear_skin);
        load_gear_group();
    }
    if (!b->helmet_texture || !b->helmet_model) {
        helmet_skin = row->helmet_texture_file;
        b->helmet_texture = texture_or_zero(helmet_skin);
        load_helmet_group();
    }

    // Copies at most 7 characters, so "12345678" becomes "1234567"; a null number leaves the empty
    // string from the zero fill.
    if (number) std::strncpy(b->number, number, sizeof b->number - 1);
    b->number[sizeof b->number - 1] = 0;
    b->plate_texture = tex_from_text(b->number, PLATE_SIDE, PLATE_SIDE);

    // Runs after the fallbacks, so the maps belong to the skins actually worn rather than those
    // asked for.
    find_maps(row->bike_texture_file, bike_skin, &b->bike_normal_map, &b->bike_specular_map);
    find_maps(row->wheels_texture_file, wheels_skin, &b->wheels_normal_map, &b->wheels_specular_map);
    find_maps(row->gear_texture_file, gear_skin, &b->gear_normal_map, &b->gear_specular_map);
    find_maps(row->helmet_texture_file, helmet_skin, &b->helmet_normal_map, &b->helmet_specular_map);

    // Must come before create_joints and bike_reset_pose, which read the bike's own copy and not
    // the row.
    b->model = *row;
    b->engine_inertia = row->engine_inertia;

    for (int32_t i = 0; i < BIKE_BODIES; i++) b->bodies[i] = dBodyCreate(world);
    // Wheels spin fast enough for ODE's default infinitesimal rotation update to lose accuracy;
    // finite mode costs more but handles high spin.
    dBodySetFiniteRotationMode(b->bodies[BODY_FRONT_WHEEL], 1);
    dBodySetFiniteRotationMode(b->bodies[BODY_REAR_WHEEL], 1);
    // The joints made later take their anchors and zero positions from these poses.
    for (int32_t i = 0; i < BIKE_BODIES; i++) place(b->bodies[i], bike_rest_position(*row, i));

    bike_setup_mass_distribution(b, 1.0f / 3.0f);
    bike_wheel_mass(b->bodies[BODY_FRONT_WHEEL], row->front_hub_mass, row->front_hub_radius, row->front_tyre_mass,
                    row->front_tube_radius, row->front_ring_radius);
    bike_wheel_mass(b->bodies[BODY_REAR_WHEEL], row->rear_hub_mass, row->rear_hub_radius, row->rear_tyre_mass,
                    row->rear_tube_radius, row->rear_ring_radius);
    set_fork_mass(*row, b->bodies[BODY_FORK_UPPER], b->bodies[BODY_FORK_LOWER]);
    set_swingarm_mass(*row, b->bodies[BODY_SWINGARM]);

    // The same handle as in bodies, not a second body; it is destroyed once, through bodies.
    b->front_wheel.body = b->bodies[BODY_FRONT_WHEEL];
    b->front_wheel.axle[0] = 1;
    b->front_wheel.ring_radius = row->front_ring_radius;
    b->front_wheel.tube_radius = row->front_tube_radius;
    b->rear_wheel.body = b->bodies[BODY_REAR_WHEEL];
    b->rear_wheel.axle[0] = 1;
    b->rear_wheel.ring_radius = row->rear_ring_radius;
    b->rear_wheel.tube_radius = row->rear_tube_radius;

    create_joints(b);

    mem_array_create(&b->gate_ticks, sizeof(int32_t));
    mem_array_create(&b->line_records[0], sizeof(line_point));
    mem_array_create(&b->line_records[1], sizeof(line_point));
    mem_array_create(&b->robot_path, sizeof(line_point));

    // Set-up is given its defaults only here, since bike_reset_pose keeps whatever has been chosen
    // since.
    bike_setup_defaults(b);

    // Summed from the bodies rather than the row, so it includes the fork and swingarm masses as
    // they were really assigned.
    double total = 0;
    for (int32_t i = 0; i < BIKE_BODIES; i++) {
        dMass mass;
        dBodyGetMass(b->bodies[i], &mass);
        total += mass.mass;
    }
    b->total_mass = float(total);

    // Comes after the joints and arrays exist, because it re-attaches the rider and empties the
    // arrays. It also gives the fields whose starting value is not 0 their first value.
    bike_reset_pose(b);
    b->rider_id = rider_id;
    return b;
}

void bike_reset_pose(bike* b)
{
    for (int32_t i = 0; i < BIKE_BODIES; i++) place(b->bodies[i], bike_rest_position(b->model, i));

    b->gates_passed = 0;
    b->gear = 0;
    b->shift_request = 0;
    // Only the counts are cleared; the arrays keep their memory for the next run and bike_destroy
    // frees it.
    b->gate_ticks.count = 0;
    b->line_records[0].count = 0;
    b->line_records[1].count = 0;
    b->robot_path.count = 0;
    b->path_index = 0;
    b->robot_state_a = 0;
    b->throttle = b->clutch = b->front_brake = b->rear_brake = b->steer = 0;
    b->sit_dab = b->dab_factor = b->back_up = b->lean = 0;
    b->clutch_angle = 0;
    b->engine_speed = 0;
    b->robot_state_b = 0;
    b->robot_throttle = 0;
    b->robot_launch_tick = 0;
    b->robot_mode = 0;
    b->personality = 0;
    std::memset(b->followed_lines, 0, sizeof b->followed_lines);
    b->contact_timer = 0;
    b->line_record_flags = 0;
    b->finished = 0;
    b->incident = 0;
    b->crash_counter = 0;
    // The bodies now stand still, so velocities from before the reset must not remain as the last
    // four ticks.
    std::memset(b->rider_vel_ring, 0, sizeof b->rider_vel_ring);
    // Zero could be a real race tick, so this and pair_tick start at values before the race
    // instead.
    b->progress_tick = -1000000;
    b->pair_tick = -1;
    // A multiplier, so its neutral value is 1 and not 0.
    b->landing_damping_scale = 1;

    // The rider back on the seat and on the frame (a crash may have thrown him off).
    bike_reattach_rider(b);

    // Read back from the bodies after the rider is re-attached, so ref_pos records the final
    // positions.
    for (int32_t i = 0; i < BIKE_BODIES; i++) {
        const dReal* p = dBodyGetPosition(b->bodies[i]);
        for (int k = 0; k < 3; k++) b->ref_pos[i][k] = float(p[k]);
    }
    // Drops the joint forces of the last step before the reset; the next world step fills them
    // again.
    std::memset(b->joint_feedback, 0, sizeof b->joint_feedback);
}

// Turns each position about the origin as well as each body, so the bike moves as one rigid piece
// and its joints stay satisfied. Call it before bike_translate: a bike already at (100, 0, 0)
// turned by pi about y would land at (-100, 0, 0).
void bike_orient(bike* b, float axis_x, float axis_y, float axis_z, float angle)
{
    dMatrix3 r;
    dRFromAxisAndAngle(r, axis_x, axis_y, axis_z, angle);
    for (dBodyID body : b->bodies) {
        const dReal* p = dBodyGetPosition(body);
        // A separate result is needed because p points at the body's live position and the product
        // reads all of it for every component.
        dVector3 turned;
        dMultiply0_331(turned, r, p);
        dBodySetRotation(body, r);
        dBodySetPosition(body, turned[0], turned[1], turned[2]);
    }
}

void bike_translate(bike* b, float dx, float dy, float dz)
{
    for (dBodyID body : b->bodies) {
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

void bike_disable(bike* b)
{
    // All seven go together, because ODE wakes a disabled body that is joined to an enabled one.
    for (dBodyID body : b->bodies) dBodyDisable(body);
}

void bike_enable(bike* b)
{
    for (dBodyID body : b->bodies) dBodyEnable(body);
}

void bike_destroy(bike* b)
{
    if (b == nullptr) return;
    for (dBodyID body : b->bodies)
        if (body) dBodyDestroy(body);
    // Destroying a body only detaches its joints, so they are destroyed separately, and before the
    // record that holds their feedback is freed.
    for (dJointID joint : b->joints)
        if (joint) dJointDestroy(joint);
    for (grow_array* a : {&b->gate_ticks, &b->line_records[0], &b->line_records[1], &b->robot_path}) {
        std::free(a->data);
        *a = grow_array{};
    }
    if (b->plate_texture) {
        GLuint tid = b->plate_texture;
        glDeleteTextures(1, &tid);
        // Takes back the bytes counted when the plate was created, mip levels included.
        texture_bytes -= plate_bytes();
    }
    // Shapes are the bike's own copies, and a null one is harmless to free. Models and the other
    // textures belong to their caches and are left alone.
    for (shape* s : {b->frame_shape, b->fork_upper_shape, b->fork_lower_shape, b->swingarm_shape, b->rider_shape,
                     b->front_wheel_shape, b->rear_wheel_shape})
        std::free(s);
    std::free(b);
}

// Returns a pointer into m, valid only as long as that model row or copy lives.
const float* bike_rest_position(const bike_model& m, int32_t body)
{
    switch (body) {
    case BODY_FRAME:
        return m.frame_pos;
    case BODY_FRONT_WHEEL:
        return m.front_axle;
    case BODY_REAR_WHEEL:
        return m.rear_axle;
    case BODY_FORK_UPPER:
        return m.fork_upper_pos;
    case BODY_FORK_LOWER:
        return m.fork_lower_pos;
    case BODY_SWINGARM:
        return m.swingarm_pos;
    default:
        return m.rider_pos;
    }
}
