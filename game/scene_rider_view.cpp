// The first-person camera on the rider body: the eye on a line from the chest to just above and in
// front of the head, the look pitched down about the body's x axis by the chosen angle.
#include <cmath>
#include <cstdio>

#include "common/race_state.h"
#include "common/settings.h"
#include "game/scene_frame.h"
#include "world/scene.h"

void scene_rider_view_camera(dBodyID body, float eye[3], float orientation[9])
{
    const float h = static_cast<float>(camera_options.first_person_height.value);
    const float p[3] = {0.0f, 0.5f + (1.058383f - 0.5f) * h, -0.4f + (-1.1933695f + 0.4f) * h};
    dVector3 at;
    dBodyGetRelPointPos(body, p[0], p[1], p[2], at);
    for (int k = 0; k < 3; ++k) eye[k] = float(at[k]);
    const dReal* R = dBodyGetRotation(body);
    float X[3], Y[3], Z[3];
    for (int k = 0; k < 3; ++k) X[k] = float(R[4 * k]), Y[k] = float(R[4 * k + 1]), Z[k] = float(R[4 * k + 2]);
    if (print_orientation) {
        std::printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", race_clock.tick * tick_seconds,
                    eye[0], eye[1], eye[2], X[0], X[1], X[2], Z[0], Z[1], Z[2]);
        std::fflush(stdout); // each frame's line whole as it is drawn, also into a file or pipe that is watched
    }
    const float a = static_cast<float>(camera_options.first_person_angle.value * 0.017453292519943295);
    const float c = std::cos(a), s = std::sin(a);
    for (int k = 0; k < 3; ++k) {
        orientation[3 * k] = X[k];
        orientation[3 * k + 1] = Y[k] * c - Z[k] * s;
        orientation[3 * k + 2] = Y[k] * s + Z[k] * c;
    }
}

void scene_draw_rider_view(dBodyID body, int32_t viewed)
{
    float eye[3], orientation[9];
    scene_rider_view_camera(body, eye, orientation);
    const dReal* v = dBodyGetLinearVel(body);
    for (int k = 0; k < 3; ++k) listener_velocity[k] = float(v[k]);
    scene_draw_world(eye, orientation, viewed);
}
