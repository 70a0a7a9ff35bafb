#include "services/font.h"
#include "services/img.h"
#include "services/tex.h"
#include "gl_test_window.h"
#include "vfs_fixture.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>

static const uint8_t separator[4] = {255, 0, 255, 255};

struct sheet_row {
    int32_t top;
    std::vector<int32_t> separators; // columns of the row's top line; 0 first
};

// A test sheet: clear black, separator pixels on each row's top line, and every cell's inside
// (below its top line, right of its left column) filled with the glyph colour.
static uint8_t* font_test_sheet(int32_t width, int32_t height, const std::vector<sheet_row>& rows,
                                const uint8_t glyph[4])
{
    uint8_t* pixels = img_alloc_chain(width, height, 4);
    std::memset(pixels, 0, size_t(width) * height * 4);
    for (size_t r = 0; r < rows.size(); r++) {
        int32_t bottom = r + 1 < rows.size() ? rows[r + 1].top : height;
        const std::vector<int32_t>& seps = rows[r].separators;
        for (size_t i = 0; i < seps.size(); i++) {
            std::memcpy(pixels + (rows[r].top * width + seps[i]) * 4, separator, 4);
            int32_t right = i + 1 < seps.size() ? seps[i + 1] : width;
            for (int32_t y = rows[r].top + 1; y < bottom; y++)
                for (int32_t x = seps[i] + 1; x < right; x++) std::memcpy(pixels + (y * width + x) * 4, glyph, 4);
        }
    }
    return pixels;
}

static const uint8_t clear_glyph[4] = {0, 0, 0, 0};
static const uint8_t white_glyph[4] = {255, 255, 255, 255};

static void expect_glyph(const font& f, unsigned char c, float s0, float t0, float s1, float t1, float advance)
{
    EXPECT_FLOAT_EQ(f.glyphs[c][0], s0) << c;
    EXPECT_FLOAT_EQ(f.glyphs[c][1], t0) << c;
    EXPECT_FLOAT_EQ(f.glyphs[c][2], s1) << c;
    EXPECT_FLOAT_EQ(f.glyphs[c][3], t1) << c;
    EXPECT_FLOAT_EQ(f.advances[c], advance) << c;
}

TEST(FontSheet, CellsRowsAndWrapping)
{
    // Rows at 0, 8 and 16; seven characters and '-' for three rows of six cells.
    uint8_t* pixels = font_test_sheet(64, 24, {{0, {0, 10, 24}}, {8, {0, 20}}, {16, {0}}}, clear_glyph);
    const uint8_t marker[4] = {10, 20, 30, 40};
    std::memcpy(pixels + (0 * 64 + 40) * 4, marker, 4);   // top line, not a separator
    std::memcpy(pixels + (4 * 64 + 5) * 4, separator, 4); // separator colour inside a glyph
    font f{};
    font_cut(&f, pixels, 64, 24, "ABCDEFG-");

    ASSERT_EQ(f.pixels, pixels);
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 24);
    EXPECT_EQ(f.texture, 0u);
    expect_glyph(f, 'A', 0 / 64.f, 0 / 24.f, 10 / 64.f, 8 / 24.f, 10 / 8.f);
    expect_glyph(f, 'B', 10 / 64.f, 0 / 24.f, 24 / 64.f, 8 / 24.f, 14 / 8.f);
    expect_glyph(f, 'C', 24 / 64.f, 0 / 24.f, 64 / 64.f, 8 / 24.f, 40 / 8.f);
    expect_glyph(f, 'D', 0 / 64.f, 8 / 24.f, 20 / 64.f, 16 / 24.f, 20 / 8.f);
    expect_glyph(f, 'E', 20 / 64.f, 8 / 24.f, 64 / 64.f, 16 / 24.f, 44 / 8.f);
    expect_glyph(f, 'F', 0 / 64.f, 16 / 24.f, 64 / 64.f, 24 / 24.f, 64 / 8.f);
    // After the last row the walk starts again at the top.
    expect_glyph(f, 'G', 0 / 64.f, 0 / 24.f, 10 / 64.f, 8 / 24.f, 10 / 8.f);
    expect_glyph(f, '-', 10 / 64.f, 0 / 24.f, 24 / 64.f, 8 / 24.f, 14 / 8.f);
    // Space takes the advance of '-' but has no cell; codes without a cell advance 2/3.
    expect_glyph(f, ' ', 0, 0, 0, 0, 14 / 8.f);
    expect_glyph(f, 'z', 0, 0, 0, 0, 2 / 3.f);
    expect_glyph(f, 200, 0, 0, 0, 0, 2 / 3.f);

    // Separator pixels of the separator rows are clear white; other pixels keep their colour.
    const uint8_t cleared[4] = {255, 255, 255, 0};
    for (int32_t at : {0 * 64 + 0, 0 * 64 + 10, 0 * 64 + 24, 8 * 64 + 0, 8 * 64 + 20, 16 * 64 + 0})
        EXPECT_EQ(0, std::memcmp(f.pixels + at * 4, cleared, 4)) << at;
    EXPECT_EQ(0, std::memcmp(f.pixels + 40 * 4, marker, 4));
    EXPECT_EQ(0, std::memcmp(f.pixels + (4 * 64 + 5) * 4, separator, 4));

    // The mips are built from the cleaned sheet: level 1 pixel (2, 2) averages (4..5, 4..5).
    const uint8_t* level1 = f.pixels + 64 * 24 * 4;
    const uint8_t expected[4] = {255, 0, 255, 255 / 4};
    EXPECT_EQ(0, std::memcmp(level1 + (2 * 32 + 2) * 4, expected, 4));
    font_clear(&f);
    EXPECT_EQ(f.pixels, nullptr);
}

