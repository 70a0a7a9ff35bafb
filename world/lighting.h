// The light of the track's world: sun, ambient, sky box, environment map, fog and lens flares,
// read from the track folder's "lighting" file.
#pragma once
#include <cstdint>
#include "platform/vexa.h"

enum : int32_t {
    SKY_NORTH = 0,
    SKY_EAST,
    SKY_SOUTH,
    SKY_WEST,
    SKY_UP,
    SKY_FACES,
    FLARE_ELEMENTS = 8,
    FLARE_POINT = 0,     // source is a point in world feet
    FLARE_DIRECTION = 1, // source is a direction toward the light
};

struct lighting_values {
    float sun_vector[3]; // toward the sun, unit length once a file was read
    float sun_colour[3];
    float ambient[3];
    float global_ambient[3];
    uint32_t sky[SKY_FACES]; // GL textures of the sky-box faces, north, east, south, west, up
    float fog_colour[3];     // only a "fog" line sets it; it outlives the track
    float fog_density;       // exponential; 0 = no fog
};
extern lighting_values lighting;
extern uint32_t sky_env_texture; // environment map of shiny surfaces

struct lens_flare {                      // 256 bytes
    float source[3];                     // point (FLARE_POINT) or direction (FLARE_DIRECTION)
    float screen[2];                     // per frame: position on the plane at distance 1, x right, y up
    float placements[FLARE_ELEMENTS][2]; // (a, b): b along centre-to-source (1 at the source), a across
    float colours[FLARE_ELEMENTS][3];
    float sizes[FLARE_ELEMENTS]; // half side of the element's square, screen-plane units
    uint32_t textures[FLARE_ELEMENTS];
    int32_t element_count; // 0..8
    int32_t kind;
    float visibility; // per frame: 0 hidden .. 1
};
extern grow_array lens_flares; // of lens_flare; replaced by every read

// Resets the light to its defaults and reads the file at path (a missing file leaves the defaults,
// a unit sun vector and the default sky textures). An unknown keyword logs and ends the read.
void track_read_lighting(const char* path);
// Frees lens_flares (the track free).
void track_lighting_free();
// Fraction of the way from the near plane (0.25 ft) to the far plane (5000 ft) of a depth value.
float scene_depth_to_distance(float depth);
// Tests every flare against the frame drawn so far and draws the visible ones; nothing while the
// "Enable Lens Flares" setting is off. orientation: row-major, columns right, up and backward.
void scene_draw_lens_flare(const float eye[3], const float orientation[9]);
// The visibility test alone (step 1 of the flare drawing): sets every flare's visibility and,
// for those in view, its screen position. Reads back from the current frame.
void scene_test_lens_flares(const float eye[3], const float orientation[9]);
