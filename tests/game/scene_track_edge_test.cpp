// The sample tracks seen from the far corners of the ground a rider can reach (at the foot of the
// walls at the field's edges), looking out past the corner, at both edges, across the field and along both
// edges: ground and walls fill everything below the horizon, with no sky box showing through where the
// ground should be. The shots go to the build folder for looking at.
#include "scene_fixture.h"

#include "world/lighting.h"

namespace {

class TrackEdge : public QuarryRace, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrackEdge, NoSkyBelowTheHorizonFromTheCornersOfTheReachableGround)
{
    open(false, GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    // A sky of one colour no ground has, to find where the sky box shows.
    GLuint marker = 0;
    glGenTextures(1, &marker);
    glBindTexture(GL_TEXTURE_2D, marker);
    const uint8_t magenta[4 * 3] = {255, 0, 255, 255, 0, 255, 255, 0, 255, 255, 0, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, magenta);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    uint32_t sky[SKY_FACES];
    const float field = current_terrain->field_size;
    for (int k = 0; k < 4; ++k) {
        const float out_x = k == 1 || k == 2 ? 1.0f : -1.0f, out_z = k >= 2 ? 1.0f : -1.0f;
        // The farthest a bike gets toward the corner: out from the middle along the diagonal until the
        // ground ahead rises steeper than 45 degrees (a wall no bike climbs) or the field ends.
        float x = field / 2, z = field / 2;
        for (;;) {
            const float nx = x + 2 * out_x, nz = z + 2 * out_z;
            if (nx < 1 || nz < 1 || nx > field - 1 || nz > field - 1) break;
            const float rise = ter_height_at(current_terrain, nx, nz) - ter_height_at(current_terrain, x, z);
            if (rise > 2 * std::sqrt(2.0f)) break;
            x = nx, z = nz;
        }
        const float eye[3] = {x, ter_height_at(current_terrain, x, z) + 6, z};
        std::printf("%s corner %d: reached %.0f, %.0f\n", GetParam(), k, x, z);
        const float looks[6][2] = {{out_x, out_z}, {out_x, 0}, {0, out_z}, {-out_x, -out_z}, {-out_x, 0}, {0, -out_z}};
        for (int l = 0; l < 6; ++l) {
            const float target[3] = {eye[0] + looks[l][0] * 100, eye[1], eye[2] + looks[l][1] * 100};
            float orientation[9];
            look_at(eye, target, orientation);
            const std::string name =
                std::string(GetParam()) + "_corner" + std::to_string(k) + "_" + std::to_string(l) + ".png";
            begin_frame();
            scene_draw_world(eye, orientation, -1);
            std::vector<uint8_t> shot = read_rgb();
            end_frame();
            img_write_png_rgb((std::string(SKARVEL_BINARY_DIR) + "/" + name).c_str(), shot.data(), 256, 256);
            for (int f = 0; f < SKY_FACES; ++f) sky[f] = lighting.sky[f], lighting.sky[f] = marker;
            begin_frame();
            scene_draw_world(eye, orientation, -1);
            shot = read_rgb();
            end_frame();
            for (int f = 0; f < SKY_FACES; ++f) lighting.sky[f] = sky[f];
            // Rows from the bottom to a little under the horizon (the middle row of a level view).
            int32_t void_pixels = 0;
            for (int32_t row = 0; row < 120; ++row)
                for (int32_t col = 0; col < 256; ++col) {
                    const uint8_t* p = &shot[(static_cast<size_t>(row) * 256 + col) * 3];
                    void_pixels += p[0] > 200 && p[1] < 60 && p[2] > 200;
                }
            EXPECT_EQ(void_pixels, 0) << name << " from " << x << ", " << z;
        }
    }
    glDeleteTextures(1, &marker);
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, TrackEdge, testing::Values("quarry", "meadow"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

} // namespace
