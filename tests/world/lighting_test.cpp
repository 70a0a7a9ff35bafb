// The "lighting" reader on fixture files: every keyword, the defaults, the end of the read at an
// unknown keyword, CR line ends, flares and their limits.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "world_fixture.h"
#include "world/lighting.h"
#include "services/tex.h"

namespace {

// Runs the lighting reader on small generated files and checks the global lighting values, the sky
// textures and the list of lens flares it leaves behind. SetUp creates the default sky pictures,
// because a read without sky lines falls back to them. Each test writes its text through
// lighting_file, passes the returned name to track_read_lighting and compares the globals. As
// these are shared by the whole program, the fixture copies the lighting values when it is
// constructed and puts them back in TearDown. The last test needs no files and checks only the
// conversion from depth to distance.
class Lighting : public WorldData {
protected:
    lighting_values saved = lighting;
    void TearDown() override
    {
        lighting = saved;
        track_lighting_free();
        WorldData::TearDown();
    }
    void SetUp() override
    {
        WorldData::SetUp();
        for (const char* face : {"sky-n", "sky-e", "sky-s", "sky-w", "sky-u", "sky-env"})
            picture(std::string(face) + ".ppm", 10, 20, 30);
    }
    // Every call overwrites the same file, so a test that reads twice must finish the first read
    // before it asks for the second text.
    std::string lighting_file(const std::string& text)
    {
        write_file(second + "track/lighting", text);
        return "@track/lighting";
    }
    static void expect_default_skies(int from_face = 0)
    {
        // The names stand in the order of the sky array: north, east, south, west, up.
        const char* names[] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"};
        for (int i = from_face; i < SKY_FACES; ++i) {
            // Without this, two failed lookups that both gave 0 would compare equal.
            EXPECT_NE(lighting.sky[i], 0u) << names[i];
            EXPECT_EQ(lighting.sky[i], tex_get(names[i])) << names[i];
        }
        EXPECT_NE(sky_env_texture, 0u);
        EXPECT_EQ(sky_env_texture, tex_get("@sky-env.ppm"));
    }
};

const lens_flare& flare(int32_t i) { return static_cast<const lens_flare*>(lens_flares.data)[i]; }

void expect_vec(const float* v, float x, float y, float z, const char* what)
{
    EXPECT_FLOAT_EQ(v[0], x) << what;
    EXPECT_FLOAT_EQ(v[1], y) << what;
    EXPECT_FLOAT_EQ(v[2], z) << what;
}

// Tabs, blank lines and uneven spaces are part of the test. Elements come before the flare they
// belong to: they collect until a flare_point or flare_vector line closes the group, so the point
// gets the first two elements and the vector the third.
const char* every_keyword = "sun_vector [ 0 2 0 ]\n"
                            "sun_color [0.9 0.8 0.7]\n"
                            "\t ambient\t[ 0.3 0.2 0.1 ]\n"
                            "\n"
                            "   \n"
                            "global_ambient [ 0.05 0.06 0.07 ]\n"
                            "sky_n @lit/n.ppm\n"
                            "sky_e @lit/e.ppm\n"
                            "sky_s @lit/s.ppm\n"
                            "sky_w @lit/w.ppm\n"
                            "sky_u @lit/u.ppm\n"
                            "sky_env @lit/env.ppm\n"
                            "flare_element [ 0.5 1 ] [ 1 0.5 0.25 ] 0.1 @lit/flare.ppm\n"
                            "flare_element [ 0 -1 ] [ 0.2 0.3 0.4 ] 0.05 @lit/none.ppm\n"
                            "flare_point [ 10 20 30 ]\n"
                            "flare_element [ 0 0.5 ] [ 1 1 1 ] 0.2 @lit/flare.ppm\n"
                            "flare_vector [ 0 1 -1 ]\n"
                            "fog [ 0.6 0.7 0.8 ] 0.002\n";

void check_every_keyword()
{
    // The file gives 0 2 0, which has length 2 and becomes 0 1 0.
    expect_vec(lighting.sun_vector, 0, 1, 0, "sun vector normalised");
    expect_vec(lighting.sun_colour, 0.9f, 0.8f, 0.7f, "sun colour");
    expect_vec(lighting.ambient, 0.3f, 0.2f, 0.1f, "ambient");
    expect_vec(lighting.global_ambient, 0.05f, 0.06f, 0.07f, "global ambient");
    const char* skies[] = {"@lit/n.ppm", "@lit/e.ppm", "@lit/s.ppm", "@lit/w.ppm", "@lit/u.ppm"};
    for (int i = 0; i < SKY_FACES; ++i) {
        EXPECT_NE(lighting.sky[i], 0u) << skies[i];
        EXPECT_EQ(lighting.sky[i], tex_get(skies[i])) << skies[i];
        // The default face must not be left in place when a sky line names another picture.
        EXPECT_NE(lighting.sky[i], tex_get("@sky-n.ppm")) << skies[i];
    }
    EXPECT_EQ(sky_env_texture, tex_get("@lit/env.ppm"));
    expect_vec(lighting.fog_colour, 0.6f, 0.7f, 0.8f, "fog colour");
    EXPECT_FLOAT_EQ(lighting.fog_density, 0.002f);

    ASSERT_EQ(lens_flares.count, 2);
    const lens_flare& point = flare(0);
    EXPECT_EQ(point.kind, FLARE_POINT);
    expect_vec(point.source, 10, 20, 30, "point source");
    ASSERT_EQ(point.element_count, 2);
    EXPECT_FLOAT_EQ(point.placements[0][0], 0.5f);
    EXPECT_FLOAT_EQ(point.placements[0][1], 1.0f);
    expect_vec(point.colours[0], 1, 0.5f, 0.25f, "element colour");
    EXPECT_FLOAT_EQ(point.sizes[0], 0.1f);
    EXPECT_EQ(point.textures[0], tex_get("@lit/flare.ppm"));
    EXPECT_NE(point.textures[0], 0u);
    EXPECT_EQ(point.textures[1], 0u); // missing picture: drawn untextured
    EXPECT_FLOAT_EQ(point.placements[1][1], -1.0f);
    // Unused elements keep the empty flare's values.
    expect_vec(point.colours[2], 1, 1, 1, "unused colour");
    EXPECT_FLOAT_EQ(point.sizes[2], 1.0f);

    const lens_flare& direction = flare(1);
    EXPECT_EQ(direction.kind, FLARE_DIRECTION);
    // Unlike the sun vector, a flare direction is stored as written: 0 1 -1 has a length of about
    // 1.41 and keeps it.
    expect_vec(direction.source, 0, 1, -1, "direction");
    ASSERT_EQ(direction.element_count, 1);
    EXPECT_FLOAT_EQ(direction.sizes[0], 0.2f);
    EXPECT_FLOAT_EQ(direction.visibility, 0.0f);
}

TEST_F(Lighting, EveryKeyword)
{
    // The picture none.ppm is not created, which is what gives the point flare's second element
    // texture 0.
    for (const char* name : {"n", "e", "s", "w", "u", "env", "flare"})
        picture(std::string("lit/") + name + ".ppm", 200, static_cast<uint8_t>(name[0]), 9);
    track_read_lighting(lighting_file(every_keyword).c_str());
    check_every_keyword();
}

TEST_F(Lighting, CrLineEndsReadTheSame)
{
    for (const char* name : {"n", "e", "s", "w", "u", "env", "flare"})
        picture(std::string("lit/") + name + ".ppm", 200, static_cast<uint8_t>(name[0]), 9);
    // Line ends of other systems: CR LF, and CR alone.
    for (const char* end : {"\r\n", "\r"}) {
        // The second character is a line feed for CR LF and the terminating zero for CR alone.
        SCOPED_TRACE(end[1] ? "CR LF" : "CR");
        std::string text;
        // Rebuilds the text with each line feed replaced by the chosen ending. With CR alone no
        // line feed is left, so a reader that splits only at those would see one long line.
        for (const char* c = every_keyword; *c; ++c) text += *c == '\n' ? std::string(end) : std::string(1, *c);
        track_read_lighting(lighting_file(text).c_str());
        check_every_keyword();
    }
}

TEST_F(Lighting, DefaultsWithoutSkyLines)
{
    track_read_lighting(lighting_file("ambient [ 0.1 0.2 0.3 ]\n").c_str());
    // The default direction has three equal parts, so at unit length each is 1 / sqrt(3), about
    // 0.577.
    const float d = 1.0f / std::sqrt(3.0f);
    expect_vec(lighting.sun_vector, d, d, d, "default sun, normalised");
    expect_vec(lighting.sun_colour, 1, 1, 1, "sun colour");
    expect_vec(lighting.ambient, 0.1f, 0.2f, 0.3f, "ambient");
    expect_vec(lighting.global_ambient, 0.2f, 0.2f, 0.2f, "global ambient");
    EXPECT_EQ(lighting.fog_density, 0.0f);
    EXPECT_EQ(lens_flares.count, 0);
    expect_default_skies();
}

TEST_F(Lighting, EveryReadStartsFromTheDefaults)
{
    picture("lit/n.ppm");
    // Changes one value of several kinds, so that the second read has something to reset.
    track_read_lighting(lighting_file("sun_color [ 2 2 2 ]\nsky_n @lit/n.ppm\nfog [ 0.1 0.2 0.3 ] 0.5\n"
                                      "flare_point [ 1 2 3 ]\n")
                            .c_str());
    EXPECT_EQ(lens_flares.count, 1);
    track_read_lighting(lighting_file("global_ambient [ 0 0 0 ]\n").c_str());
    expect_vec(lighting.sun_colour, 1, 1, 1, "sun colour back to its default");
    expect_default_skies();
    EXPECT_EQ(lighting.fog_density, 0.0f);
    // The fog colour is the one thing a track without a fog line inherits.
    expect_vec(lighting.fog_colour, 0.1f, 0.2f, 0.3f, "fog colour kept");
    EXPECT_EQ(lens_flares.count, 0);
}

TEST_F(Lighting, UnknownKeywordEndsTheRead)
{
    // The word ends at the blank, so the message names '#' alone. The sun vector is still
    // normalised, 0 0 5 to 0 0 1, because that step also happens when the read stops early.
    track_read_lighting(lighting_file("sun_vector [ 0 0 5 ]\n"
                                      "# a comment\n"
                                      "ambient [ 0.9 0.9 0.9 ]\n")
                            .c_str());
    EXPECT_NE(gl_test_read_log().find("Error reading lighting: Unknown identifier '#'\n"), std::string::npos);
    expect_vec(lighting.sun_vector, 0, 0, 1, "lines before keep their effect, normalised");
    expect_vec(lighting.ambient, 0.5f, 0.5f, 0.5f, "lines after are not read");
    expect_default_skies();
    // Keywords are compared exactly.
    track_read_lighting(lighting_file("Ambient [ 0.9 0.9 0.9 ]\n").c_str());
    EXPECT_EQ(last_console_line(), "Error reading lighting: Unknown identifier 'Ambient'\n");
    expect_vec(lighting.ambient, 0.5f, 0.5f, 0.5f, "not applied");
}

TEST_F(Lighting, FogNeedsAllFourNumbers)
{
    // A fog line takes effect as a whole or not at all: the second one has no density, so even its
    // three valid colour numbers are dropped.
    track_read_lighting(lighting_file("fog [ 0.4 0.5 0.6 ] 0.01\nfog [ 0.1 0.1 0.1 ]\n").c_str());
    expect_vec(lighting.fog_colour, 0.4f, 0.5f, 0.6f, "three-number line ignored");
    EXPECT_FLOAT_EQ(lighting.fog_density, 0.01f);
}

TEST_F(Lighting, PartialNumbersKeepTheirValues)
{
    // Colour lines work differently from fog lines: each number that can be read replaces its
    // default. 0.25 and 0.5 are taken and blue stays at 1; "junk" yields no number, so all three
    // defaults stay.
    track_read_lighting(lighting_file("sun_color [ 0.25 0.5\nglobal_ambient junk\n").c_str());
    expect_vec(lighting.sun_colour, 0.25f, 0.5f, 1.0f, "third number kept");
    expect_vec(lighting.global_ambient, 0.2f, 0.2f, 0.2f, "nothing read");
}

TEST_F(Lighting, FlareLimits)
{
    std::string text;
    // Nine elements numbered 0 to 8, one more than a flare holds. The first eight are kept in
    // order and number 8 is dropped.
    for (int i = 0; i < 9; ++i) text += "flare_element [ 0 " + std::to_string(i) + " ] [ 1 1 1 ] 0.1 @none.ppm\n";
    text += "flare_element [ 0 1 ] [ 1 1 ] 0.1 @none.ppm\n"; // six fields: ignored
    text += "flare_point [ 1 2 3 ]\n";
    // Its count of 0 also shows that closing the previous flare emptied the list of collected
    // elements.
    text += "flare_point [ 4 ]\n";                             // no elements; unread numbers 0
    // Elements alone do not create a flare, so the list still has two entries at the end.
    text += "flare_element [ 0 1 ] [ 1 1 1 ] 0.1 @none.ppm\n"; // belongs to no flare
    track_read_lighting(lighting_file(text).c_str());
    ASSERT_EQ(lens_flares.count, 2);
    ASSERT_EQ(flare(0).element_count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(flare(0).placements[i][1], static_cast<float>(i));
    EXPECT_EQ(flare(1).element_count, 0);
    expect_vec(flare(1).source, 4, 0, 0, "unread numbers stay 0");
    EXPECT_EQ(flare(1).kind, FLARE_POINT);
}

TEST_F(Lighting, MissingFileGivesDefaultsAndAUnitSun)
{
    // A value that is not the default, to show that the defaults are applied even when there is no
    // file to read.
    lighting.ambient[0] = 7.0f;
    track_read_lighting("@track/no-such-lighting");
    const float d = 1.0f / std::sqrt(3.0f);
    expect_vec(lighting.sun_vector, d, d, d, "unit default sun");
    EXPECT_FLOAT_EQ(lighting.ambient[0], 0.5f);
    expect_default_skies();
    EXPECT_EQ(lens_flares.count, 0);
}

TEST_F(Lighting, ZeroSunVectorFallsBackToTheDefaultDirection)
{
    // A vector of length 0 cannot be scaled to length 1, so the reader puts the default direction
    // in its place.
    track_read_lighting(lighting_file("sun_vector [ 0 0 0 ]\n").c_str());
    const float d = 1.0f / std::sqrt(3.0f);
    expect_vec(lighting.sun_vector, d, d, d, "default direction, unit length");
}

// The result runs linearly from 0 at the near plane to 1 at the far plane, while depth does not: a
// point 100 ft away already has a depth of about 0.9975 but a distance of only about 0.02.
TEST(LightingDepth, DistanceBetweenThePlanes)
{
    EXPECT_NEAR(scene_depth_to_distance(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(scene_depth_to_distance(1.0f), 1.0f, 1e-4f);
    // A point 100 ft away: depth of the projection with near 0.25 and far 5000.
    const float z = 100.0f;
    const float depth =
        (5000.0f + 0.25f) / (5000.0f - 0.25f) * 0.5f + 0.5f - (2.0f * 5000.0f * 0.25f / (5000.0f - 0.25f)) / z * 0.5f;
    // The factor is 1 / (5000 - 0.25), so the expected value is (100 - 0.25) / 4999.75, about
    // 0.01995.
    EXPECT_NEAR(scene_depth_to_distance(depth), (100.0f - 0.25f) * 0.00020001f, 1e-5f);
}

} // namespace