TEST(FontSheet, UniqueTopLeftColourMakesOneCell)
{
    uint8_t* pixels = font_test_sheet(12, 6, {{0, {0}}}, white_glyph);
    font f{};
    font_cut(&f, pixels, 12, 6, "0123456789");
    for (unsigned char c = '0'; c <= '9'; c++) expect_glyph(f, c, 0, 0, 1, 1, 2.0f);
    expect_glyph(f, ' ', 0, 0, 0, 0, 2 / 3.f);
    font_clear(&f);
}

// The main font for measuring: '-' 0.5 wide, a 1, b 1.5, c 1, d 1.
static void font_test_main_font()
{
    font_cut(&main_font, font_test_sheet(40, 8, {{0, {0, 4, 12, 24, 32}}}, white_glyph), 40, 8, "-abcd");
}

TEST(FontWidth, PenWalk)
{
    font_test_main_font();
    struct width_case {
        const char* text;
        float width;
    } cases[] = {
        {"", 0.0f},        {"ab", 2.5f},      {"a b", 3.0f},     {"ab\ncd", 2.0f},       {"ab\rc", 1.0f},
        {"ab\n", 0.0f},    {"\t", 4.0f},      {"a\t", 4.0f},     {"\t\t", 8.0f},         {"abcd\t", 8.0f},
        {"\x7f", 2 / 3.f}, {"\xff", 2 / 3.f}, {"\x01", 2 / 3.f}, {"a\x01", 1 + 2 / 3.f},
    };
    for (const width_case& c : cases) EXPECT_FLOAT_EQ(font_text_width(c.text), c.width) << "'" << c.text << "'";
    font_clear(&main_font);
    EXPECT_FLOAT_EQ(font_text_width("abc"), 2.0f);
}

// ---- number plates ----

static const uint8_t green_glyph[4] = {0, 255, 0, 255};

static void font_test_digit_fonts(bool condensed)
{
    std::vector<int32_t> wide, narrow;
    for (int32_t i = 0; i < 10; i++) {
        wide.push_back(i * 16);
        narrow.push_back(i * 8);
    }
    font_cut(&numbers_font, font_test_sheet(160, 32, {{0, wide}}, white_glyph), 160, 32, "0123456789");
    font_clear(&numbers_condensed_font);
    if (condensed)
        font_cut(&numbers_condensed_font, font_test_sheet(80, 32, {{0, narrow}}, green_glyph), 80, 32, "0123456789");
}

static const uint8_t* plate_pixel(const std::vector<uint8_t>& plate, int32_t x, int32_t y)
{
    return plate.data() + (y * 128 + x) * 4;
}

