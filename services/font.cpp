// Bitmap fonts: glyph sheets whose cells are marked by pixels of the top-left colour.
#include "services/font.h"
#include "services/img.h"
#include "services/tex.h"
#include <GL/gl.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Cuts glyph sheets into cells and draws text from them in two ways. font_init loads the sheets;
// font_cut turns each into texture rectangles and advances measured in line heights. main_font
// becomes a texture, and its text is drawn as quads one unit high from the current origin, with y
// pointing up. The two number fonts keep their pixels in memory, where font_digits_to_image blends
// them into an image. Measuring and drawing share font_move_pen, so widths agree with what is
// drawn.
font main_font;
font numbers_font;
font numbers_condensed_font;

// A constant initialiser, so the value is in place before font_started runs at start-up.
static const float font_default_advance = 2.0f / 3.0f;
static void font_empty(font* f);
// Text can be measured before the sheets are loaded: every character starts at 2/3.
[[maybe_unused]] static const bool font_started =
    (font_empty(&main_font), font_empty(&numbers_font), font_empty(&numbers_condensed_font), true);

// Frees nothing: it also serves fonts that own no pixels yet. font_clear releases the pixels
// first, while the pointer is still known.
static void font_empty(font* f)
{
    f->texture = 0;
    f->pixels = nullptr;
    f->width = 0;
    f->height = 0;
    for (int c = 0; c < 256; c++) {
        for (int k = 0; k < 4; k++) f->glyphs[c][k] = 0.0f;
        f->advances[c] = font_default_advance;
    }
}

void font_clear(font* f)
{
    std::free(f->pixels);
    font_empty(f);
}

// Copies the four bytes as one value, so colours are compared with alpha included and the buffer
// needs no alignment.
static uint32_t font_pixel(const uint8_t* pixels, int32_t width, int32_t x, int32_t y)
{
    uint32_t value;
    std::memcpy(&value, pixels + (int64_t(y) * width + x) * 4, 4);
    return value;
}

// Takes over pixels: they end up in f->pixels or are freed here, so the caller must not free them.
void font_cut(font* f, uint8_t* pixels, int32_t width, int32_t height, const char* set)
{
    font_clear(f);
    if (!pixels) return;
    if (width < 1 || height < 1) {
        std::free(pixels);
        return;
    }
    const uint32_t separator = font_pixel(pixels, width, 0, 0);

    // A cell row begins at every sheet row whose first pixel is the separator colour.
    std::vector<int32_t> row_tops{0};
    for (int32_t y = 1; y < height; y++)
        if (font_pixel(pixels, width, 0, y) == separator) row_tops.push_back(y);

    size_t row = 0;
    int32_t left = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(set); p && *p; p++) {
        int32_t top = row_tops[row];
        int32_t bottom = row + 1 < row_tops.size() ? row_tops[row + 1] : height;
        // Starts one past left because the pixel at left is itself the mark that opens the cell.
        // With marks at 0, 10 and 25 in a sheet 64 wide, the cells are 0 to 10, 10 to 25 and 25 to
        // 64.
        int32_t right = left + 1;
        while (right < width && font_pixel(pixels, width, right, top) != separator) right++;
        float* glyph = f->glyphs[*p];
        glyph[0] = float(left) / float(width);
        glyph[1] = float(top) / float(height);
        glyph[2] = float(right) / float(width);
        glyph[3] = float(bottom) / float(height);
        // Width over height: a cell 10 wide and 20 high advances the pen by 0.5 of a line.
        f->advances[*p] = float(right - left) / float(bottom - top);
        if (right >= width) {
            // After the last row the walk returns to the first, so a set longer than the sheet
            // reuses cells instead of running past row_tops.
            row = (row + 1) % row_tops.size();
            left = 0;
        } else {
            left = right;
        }
    }
    // The space has no cell of its own and borrows the width of the hyphen. In a set of digits
    // alone, both stay at the default 2/3.
    f->advances[(unsigned char)' '] = f->advances[(unsigned char)'-'];

    // The marks must not show: separator pixels of the separator rows become clear white.
    for (int32_t top : row_tops)
        for (int32_t x = 0; x < width; x++)
            if (font_pixel(pixels, width, x, top) == separator) {
                uint8_t* q = pixels + (int64_t(top) * width + x) * 4;
                q[0] = q[1] = q[2] = 255;
                q[3] = 0;
            }

    // Has to follow the clearing of the marks, or they would be averaged into the smaller levels.
    img_build_mips_rgba(pixels, width, height);
    f->pixels = pixels;
    f->width = width;
    f->height = height;
}

