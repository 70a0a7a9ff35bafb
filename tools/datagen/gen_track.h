// The sample tracks' geometry: a closed course laid over rolling ground, with its features, ground
// kinds, start grid and checkpoints. Files are written from this by the game's own writers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct gen_course_point {
    float x, z;      // feet
    float s;         // arc length from the start line
    float dx, dz;    // unit travel direction
    float curvature; // signed, 1/ft (positive turns left)
};

struct gen_feature { // a height profile along the course between two arc lengths
    enum kind_t { tabletop, double_jump, rhythm, whoops, finish_jump, berm, off_camber } kind;
    float s0, s1;
    float size; // feet of height (or of bank for berms)
};

// The course and its rolling ground are drawn in a frame of their own (control points, hills and the
// rise toward the drawing's borders); `origin` sets that drawing into the field, whose own edge adds a
// bank and a last wall around it.
struct gen_track_spec {
    std::string folder, title;
    int32_t level;              // the grid has 2^(level+1) cells per side
    float cell_size;            // feet
    std::vector<float> control; // closed loop of (x, z) control points, start straight first
    std::vector<gen_feature> features;
    float finish_at;          // fractional control index of the finish line (gate 0)
    float grid_at;            // of the start grid's front row, on the start straight
    float first_gate_at;      // of the first gate after the start, where the straight ends
    float half_width;         // of the riding surface, feet
    float hills;              // amplitude of the rolling ground, feet
    float origin[2] = {0, 0}; // where the drawing's (0, 0) lies in the field (x, z), whole cells
    bool edge = true;         // the field ends in a bank and a wall, with a line of hay bales round it
    uint32_t seed;
};

struct gen_track {
    gen_track_spec spec;
    int32_t side = 0;                     // samples per side
    std::vector<float> heights;           // side x side, row-major (row = z)
    std::vector<uint8_t> dirt;            // side x side: 1 where the vertex lies on the course surface
    std::vector<gen_course_point> course; // centreline every ~2 ft
    float length = 0;                     // of one lap, feet
    std::vector<float> control_s;         // arc length at each control point, and the lap length last
};
constexpr float gen_bank_width = 120.0f; // the field's bank rises over this many feet from its edge
constexpr float gen_wall_width = 40.0f;  // and its last wall, which no bike climbs, over these

float gen_track_s(const gen_track& t, float control_index); // arc length at a fractional control index

gen_track_spec gen_quarry_spec();
gen_track_spec gen_meadow_spec();
gen_track gen_track_build(const gen_track_spec& spec);
const gen_course_point& gen_course_at(const gen_track& t, float s); // nearest centreline sample at arc length s
float gen_track_height(const gen_track& t, float x, float z);       // bilinear over the built grid
