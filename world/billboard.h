// Billboards (upright pictures turned toward the camera: the track's trees and signs, the flaggers,
// the thrown dirt) and the flaggers of the "flaggers" file. Module-wide state, game thread only.
#pragma once
#include <cstdint>

#include "platform/vexa.h"

struct vf_stream;

struct billboard {
    float position[3];  // foot of the picture; y = ground height + y_offset when added
    float size;         // height, feet
    float y_offset;     // foot above the ground, as given
    float aspect;       // width / height
    uint32_t depth_key; // the scene renderer's sort key
    uint32_t texture;   // GL texture; 0 = hidden
    uint8_t colour[4];  // r, g, b, a
};

struct flagger {       // a course flagger
    int32_t billboard; // index in billboards
    uint32_t normal_picture;
    uint32_t warning_picture; // shown while any of its gates is flagged
    int32_t gates[4];         // timing-gate indices, -1 = none
};

struct start_flagger_record {
    int32_t billboard;    // -1 = none
    uint32_t pictures[5]; // in the order the start shows them
    float start[3];       // x, height above the ground, z
    float end[3];
    float walk_duration; // seconds
};

struct lap_flagger_record {
    int32_t billboard;    // -1 = none
    uint32_t pictures[4]; // racing, halfway, last lap, finished
};

extern grow_array billboards;            // of billboard
extern grow_array billboard_order;       // i32, twice as many entries as billboards (draw order + scratch)
extern grow_array flaggers;              // of flagger
extern int32_t first_editable_billboard; // the "billboards" file's first billboard
extern start_flagger_record start_flagger;
extern lap_flagger_record lap_flagger;

inline billboard* billboard_at(int32_t i) { return (billboard*)billboards.data + i; }
inline flagger* flagger_at(int32_t i) { return (flagger*)flaggers.data + i; }

// Splits a texture spec: "#rrggbb#name" gives that colour and name, anything else is a plain name
// in white. Returns the file-name part (a pointer into spec).
const char* track_billboard_spec(const char* spec, uint8_t colour[3]);
// Adds a billboard standing on the ground; spec may be null (no texture). Returns its index, or the
// last existing billboard's index when the arrays cannot grow.
int32_t track_billboard_add(float x, float y_offset, float z, float size, float aspect, const char* spec);
// Writes the billboards from first_editable_billboard on to the data name given (null: the track's
// "billboards"); 1, or 0 (logged) when the file won't open or a write failed. Billboards whose
// texture has no cache name are left out.
int track_write_billboards(const char* file_name = nullptr);
// Prints one "billboards" line (colour prefix only when not white) to an open stream. No result.
void track_print_billboard(vf_stream* s, float x, float y_offset, float z, float size, float aspect,
                           const uint8_t colour[3], const char* texture_name);

// Creates the three arrays empty (room for 16 each).
void track_billboards_create();
// Frees the three arrays (data, capacity and count 0) and resets the flaggers and the editable index.
void track_billboards_free();
// Adds the entries of a "billboards" file (data name); a missing file adds nothing.
void track_read_billboards(const char* path);
// Resets the start and lap flaggers, then reads a "flaggers" file (data name) as far as it goes.
void track_read_flaggers(const char* path);
