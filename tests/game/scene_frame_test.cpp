// The race as the player sees it: quarry with two bikes on the grid, drawn by the scene from the
// on-bike camera and from a fixed camera, read back and compared with reference pictures, with the
// shader programs and with the fixed-function pipeline.
#include "scene_fixture.h"

#include "bike/bike_draw.h"

namespace {

class RaceFrame : public QuarryRace, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        open(GetParam());
        if (IsSkipped() || HasFatalFailure()) return;
        grid_bike(0, "tern250(2009)", RIDER_LOCAL);
        grid_bike(1, "kite250f(2009)");
    }
    std::string suffix() const { return GetParam() ? "_shaders.png" : "_fixed.png"; }
};

TEST_P(RaceFrame, OnBikeCameraMatchesItsReference)
{
    begin_frame();
    scene_draw_rider_view(bike_rider_body(bike_slots[0]), 0);
    const std::vector<uint8_t> shot = read_rgb();
    end_frame();
    compare_with_reference(shot, "race_on_bike" + suffix());
}

TEST_P(RaceFrame, FixedCameraMatchesItsReference)
{
    // Beside and behind the two bikes, a little above the riders' heads.
    const dReal* a = dBodyGetPosition(bike_frame_body(bike_slots[0]));
    const dReal* b = dBodyGetPosition(bike_frame_body(bike_slots[1]));
    const float target[3] = {float(a[0] + b[0]) / 2, float(a[1] + b[1]) / 2 + 1.5f, float(a[2] + b[2]) / 2};
    const dReal* R = dBodyGetRotation(bike_frame_body(bike_slots[0]));
    // The frame's +z is its rear; its +x its right.
    const float eye[3] = {target[0] + float(R[2] * 7 + R[0] * 5), target[1] + 2.5f,
                          target[2] + float(R[10] * 7 + R[8] * 5)};
    float orientation[9];
    look_at(eye, target, orientation);
    begin_frame();
    scene_draw_world(eye, orientation, -1);
    const std::vector<uint8_t> shot = read_rgb();
    end_frame();
    compare_with_reference(shot, "race_fixed" + suffix());
}

TEST_P(RaceFrame, EveryFrameStartsItsCountersAfresh)
{
    // Drawing counters of the frame: the models' vertices and triangles, the billboards (quarry's
    // trees and signs) and their binds. A second frame from the same eye counts the same again.
    render_stats = {1 << 30, 1 << 30, 1 << 30, 1 << 30, 1 << 30};
    render_counters first = {};
    for (int frame = 0; frame < 2; ++frame) {
        begin_frame();
        scene_draw_rider_view(bike_rider_body(bike_slots[0]), 0);
        end_frame();
        if (frame == 0) first = render_stats;
    }
    EXPECT_GT(first.vertices, 0);
    EXPECT_LT(first.vertices, 1 << 30);
    EXPECT_GT(first.triangles, 0);
    EXPECT_GT(first.billboards, 0);
    EXPECT_GT(first.texture_changes, 0);
    EXPECT_EQ(render_stats.vertices, first.vertices);
    EXPECT_EQ(render_stats.triangles, first.triangles);
    EXPECT_EQ(render_stats.billboards, first.billboards);
    // Hiding the first-person rider leaves fewer vertices drawn.
    camera_options.hide_rider.index = 1;
    begin_frame();
    scene_draw_rider_view(bike_rider_body(bike_slots[0]), 0);
    end_frame();
    EXPECT_LT(render_stats.vertices, first.vertices);
}

class PlainFrame : public QuarryRace {};

TEST_F(PlainFrame, FlatShadingClearsInsteadOfDrawingTheSky)
{
    open(false);
    // Looking straight up from the grid: the view is sky box, or the clear colour with --fugly.
    const float* slot = start_gates.positions[0];
    const float eye[3] = {slot[0], ter_height_at(current_terrain, slot[0], slot[2]) + 6, slot[2]};
    const float up[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0}; // right +x, up +z, backward -y: looking along +y
    const int32_t saved = flat_shading;
    for (int32_t fugly : {0, 1}) {
        flat_shading = fugly;
        begin_frame();
        glClearColor(0, 0, 0, 1);
        scene_draw_world(eye, up, -1);
        const std::vector<uint8_t> shot = read_rgb();
        end_frame();
        // Sky-blue pixels: most of the view with the sky box, none when cleared (black here; only
        // the tall lattice towers of the start straight stand in the view).
        int sky = 0;
        for (size_t i = 0; i < shot.size(); i += 3) sky += shot[i + 2] > shot[i] + 40;
        if (fugly)
            EXPECT_EQ(sky, 0);
        else
            EXPECT_GT(sky, 256 * 256 * 3 / 4);
    }
    flat_shading = saved;
}

INSTANTIATE_TEST_SUITE_P(Shaders, RaceFrame, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "programs" : "fixed_function"; });

} // namespace