TEST(FontDigits, CentredAndBlended)
{
    font_test_digit_fonts(true);
    std::vector<uint8_t> plate(128 * 64 * 4);
    for (size_t i = 0; i < plate.size(); i += 4) {
        plate[i + 2] = 201;
        plate[i + 3] = 101;
    }
    // "12" is 32 x 32: it starts at (48, 16); the box's top line and left column are clear.
    font_digits_to_image(plate.data(), 128, 64, 1.0f, 0.0f, 0.0f, 0.5f, "12");
    const uint8_t blended[4] = {127, 0, 100, 114};
    const uint8_t untouched[4] = {0, 0, 201, 101};
    EXPECT_EQ(0, std::memcmp(plate_pixel(plate, 49, 17), blended, 4));
    EXPECT_EQ(0, std::memcmp(plate_pixel(plate, 79, 47), blended, 4));
    EXPECT_EQ(0, std::memcmp(plate_pixel(plate, 48, 30), untouched, 4));
    EXPECT_EQ(0, std::memcmp(plate_pixel(plate, 64, 30), untouched, 4));
    EXPECT_EQ(0, std::memcmp(plate_pixel(plate, 60, 16), untouched, 4));
    EXPECT_EQ(0, std::memcmp(plate_pixel(plate, 47, 30), untouched, 4));
    EXPECT_EQ(0, std::memcmp(plate_pixel(plate, 80, 30), untouched, 4));
    EXPECT_EQ(0, std::memcmp(plate_pixel(plate, 60, 48), untouched, 4));

    std::vector<uint8_t> blank(128 * 64 * 4, 7);
    std::vector<uint8_t> copy = blank;
    font_digits_to_image(blank.data(), 128, 64, 1, 1, 1, 1, "");
    EXPECT_EQ(blank, copy);
    font_clear(&numbers_font);
    font_digits_to_image(blank.data(), 128, 64, 1, 1, 1, 1, "12");
    EXPECT_EQ(blank, copy);
}

TEST(FontDigits, CondensedOnlyWhenWiderThanNineEighths)
{
    struct plate_case {
        const char* text;
        bool condensed_loaded;
        int32_t first_x;  // first column of the first glyph's box (its clear left column)
        int32_t inside_x; // a column inside a glyph
        const uint8_t* colour;
    } cases[] = {
        {"123456789", true, 64 - 72, 0, white_glyph},   // 144 wide: not above 144
        {"1234567890", true, 64 - 40, 25, green_glyph}, // 160 wide: the condensed 80
        {"1234567890", false, 64 - 80, 1, white_glyph}, // no condensed sheet: clipped
    };
    for (const plate_case& c : cases) {
        font_test_digit_fonts(c.condensed_loaded);
        std::vector<uint8_t> plate(128 * 64 * 4, 0);
        font_digits_to_image(plate.data(), 128, 64, 1, 1, 1, 1, c.text);
        for (int32_t x = 0; x <= c.first_x; x++) EXPECT_EQ(plate_pixel(plate, x, 30)[3], 0) << c.text << " x " << x;
        EXPECT_EQ(0, std::memcmp(plate_pixel(plate, c.inside_x, 30), c.colour, 4)) << c.text;
    }
    font_clear(&numbers_font);
    font_clear(&numbers_condensed_font);
}

// ---- drawing on the real GL ----

// Main font with a solid 'A' 1 unit wide, an empty 'B' and '-' half a unit each.
static void font_test_drawing_font()
{
    uint8_t* sheet = font_test_sheet(32, 16, {{0, {0, 16, 24}}}, clear_glyph);
    for (int32_t y = 1; y < 16; y++)
        for (int32_t x = 1; x < 16; x++) std::memcpy(sheet + (y * 32 + x) * 4, white_glyph, 4);
    font_cut(&main_font, sheet, 32, 16, "AB-");
    main_font.texture = tex_create_packed(main_font.pixels, main_font.width, main_font.height, 4);
    std::free(main_font.pixels);
    main_font.pixels = nullptr;
}

struct font_frame {
    vexa_window* window;
    bool open;
};

static font_frame font_begin(float grey)
{
    font_frame frame{gl_test_window(), false};
    if (!frame.window) return frame;
    frame.open = vexa_gl_begin_frame(frame.window) != nullptr;
    gl_test_pixel_projection();
    glDisable(GL_DEPTH_TEST);
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return frame;
}

static const uint8_t* font_px(const std::vector<uint8_t>& frame, int32_t x, int32_t y)
{
    return frame.data() + (y * 256 + x) * 4;
}

