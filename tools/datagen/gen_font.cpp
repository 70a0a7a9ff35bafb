// Text and glyph sheets rasterised with FreeType from a system font.
#include "gen.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

static FT_Library ft_library;
static FT_Face ft_face;

bool gen_text_init(const char* font_path)
{
    if (FT_Init_FreeType(&ft_library)) return false;
    if (FT_New_Face(ft_library, font_path, 0, &ft_face)) {
        fprintf(stderr, "Can't load font '%s'\n", font_path);
        return false;
    }
    return true;
}

void gen_text_done()
{
    if (ft_face) FT_Done_Face(ft_face);
    if (ft_library) FT_Done_FreeType(ft_library);
    ft_face = nullptr;
    ft_library = nullptr;
}

static void set_size(float size, float x_scale)
{
    FT_Set_Char_Size(ft_face, 0, (FT_F26Dot6)std::lround(size * 64.0f), 72, 72);
    FT_Matrix m = {(FT_Fixed)std::lround(x_scale * 65536.0f), 0, 0, 0x10000};
    FT_Set_Transform(ft_face, &m, nullptr);
}

// Renders one character; calls plot(x, y, coverage) in pixels relative to the pen at the baseline.
template <typename Plot> static float render_char(unsigned char ch, Plot plot)
{
    if (FT_Load_Char(ft_face, ch, FT_LOAD_RENDER)) return 0.0f;
    FT_GlyphSlot g = ft_face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned y = 0; y < bm.rows; y++)
        for (unsigned x = 0; x < bm.width; x++) {
            uint8_t v = bm.buffer[y * bm.pitch + x];
            if (v) plot(g->bitmap_left + (int32_t)x, -g->bitmap_top + (int32_t)y, v / 255.0f);
        }
    return g->advance.x / 64.0f;
}

float gen_text_width(const char* text, float size, float x_scale)
{
    set_size(size, x_scale);
    float w = 0;
    for (const char* p = text; *p; p++)
        if (!FT_Load_Char(ft_face, (unsigned char)*p, FT_LOAD_DEFAULT)) w += ft_face->glyph->advance.x / 64.0f;
    return w;
}

float gen_draw_text(gen_canvas& c, const char* text, float x, float y, float size, gen_color col, float x_scale)
{
    set_size(size, x_scale);
    float pen = x;
    for (const char* p = text; *p; p++) {
        int32_t px = (int32_t)std::lround(pen), py = (int32_t)std::lround(y);
        pen += render_char((unsigned char)*p,
                           [&](int32_t gx, int32_t gy, float cov) { gen_blend(c, px + gx, py + gy, col, cov); });
    }
    return pen - x;
}

// A glyph sheet the game's font cutter reads back: the top-left pixel's colour marks row starts in
// column 0 and cell starts on each row's top line; the last cell of every full row ends at the right
// edge, so rows are padded to fill the width exactly.
bool gen_font_sheet(gen_canvas& out, const char* charset, int32_t sheet_width, int32_t cell_height, float pixel_size,
                    float x_scale, bool digits_fill)
{
    const gen_color clear = {1, 1, 1, 0};
    const uint8_t sep[4] = {255, 0, 255, 255};
    set_size(pixel_size, x_scale);
    int32_t n = (int32_t)strlen(charset);
    std::vector<int32_t> cell(n);
    for (int32_t i = 0; i < n; i++) {
        if (FT_Load_Char(ft_face, (unsigned char)charset[i], FT_LOAD_DEFAULT)) return false;
        cell[i] = (int32_t)std::lround(ft_face->glyph->advance.x / 64.0f) + 2; // separator + 1 px gap
    }
    // Rows: greedy in character order.
    std::vector<std::vector<int32_t>> rows(1);
    int32_t used = 0;
    for (int32_t i = 0; i < n; i++) {
        if (used + cell[i] > sheet_width) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += cell[i];
    }
    // Pad full rows to the right edge, spreading the slack over their cells.
    for (size_t r = 0; r + 1 < rows.size(); r++) {
        int32_t sum = 0;
        for (int32_t i : rows[r]) sum += cell[i];
        int32_t slack = sheet_width - sum, k = (int32_t)rows[r].size();
        for (int32_t j = 0; j < k; j++) cell[rows[r][j]] += slack / k + (j < slack % k ? 1 : 0);
    }
    int32_t used_height = (int32_t)rows.size() * cell_height;
    int32_t h = 1;
    while (h < used_height + 1) h *= 2;
    out = gen_canvas_make(sheet_width, h, clear);
    auto put_sep = [&](int32_t x, int32_t y) {
        uint8_t* p = &out.rgba[((size_t)y * out.width + x) * 4];
        memcpy(p, sep, 4);
    };
    float ascent = ft_face->size->metrics.ascender / 64.0f;
    float descent = -ft_face->size->metrics.descender / 64.0f;
    float baseline_in_cell = 1 + (cell_height - 1 - (ascent + descent)) / 2 + ascent;
    if (digits_fill) { // centre the digit height instead of the full ascent/descent box
        FT_Load_Char(ft_face, '0', FT_LOAD_DEFAULT);
        float digit_h = ft_face->glyph->metrics.height / 64.0f;
        baseline_in_cell = 1 + (cell_height - 1 - digit_h) / 2 + digit_h;
    }
    for (size_t r = 0; r < rows.size(); r++) {
        int32_t top = (int32_t)r * cell_height;
        int32_t x = 0;
        for (int32_t i : rows[r]) {
            put_sep(x, top);
            int32_t left = x;
            int32_t base = top + (int32_t)std::lround(baseline_in_cell);
            render_char((unsigned char)charset[i], [&](int32_t gx, int32_t gy, float cov) {
                int32_t px = left + 1 + gx, py = base + gy;
                if (px > left && px < left + cell[i] && py > top && py < top + cell_height)
                    gen_blend(out, px, py, {1, 1, 1, 1}, cov);
            });
            x += cell[i];
        }
        if (r + 1 == rows.size() && x < sheet_width)
            put_sep(x, top); // ends the last glyph's cell; the rest of the row is unused
    }
    if (used_height < out.height) put_sep(0, used_height); // the unused space below forms a row of its own
    return true;
}