void font_load(font* f, const char* name, const char* set)
{
    font_clear(f);
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    // A sheet that does not load leaves the font empty but still measurable with the default
    // advances.
    if (!img_load_rgba(name, &pixels, &width, &height)) return;
    font_cut(f, pixels, width, height, set);
}

void font_init()
{
    // The 94 characters from ! to ~ plus the terminator. The space is left out because it has no
    // cell.
    char printable[95];
    for (int c = '!'; c <= '~'; c++) printable[c - '!'] = char(c);
    printable[94] = '\0';

    font_load(&main_font, "@font.png", printable);
    // Once the texture exists the main sheet is no longer needed in memory. The number fonts are
    // left as they are because font_digits_to_image reads their pixels.
    if (main_font.pixels) {
        main_font.texture = tex_create_packed(main_font.pixels, main_font.width, main_font.height, 4);
        std::free(main_font.pixels);
        main_font.pixels = nullptr;
    }
    font_load(&numbers_font, "@numbers.png", "0123456789");
    font_load(&numbers_condensed_font, "@numbers-condensed.png", "0123456789");
}

// One step of the pen walk shared by measuring and drawing; false for a glyph to draw.
static bool font_move_pen(unsigned char c, float* x, float* y)
{
    float space = main_font.advances[(unsigned char)' '];
    switch (c) {
    case ' ':
        *x += space;
        return true;
    case '\r':
        *x = 0.0f;
        return true;
    case '\n':
        *x = 0.0f;
        *y -= 1.0f;
        return true;
    // Moves to the next multiple of eight spaces. With a space of 0.5 the stops are 4 apart, so x
    // 5 goes to 8, and x 4, already on a stop, also goes to 8.
    case '\t':
        *x = std::floor(*x / (8.0f * space)) * 8.0f * space + 8.0f * space;
        return true;
    default:
        return false;
    }
}

// Returns where the pen ends, so for text with line breaks it is the width of the last line. Null
// text gives 0.
float font_text_width(const char* text)
{
    float x = 0.0f, y = 0.0f;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; p++)
        if (!font_move_pen(*p, &x, &y)) x += main_font.advances[*p];
    return x;
}

// Draws nothing until the main sheet has a texture. Blending, texturing and the bound texture stay
// set after the call.
void font_draw_rgba(float r, float g, float b, float a, const char* text)
{
    if (!main_font.texture) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, main_font.texture);
    glBegin(GL_QUADS);
    glColor4f(r, g, b, a);
    float x = 0.0f, y = 0.0f;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; p++) {
        if (font_move_pen(*p, &x, &y)) continue;
        const float* glyph = main_font.glyphs[*p];
        float advance = main_font.advances[*p];
        // The top edge of the cell goes with y + 1. The quad is one advance wide and one unit
        // high, which keeps the cell's proportions.
        glTexCoord2f(glyph[0], glyph[1]);
        glVertex3f(x, y + 1.0f, 0.0f);
        glTexCoord2f(glyph[0], glyph[3]);
        glVertex3f(x, y, 0.0f);
        glTexCoord2f(glyph[2], glyph[3]);
        glVertex3f(x + advance, y, 0.0f);
        glTexCoord2f(glyph[2], glyph[1]);
        glVertex3f(x + advance, y + 1.0f, 0.0f);
        x += advance;
    }
    glEnd();
}

void font_draw_white(const char* text) { font_draw_rgba(1.0f, 1.0f, 1.0f, 1.0f, text); }

void font_draw_shadowed_rgba(float r, float g, float b, float a, const char* text)
{
    // The shadow is drawn first so that the text covers it: black at half the alpha, a sixteenth
    // of a line right and down. The matrix is restored before the text itself.
    glPushMatrix();
    glTranslatef(0.0625f, -0.0625f, 0.0f);
    font_draw_rgba(0.0f, 0.0f, 0.0f, a / 2.0f, text);
    glPopMatrix();
    font_draw_rgba(r, g, b, a, text);
}

void font_draw_shadowed_white(const char* text)
{
    glPushMatrix();
    glTranslatef(0.0625f, -0.0625f, 0.0f);
    font_draw_rgba(0.0f, 0.0f, 0.0f, 0.5f, text);
    glPopMatrix();
    font_draw_rgba(1.0f, 1.0f, 1.0f, 1.0f, text);
}