TEST(FontDraw, GlyphsLandAtTheirAdvances)
{
    font_frame frame = font_begin(0.0f);
    ASSERT_TRUE(frame.open);
    font_test_drawing_font();
    // 32 pixels per unit from (16, 100): A [16,48), A [48,80), B [80,96), space [96,112), A [112,144).
    glTranslatef(16, 100, 0);
    glScalef(32, 32, 1);
    font_draw_white("AAB A");
    // Codes without a cell draw quads too, but they sample the sheet's clear top-left texel.
    glTranslatef(0, 2, 0);
    font_draw_white("\x01\x7f\xff");
    std::vector<uint8_t> image = gl_test_read_rgba();
    vexa_gl_end_frame(frame.window);

    for (int32_t x : {32, 64, 128}) EXPECT_GE(font_px(image, x, 116)[0], 250) << x;
    for (int32_t x : {8, 88, 104, 150, 200}) EXPECT_EQ(font_px(image, x, 116)[0], 0) << x;
    EXPECT_EQ(font_px(image, 32, 90)[0], 0);  // below the line
    EXPECT_EQ(font_px(image, 32, 140)[0], 0); // above it
    for (int32_t x = 16; x < 16 + 64; x += 4) EXPECT_EQ(font_px(image, x, 180)[0], 0) << x;
    GLboolean blend = glIsEnabled(GL_BLEND), texturing = glIsEnabled(GL_TEXTURE_2D);
    EXPECT_TRUE(blend);
    EXPECT_TRUE(texturing);
}

TEST(FontDraw, LinesTabsAndColour)
{
    font_frame frame = font_begin(0.0f);
    ASSERT_TRUE(frame.open);
    font_test_drawing_font();
    // Space 0.5: a tab stop every 4 units; a line feed goes one unit down and back to 0.
    glTranslatef(0, 200, 0);
    glScalef(16, 16, 1);
    font_draw_rgba(1, 0, 0, 1, "A\tA\nA");
    std::vector<uint8_t> image = gl_test_read_rgba();
    vexa_gl_end_frame(frame.window);
    const uint8_t* first = font_px(image, 8, 208);
    EXPECT_GE(first[0], 250);
    EXPECT_EQ(first[1], 0);
    EXPECT_GE(font_px(image, 64 + 8, 208)[0], 250); // after the tab: x = 4 units
    EXPECT_EQ(font_px(image, 24, 208)[0], 0);
    EXPECT_GE(font_px(image, 8, 192)[0], 250); // next line
    EXPECT_EQ(font_px(image, 64 + 8, 192)[0], 0);
}

TEST(FontDraw, ShadowCentreAndRight)
{
    font_frame frame = font_begin(0.5f);
    ASSERT_TRUE(frame.open);
    font_test_drawing_font();
    glScalef(32, 32, 1);
    glPushMatrix();
    glTranslatef(0, 1, 0);
    font_draw_shadowed_white("A"); // [0,32) x [32,64); shadow 2 px right and down
    glPopMatrix();
    glPushMatrix();
    glTranslatef(0, 3, 0);
    font_draw_centered_rgba(0, 0, 1, 1, 0, 8, "A"); // 3.5 units in: [112,144)
    glPopMatrix();
    glTranslatef(0, 5, 0);
    font_draw_right_shadowed(0, 1, 0, 1, 8, "A"); // ends at 8 units: [224,256)
    std::vector<uint8_t> image = gl_test_read_rgba();
    vexa_gl_end_frame(frame.window);

    EXPECT_GE(font_px(image, 16, 48)[0], 250);
    int shadow = font_px(image, 33, 48)[0]; // black at half alpha over 0.5 grey
    EXPECT_GT(shadow, 50);
    EXPECT_LT(shadow, 90);
    EXPECT_NEAR(font_px(image, 16, 31)[0], 64, 26); // the shadow's bottom strip
    EXPECT_NEAR(font_px(image, 40, 48)[0], 128, 2); // beyond the shadow

    const uint8_t* centre = font_px(image, 128, 112);
    EXPECT_LT(centre[0], 5);
    EXPECT_GE(centre[2], 250);
    EXPECT_NEAR(font_px(image, 100, 112)[2], 128, 2);
    EXPECT_NEAR(font_px(image, 150, 112)[2], 128, 2);

    const uint8_t* right = font_px(image, 240, 176);
    EXPECT_LT(right[0], 5);
    EXPECT_GE(right[1], 250);
    EXPECT_NEAR(font_px(image, 216, 176)[1], 128, 2);
}

