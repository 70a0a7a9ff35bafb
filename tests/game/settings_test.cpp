/*
 * Checks that the global settings, as they stand before anything loads or changes them, are in
 * range and agree with the rendering values derived from them. The options come from the lists in
 * settings_guard.h, so one added there is checked here too. The tests only read the globals, so an
 * earlier test in the same process that leaves a setting changed can make them fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/globals.h"
#include "common/settings.h"
#include "settings_guard.h"

namespace {

TEST(Settings, DefaultsLieOnTheirSliderGridAndChoiceLists)
{
    for (const number_option* n : settings_test::all_numbers()) {
        EXPECT_GE(n->value, n->min) << n->label;
        EXPECT_LE(n->value, n->max) << n->label;
        double steps = (n->value - n->min) / n->step;
        // A value of 0.3 with a step of 0.1 divides to slightly under 3, hence the tolerance.
        EXPECT_NEAR(steps, std::round(steps), 1e-9) << n->label;
        EXPECT_EQ(n->rect.x0, -1) << n->label; // never hit before it is drawn
        EXPECT_EQ(n->rect.y1, -1) << n->label;
    }
    for (const choice_option* c : settings_test::all_choices()) {
        if (c == &track_option) continue; // filled by the track list
        ASSERT_NE(c->texts, nullptr) << c->label;
        EXPECT_GE(c->index, 0) << c->label;
        EXPECT_LT(c->index, c->count) << c->label;
        EXPECT_EQ(c->rect.x0, -1) << c->label;
    }
    EXPECT_EQ(track_option.count, 0);
    // Runs through max_length itself, as the buffer has one byte more for the terminator.
    for (const text_option* t : settings_test::all_texts()) // overwrite mode needs the zero tail
        for (int32_t i = (int32_t)strlen(t->buffer); i <= t->max_length; i++) EXPECT_EQ(t->buffer[i], 0) << t->label;
}

// The parameters the start-up derives from the settings, in single precision.
TEST(Settings, InitialRenderingParametersFollowTheDefaultSettings)
{
    float ground = static_cast<float>(ground_detail_option.value);
    EXPECT_EQ(ground_detail, 0.125f / ground);
    float levels = static_cast<float>(ground_texture_detail_option.value);
    // More detail gives a smaller number, and the cast drops the fraction: 7.5 becomes 2.
    EXPECT_EQ(ground_texture_detail, static_cast<int32_t>(std::clamp(10.0f - levels, 0.0f, 10.0f)));
    EXPECT_EQ(ground_texture_size, 32 << ground_texture_dim_option.index);
    float model = static_cast<float>(model_detail_option.value);
    float scale = std::clamp(100.0f - model, 0.0f, 100.0f) * 0.02f;
    // A model detail of 75 gives 0.5, left as it is; 0 gives 2, cubed to 8.
    EXPECT_EQ(lod_scale, scale > 1.0f ? scale * scale * scale : scale);
    // Falls from 50 at a detail of 10 to 25 at 20 and 0 from 30 up.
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

} // namespace
