// The settings records that the engine, world and bike layers read (value or index), with
// their menu labels, ranges and defaults. The remaining settings join this table later.
#pragma once
#include "common/option.h"

extern const char* const no_yes_texts[2];   // "No", "Yes"

extern number_option ground_detail_option;          // "Ground Geometric Detail", key ground_detail
extern number_option ground_texture_detail_option;  // "Ground Texture Levels", key ground_texture_detail
extern choice_option ground_texture_dim_option;     // "Ground Texture Resolution": 32 << index texels
extern choice_option ground_mipmaps_option;         // "Enable Ground Mipmaps"
extern choice_option render_texture_option;         // "Terrain Rendering Method"; index + 1 is the ground method
extern choice_option use_shader_option;             // "Use Shader Programs"
extern number_option model_detail_option;           // "Model Geometric Detail"
extern number_option model_texture_detail_option;   // "Model Texture Detail"
extern number_option roost_density_option;          // "Roost Density"
extern choice_option lens_flare_option;             // "Enable Lens Flares"
extern number_option ghost_fade_distance_option;    // "Ghost Fade Distance", feet
extern number_option volume_option;                 // "Volume"; x 0.1 is the engine-sound gain
extern number_option fov_option;                    // "Field Of View", degrees across a 4:3 view

struct camera_option_set {
    number_option first_person_angle;    // "1st Person Angle", degrees
    number_option first_person_height;   // "1st Person Height"
    choice_option hide_rider;            // "Hide 1st Person Rider"
};
extern camera_option_set camera_options;

// "Track": the installed tracks' titles (texts and count set when the track list is built); not saved.
extern choice_option track_option;
