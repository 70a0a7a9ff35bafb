// Everything a sample track folder holds, laid out from its course and written in the formats the
// game reads.
#pragma once
#include "gen_track.h"
#include <functional>
#include <string>
#include <vector>

struct gen_slot {
    float x, y, z, angle; // y: height of the slot's gate statue above the ground
};
struct gen_gate {
    float radius, x, y, z, dx, dy, dz;
};
struct gen_statue {
    float x, y_offset, z, heading;
    std::string model, texture, shape;
};
struct gen_billboard {
    float x, y_offset, z, size, aspect;
    std::string spec;
};
struct gen_course_flagger {
    float x, height, z, size, aspect;
    int32_t gates[4];
    std::string normal, warning;
};
struct gen_decal {
    float x, z, angle, size, aspect;
    std::string texture;
};

// The start grid's rows: GEN_GRID_COLUMNS slots GEN_GRID_SPACING ft apart across the course.
enum : int32_t { GEN_GRID_COLUMNS = 8 };
const float GEN_GRID_SPACING = 3.6f;
// Lateral offset of grid column k from the centreline, in the sense of the course's own offsets.
inline float gen_grid_offset(int32_t k) { return ((float)k - 0.5f * (float)(GEN_GRID_COLUMNS - 1)) * GEN_GRID_SPACING; }

struct gen_layout {
    std::vector<gen_slot> grid;
    std::vector<gen_gate> gates;
    std::vector<int32_t> first_lap, normal_lap;
    std::vector<gen_statue> statues;
    std::vector<gen_billboard> billboards;
    std::vector<gen_course_flagger> flaggers;
    std::vector<gen_decal> decals;
    float start_flagger[6];         // walk from (x, height, z) to (x, height, z)
    float lap_flagger[3];           // x, height, z
    std::vector<float> gate_s;      // arc length of each gate
    float grid_s0 = 0, grid_s1 = 0; // arc lengths the grid spans
};

struct gen_sun {
    float vector[3]; // toward the sun, unit length
    float colour[3], ambient[3], global_ambient[3];
};

gen_sun gen_afternoon_sun();
// ground(x, z) is the height the game will find there (its own query over the stored heights).
gen_layout gen_track_layout(const gen_track& t, const std::function<float(float, float)>& ground);
std::vector<uint8_t> gen_track_shadows(const gen_track& t, const gen_sun& sun); // 255 lit, side x side
// transition[mask] is the tile of each corner mask (0 all dirt, 15 all grass); transition[16] the alternative dirt.
std::vector<uint8_t> gen_track_tilemap(const gen_track& t, const int32_t transition[17]);
// Writes desc, timing_gates, flaggers, billboards, statues, decals and lighting into dir (ending in '/').
bool gen_write_track_texts(const std::string& dir, const gen_track& t, const gen_layout& l, const gen_sun& sun);
bool gen_write_track_map(const std::string& path, const gen_track& t); // map.png, world z down
bool gen_write_pgm(const std::string& path, const std::vector<uint8_t>& grey, int32_t width, int32_t height);
// The flaggers' pictures and the decal pictures, game-wide (data root).
bool gen_flag_pictures(const std::string& data_root);