void font_draw_centered_rgba(float r, float g, float b, float a, float x0, float x1, const char* text)
{
    glPushMatrix();
    // Between 0 and 10, a text 4 wide starts at 3. One 12 wide starts at -1 and overhangs both
    // ends equally.
    glTranslatef(x0 + (x1 - x0 - font_text_width(text)) / 2.0f, 0.0f, 0.0f);
    font_draw_rgba(r, g, b, a, text);
    glPopMatrix();
}

void font_draw_centered_shadowed(float r, float g, float b, float a, float x0, float x1, const char* text)
{
    glPushMatrix();
    glTranslatef(x0 + (x1 - x0 - font_text_width(text)) / 2.0f, 0.0f, 0.0f);
    font_draw_shadowed_rgba(r, g, b, a, text);
    glPopMatrix();
}

void font_draw_right_shadowed(float r, float g, float b, float a, float x, const char* text)
{
    glPushMatrix();
    glTranslatef(x - font_text_width(text), 0.0f, 0.0f);
    font_draw_shadowed_rgba(r, g, b, a, text);
    glPopMatrix();
}

// Truncates like the integer conversion it stands for, kept inside a byte for any colour given.
static uint8_t font_to_byte(float value) { return value >= 255.0f ? 255 : value > 0.0f ? uint8_t(value) : 0; }

// A rectangle in sheet pixels; right and bottom lie just outside it.
struct font_box {
    int32_t left, top, right, bottom;
};

// Turns the stored fractions back into pixels. A character that was not cut has four zeros, so its
// box is empty: it takes no width and draws nothing.
static font_box font_glyph_box(const font* f, unsigned char c)
{
    const float* glyph = f->glyphs[c];
    return {int32_t(glyph[0] * float(f->width)), int32_t(glyph[1] * float(f->height)),
            int32_t(glyph[2] * float(f->width)), int32_t(glyph[3] * float(f->height))};
}

static void font_measure_digits(const font* f, const char* text, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        font_box box = font_glyph_box(f, *p);
        *width += box.right - box.left;
        if (box.bottom - box.top > *height) *height = box.bottom - box.top;
    }
}

void font_digits_to_image(uint8_t* pixels, int32_t width, int32_t height, float r, float g, float b, float a,
                          const char* text)
{
    if (!numbers_font.pixels || !text || !*text || !pixels) return;
    const font* f = &numbers_font;
    int32_t text_width, text_height;
    font_measure_digits(f, text, &text_width, &text_height);
    // The normal digits may exceed the image by an eighth before the condensed ones are used: at
    // width 64 the limit is 72. What still sticks out is clipped below.
    if ((width * 9) / 8 < text_width && numbers_condensed_font.pixels) {
        f = &numbers_condensed_font;
        font_measure_digits(f, text, &text_width, &text_height);
    }
    const float colour[3] = {r, g, b};
    // Centres the text; x and y turn negative when it is larger than the image, which the range
    // tests in the loops allow for.
    int32_t x = width / 2 - text_width / 2;
    int32_t y = height / 2 - text_height / 2;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        font_box box = font_glyph_box(f, *p);
        for (int32_t j = 0; j < box.bottom - box.top; j++) {
            int32_t sy = box.top + j, dy = y + j;
            if (sy < 0 || sy >= f->height || dy < 0 || dy >= height) continue;
            for (int32_t i = 0; i < box.right - box.left; i++) {
                int32_t sx = box.left + i, dx = x + i;
                if (sx < 0 || sx >= f->width || dx < 0 || dx >= width) continue;
                const uint8_t* s = f->pixels + (int64_t(sy) * f->width + sx) * 4;
                uint8_t* d = pixels + (int64_t(dy) * width + dx) * 4;
                float sa = float(s[3]) / 255.0f * a;
                for (int k = 0; k < 3; k++)
                    d[k] = font_to_byte((float(s[k]) / 255.0f * colour[k] * sa + float(d[k]) / 255.0f * (1.0f - sa)) *
                                        255.0f);
                // Alpha is blended by the same rule as the colours, as glBlendFunc does in
                // font_draw_rgba. With sa 0.5 over an opaque pixel, 0.25 + 0.5 gives 0.75, stored
                // as 191.
                d[3] = font_to_byte((sa * sa + float(d[3]) / 255.0f * (1.0f - sa)) * 255.0f);
            }
        }
        x += box.right - box.left;
    }
}
