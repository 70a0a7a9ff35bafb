// The generated bikes and riders: part models (with "_lod4" and "_lod6" levels), their skins, the
// number-plate models and the collision shapes, shared by the generator's model and picture code.
#pragma once
#include "gen.h"
#include "gen_mesh.h"
#include <string>
#include <vector>

// Writes every bike and rider file into data_root (which must exist). False when a file cannot be written.
bool gen_bike_assets(const std::string& data_root);

// The nine model prefixes of the bike table and the skins each gets.
struct gen_bike_make {
    const char* prefix; // "tern250" ... "125mx" (the files are "@<prefix>_frame.zm" and so on)
    bool two_stroke;    // an expansion chamber instead of a four-stroke header
};
extern const gen_bike_make gen_bike_makes[9];

// Detail levels: 0 is the finest, written as the base file; 1 and 2 go to "_lod4" and "_lod6", drawn
// from 16 and 64 ft on.
enum : int32_t { GEN_BIKE_LEVELS = 3 };
extern const int32_t gen_lod_numbers[GEN_BIKE_LEVELS]; // 0 (base), 4, 6

// Rest positions of the seven bodies in the bike's frame (feet), the model table's values.
extern const gv3 gen_frame_pos, gen_fork_upper_pos, gen_fork_lower_pos, gen_swingarm_pos, gen_front_axle, gen_rear_axle,
    gen_rider_pos;
extern const float gen_rider_bone_pivots[9][3];

// ---- atlas layouts (pixels) shared by the models and their pictures ----
enum : int32_t {
    GEN_BIKE_TEX_W = 512,
    GEN_BIKE_TEX_H = 256,
    GEN_WHEEL_TEX = 256,
    GEN_GEAR_TEX = 512,
    GEN_HELMET_TEX = 256,
    GEN_PLATE_TEX = 128
};
// bike atlas
extern const gen_rect BK_SHROUD, BK_PANEL, BK_PLASTIC, BK_PLASTIC2, BK_SEAT, BK_FRAME, BK_ALLOY, BK_BLACK, BK_FORK,
    BK_CHROME, BK_PIPE, BK_SILENCER, BK_RADIATOR, BK_PLATE, BK_SPRING, BK_CHAIN, BK_TANK, BK_GUARD;
// side panels: the outline in (z, y) and the plate area on it, bike coordinates
extern const std::vector<float> gen_side_panel_zy;
extern const float gen_side_plate_box[4]; // z0, z1, y0, y1
// wheels atlas
extern const gen_rect WH_WALL, WH_RIM, WH_HUB, WH_SPOKE, WH_DISC, WH_SPROCKET, WH_KNOB;
// riding gear atlas
extern const gen_rect RG_JERSEY, RG_SLEEVE, RG_PANTS, RG_GLOVE, RG_BOOT, RG_KNEE, RG_COLLAR, RG_SOLE;
// helmet atlas
extern const gen_rect HM_SHELL, HM_PEAK, HM_LENS, HM_STRAP, HM_CHIN, HM_DARK;

// ---- models (gen_bike_models.cpp, gen_rider_models.cpp), each in its body's frame ----
enum gen_bike_part { GEN_FRAME, GEN_FORK_UPPER, GEN_FORK_LOWER, GEN_SWINGARM, GEN_SIDE_PLATES, GEN_FRONT_PLATE };
// variant 1 is the "-fast" works frame
std::vector<gen_mesh> gen_bike_part_model(const gen_bike_make& make, gen_bike_part part, int32_t level,
                                          int32_t variant);
std::vector<gen_mesh> gen_wheel_model(bool rear, int32_t level);
std::vector<gen_mesh> gen_rider_body_model(bool first_person, int32_t level); // nine bones
std::vector<gen_mesh> gen_rider_plate_model(int32_t level);                   // nine bones
std::vector<gen_mesh> gen_helmet_model(int32_t level);

// ---- pictures (gen_bike_textures.cpp) ----
struct gen_bike_colours {
    gen_color main, second, accent, frame, plate, seat, fork;
};
gen_canvas gen_bike_picture(const char* word, const gen_bike_colours& c, bool works, uint32_t seed);
gen_canvas gen_wheels_picture(gen_color rim, gen_color hub, uint32_t seed);
gen_canvas gen_gear_picture(gen_color jersey, gen_color second, gen_color pants, gen_color boots, uint32_t seed);
gen_canvas gen_helmet_picture(gen_color shell, gen_color second, gen_color lens, uint32_t seed);

// ---- shapes (gen_bike_shapes.cpp) ----
std::vector<gen_sphere> gen_frame_shape();
std::vector<gen_sphere> gen_fork_upper_shape();
std::vector<gen_sphere> gen_fork_lower_shape();
std::vector<gen_sphere> gen_swingarm_shape();
std::vector<gen_sphere> gen_wheel_shape(bool rear);
std::vector<gen_sphere> gen_rider_shape();