TEST(FontDraw, NothingWithoutTexture)
{
    font_frame frame = font_begin(0.0f);
    ASSERT_TRUE(frame.open);
    font_clear(&main_font);
    glScalef(32, 32, 1);
    font_draw_white("AAAA");
    std::vector<uint8_t> image = gl_test_read_rgba();
    vexa_gl_end_frame(frame.window);
    for (size_t i = 0; i < image.size(); i += 4) ASSERT_EQ(image[i], 0) << i / 4;
}

// ---- the sheets as data files ----

class FontFiles : public VfsRoot {
protected:
    // Writes level 0 of an RGBA test sheet as an RGB PNG (bottom row first, as the writer takes it).
    void write_sheet(const std::string& path, const uint8_t* rgba, int32_t width, int32_t height)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++)
                std::memcpy(&rgb[((height - 1 - y) * width + x) * 3], rgba + (y * width + x) * 4, 3);
        ASSERT_EQ(img_write_png_rgb(path.c_str(), rgb.data(), width, height), 1) << path;
    }
};

TEST_F(FontFiles, InitLoadsTheSheetsItFinds)
{
    ASSERT_NE(gl_test_window(), nullptr);
    // The main sheet: '!' and '"' in two cells, everything else wraps over them again.
    uint8_t* sheet = font_test_sheet(32, 16, {{0, {0, 8}}}, white_glyph);
    write_sheet(home + "font.png", sheet, 32, 16);
    std::free(sheet);
    std::vector<int32_t> cells;
    for (int32_t i = 0; i < 10; i++) cells.push_back(i * 8);
    sheet = font_test_sheet(80, 16, {{0, cells}}, white_glyph);
    write_sheet(second + "numbers.png", sheet, 80, 16);
    std::free(sheet);
    vfs_reset_for_tests();

    font_init();
    EXPECT_NE(main_font.texture, 0u);
    EXPECT_EQ(main_font.pixels, nullptr);
    expect_glyph(main_font, '!', 0, 0, 8 / 32.f, 1, 0.5f);
    expect_glyph(main_font, '"', 8 / 32.f, 0, 1, 1, 1.5f);
    expect_glyph(main_font, '#', 0, 0, 8 / 32.f, 1, 0.5f);
    expect_glyph(main_font, ',', 8 / 32.f, 0, 1, 1, 1.5f); // the 12th character: second cell
    expect_glyph(main_font, '~', 8 / 32.f, 0, 1, 1, 1.5f); // the 94th
    EXPECT_FLOAT_EQ(main_font.advances[' '], 0.5f);        // '-' is the 13th: first cell
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, main_font.texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 32);

    ASSERT_NE(numbers_font.pixels, nullptr);
    EXPECT_EQ(numbers_font.texture, 0u);
    expect_glyph(numbers_font, '7', 56 / 80.f, 0, 64 / 80.f, 1, 0.5f);
    // The PNG has no alpha: separator pixels still end up clear.
    EXPECT_EQ(numbers_font.pixels[8 * 4 + 3], 0);
    EXPECT_EQ(numbers_font.pixels[(1 * 80 + 9) * 4 + 3], 255);

    // No condensed sheet anywhere: that font stays empty.
    EXPECT_EQ(numbers_condensed_font.pixels, nullptr);
    EXPECT_FLOAT_EQ(numbers_condensed_font.advances['0'], 2 / 3.f);

    // A sheet that cannot be read empties the font it was meant for.
    font_load(&numbers_font, "@numbers-missing.png", "0123456789");
    EXPECT_EQ(numbers_font.pixels, nullptr);
    EXPECT_EQ(numbers_font.width, 0);
    EXPECT_FLOAT_EQ(numbers_font.glyphs['7'][2], 0.0f);
    EXPECT_FLOAT_EQ(numbers_font.advances['7'], 2 / 3.f);

    GLuint texture = main_font.texture;
    glDeleteTextures(1, &texture);
    font_clear(&main_font);
}
