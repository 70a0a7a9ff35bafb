// font_: bitmap fonts cut from glyph sheets, text measuring and drawing, number-plate digits.
// Text units: one unit is the height of a glyph; callers place and scale text with the GL transform.
#pragma once
#include <cstdint>

struct font {
    uint32_t texture;      // GL texture of the sheet (main font only), 0 when none
    uint8_t* pixels;       // RGBA sheet with mips (digit fonts keep it), null when none
    int32_t width, height; // sheet size in pixels
    float glyphs[256][4];  // s0, t0, s1, t1 per character code; t grows downwards
    float advances[256];   // cell width / cell height
};

extern font main_font;              // "@font.png", '!' .. '~'
extern font numbers_font;           // "@numbers.png", "0123456789"
extern font numbers_condensed_font; // "@numbers-condensed.png", "0123456789"

void font_init(); // loads the three sheets; needs the GL context (main font texture)

// Reads a sheet into f; when it cannot be read f stays empty (no texture, no pixels).
void font_load(font* f, const char* name, const char* set);
// Cuts an RGBA sheet (level 0 filled, room for its mips) into f, which takes the buffer; f's old
// pixels are freed. Separator pixels become transparent and the mips are built.
void font_cut(font* f, uint8_t* pixels, int32_t width, int32_t height, const char* set);
void font_clear(font* f); // frees the pixels, deletes no texture; f is then empty

float font_text_width(const char* text); // width in units of the text's last line (main font)

// Drawing with the main font from the current origin; nothing while it has no texture. Leave
// blending and 2D texturing enabled.
void font_draw_rgba(float r, float g, float b, float a, const char* text);
void font_draw_white(const char* text);
void font_draw_shadowed_rgba(float r, float g, float b, float a, const char* text);
void font_draw_shadowed_white(const char* text);
void font_draw_centered_rgba(float r, float g, float b, float a, float x0, float x1, const char* text);
void font_draw_centered_shadowed(float r, float g, float b, float a, float x0, float x1, const char* text);
void font_draw_right_shadowed(float r, float g, float b, float a, float x, const char* text);

// Paints the text's digits centred into an RGBA picture, blended in the colour; nothing when the
// numbers font has no pixels or the text is empty. Uses the condensed digits when too wide.
void font_digits_to_image(uint8_t* pixels, int32_t width, int32_t height, float r, float g, float b, float a,
                          const char* text);
