#include "common/settings.h"

const char* const no_yes_texts[2] = {"No", "Yes"};

static const char* const ground_texture_dims[6] = {"32x32",   "64x64",   "128x128",
                                                   "256x256", "512x512", "1024x1024"};
static const char* const render_texture_methods[3] = {"Software", "Hardware/Copy", "Hardware/Direct"};

// The graphics settings start at the "Use Compatibility Settings" preset, which start-up applies anyway.
number_option ground_detail_option = {"Ground Geometric Detail", 70, 1, 0, 100, UI_RECT_NONE, 0, 0};
number_option ground_texture_detail_option = {"Ground Texture Levels", 9, 1, 0, 10, UI_RECT_NONE, 0, 0};
choice_option ground_texture_dim_option = {"Ground Texture Resolution", ground_texture_dims, 6, 1, UI_RECT_NONE};
choice_option ground_mipmaps_option = {"Enable Ground Mipmaps", no_yes_texts, 2, 1, UI_RECT_NONE};
choice_option render_texture_option = {"Terrain Rendering Method", render_texture_methods, 3, 0, UI_RECT_NONE};
choice_option use_shader_option = {"Use Shader Programs", no_yes_texts, 2, 1, UI_RECT_NONE};
number_option model_detail_option = {"Model Geometric Detail", 50, 1, 0, 100, UI_RECT_NONE, 0, 0};
number_option model_texture_detail_option = {"Model Texture Detail", 9, 1, 0, 10, UI_RECT_NONE, 0, 0};
number_option roost_density_option = {"Roost Density", 1000, 10, 0, 1000, UI_RECT_NONE, 0, 0};
choice_option lens_flare_option = {"Enable Lens Flares", no_yes_texts, 2, 1, UI_RECT_NONE};

number_option ghost_fade_distance_option = {"Ghost Fade Distance", 10, 1, 0, 40, UI_RECT_NONE, 0, 0};
number_option volume_option = {"Volume", 10, 1, 0, 10, UI_RECT_NONE, 0, 0};
number_option fov_option = {"Field Of View", 110, 1, 10, 170, UI_RECT_NONE, 0, 0};

camera_option_set camera_options = {
    {"1st Person Angle", 0, 1, 0, 40, UI_RECT_NONE, 0, 0},
    {"1st Person Height", 0, 0.03125, 0, 1, UI_RECT_NONE, 0, 0},
    {"Hide 1st Person Rider", no_yes_texts, 2, 0, UI_RECT_NONE},
};

choice_option track_option = {"Track", nullptr, 0, 0, UI_RECT_NONE};
