#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/globals.h"
#include "common/settings.h"

namespace {

const number_option* numbers[] = {&ground_detail_option, &ground_texture_detail_option, &model_detail_option,
                                  &model_texture_detail_option, &roost_density_option, &ghost_fade_distance_option,
                                  &volume_option, &camera_options.first_person_angle,
                                  &camera_options.first_person_height};
const choice_option* choices[] = {&ground_texture_dim_option, &ground_mipmaps_option, &render_texture_option,
                                  &use_shader_option, &lens_flare_option, &camera_options.hide_rider};

TEST(Settings, DefaultsLieOnTheirSliderGridAndChoiceLists)
{
    for (const number_option* n : numbers) {
        EXPECT_GE(n->value, n->min) << n->label;
        EXPECT_LE(n->value, n->max) << n->label;
        double steps = (n->value - n->min) / n->step;
        EXPECT_EQ(steps, std::floor(steps)) << n->label;
        EXPECT_EQ(n->rect.x0, -1) << n->label;   // never hit before it is drawn
        EXPECT_EQ(n->rect.y1, -1) << n->label;
    }
    for (const choice_option* c : choices) {
        ASSERT_NE(c->texts, nullptr) << c->label;
        EXPECT_GE(c->index, 0) << c->label;
        EXPECT_LT(c->index, c->count) << c->label;
        EXPECT_EQ(c->rect.x0, -1) << c->label;
    }
    EXPECT_EQ(track_option.count, 0);   // filled by the track list
}

// The parameters the start-up derives from the settings, in single precision.
TEST(Settings, InitialRenderingParametersFollowTheDefaultSettings)
{
    float ground = static_cast<float>(ground_detail_option.value);
    EXPECT_EQ(ground_detail, 0.125f / ground);
    float levels = static_cast<float>(ground_texture_detail_option.value);
    EXPECT_EQ(ground_texture_detail, static_cast<int32_t>(std::clamp(10.0f - levels, 0.0f, 10.0f)));
    EXPECT_EQ(ground_texture_size, 32 << ground_texture_dim_option.index);
    float model = static_cast<float>(model_detail_option.value);
    float scale = std::clamp(100.0f - model, 0.0f, 100.0f) * 0.02f;
    EXPECT_EQ(lod_scale, scale > 1.0f ? scale * scale * scale : scale);
    EXPECT_EQ(lod_bias, 50.0f - 50.0f * std::clamp((model - 10.0f) * 0.05f, 0.0f, 1.0f));
    float texture = static_cast<float>(model_texture_detail_option.value);
    EXPECT_EQ(texture_detail, static_cast<int32_t>(std::clamp(10.0f - texture, 0.0f, 10.0f)));
    EXPECT_EQ(roost_frequency, static_cast<int32_t>(roost_density_option.value));
}

TEST(Settings, InitialViewMatchesTheDefaultWindow)
{
    // 110 degrees across a 4:3 window
    float t = static_cast<float>(std::tan(55.0 * M_PI / 180.0));
    EXPECT_FLOAT_EQ(view_tan.x, t);
    EXPECT_FLOAT_EQ(view_tan.y, static_cast<float>(viewport.height) * t / static_cast<float>(viewport.width));
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(audio_device, 0);
}

}  // namespace
