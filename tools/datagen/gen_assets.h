// Generated assets of the sample tracks: ground tiles with their "tileinfo", the game-wide statue models
// (starting gate, hay bale, banner, tyre stack) with textures and collision shapes, the roost particle and
// the flaggers' waving flag. Every file is the same bytes on every run.
#pragma once
#include <cstdint>
#include <string>

// Tile indices of the ground kinds written into a track's "tileinfo", for the track's tile map.
struct gen_ground_kinds {
    int32_t dirt = 0;            // plain dirt (kind A)
    int32_t grass = 1;           // plain grass (kind B)
    int32_t alt = 2;             // alternative plain dirt, same edges as dirt
    int32_t transition[16] = {}; // corner mask -> tile; bit 3 = lower x/lower z corner, bit 0 = higher x/higher z;
                                 // a set bit is grass; [0] = dirt, [15] = grass
};

// Writes "dirt.png", "grass.png", "dirt-alt1.png", the 14 "dirt-grass-XXXX.png" transition tiles and the
// "tileinfo" naming them as "@<folder>/..." (folder = last part of track_dir) into track_dir, which must
// exist. Fills out with the tile indices. False when a file cannot be written.
bool gen_ground_tiles(const std::string& track_dir, uint32_t seed, gen_ground_kinds& out);

// Writes the game-wide statue and particle files into data_root (which must exist): "startgate.zm",
// "startgate.ppm", "startgate.shp", "haybale.zm", "haybale.ppm", "haybale.shp", "banner.zm", "banner.ppm",
// "banner.shp", "tyres.zm", "tyres.ppm", "tyres.shp" and "roost.png". False when a file cannot be written.
bool gen_object_assets(const std::string& data_root);

// Writes the flaggers' pictures into data_root: "flag.seq" (an "ANIM1" sequence of the frames
// "flag-0.png" .. "flag-7.png": a flagger waving a yellow flag) and "flagger.png" (the same flagger
// holding the flag furled, for the normal picture). False when a file cannot be written.
bool gen_flagger_assets(const std::string& data_root);

// Sizes of the pictures, for the generator's callers and tests.
enum : int32_t {
    GEN_GROUND_TILE_SIZE = 128, // ground tiles are square
    GEN_FLAG_WIDTH = 128,       // flagger frames (billboard aspect 0.5)
    GEN_FLAG_HEIGHT = 256,
    GEN_FLAG_FRAMES = 8,
    GEN_FLAG_PERIOD = 8, // race ticks per frame
};
