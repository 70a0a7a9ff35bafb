// The default data set of the game, made from this project's own code. Everything written here is
// deterministic: the same bytes on every run on the same machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct gen_canvas { // RGBA, top row first
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

struct gen_color {
    float r, g, b, a; // 0..1
};

gen_canvas gen_canvas_make(int32_t width, int32_t height, gen_color fill);
void gen_blend(gen_canvas& c, int32_t x, int32_t y, gen_color col, float coverage); // source-over
// Coverage-sampled shapes (4 x 4 samples per pixel); coordinates in pixels, y down.
void gen_fill_disc(gen_canvas& c, float cx, float cy, float r, gen_color col);
void gen_fill_ring(gen_canvas& c, float cx, float cy, float r0, float r1, gen_color col);
void gen_fill_polygon(gen_canvas& c, const float* xy, int32_t points, gen_color col);
void gen_fill_round_rect(gen_canvas& c, float x0, float y0, float x1, float y1, float radius, gen_color col);
void gen_draw_line(gen_canvas& c, float x0, float y0, float x1, float y1, float width, gen_color col);
void gen_fill_sector(gen_canvas& c, float cx, float cy, float r0, float r1, float a0, float a1,
                     gen_color col); // angles clockwise from up, radians

// Value noise in 0..1 from integer hashing only (no libm), so pictures are bit-exact everywhere.
float gen_noise(float x, float y, uint32_t seed);
float gen_fbm(float x, float y, int32_t octaves, uint32_t seed);

// Text through FreeType (only for loose files: their pixels depend on the FreeType version).
bool gen_text_init(const char* font_path);
void gen_text_done();
// Draws text with its baseline at (x, y), height in pixels; x_scale narrows the glyphs. Returns the advance.
float gen_draw_text(gen_canvas& c, const char* text, float x, float y, float size, gen_color col, float x_scale = 1.0f);
float gen_text_width(const char* text, float size, float x_scale = 1.0f);

// Font sheets cut by the game's glyph-sheet rules.
bool gen_font_sheet(gen_canvas& out, const char* charset, int32_t sheet_width, int32_t cell_height, float pixel_size,
                    float x_scale, bool digits_fill);

// Files.
bool gen_write_png_rgba(const std::string& path, const gen_canvas& c,
                        int32_t zlib_level = 9);         // lower levels write faster
std::vector<uint8_t> gen_ppm_bytes(const gen_canvas& c); // binary P6, alpha dropped
bool gen_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
struct gen_member {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> gen_kaf_bytes(const std::vector<gen_member>& members);

// Pictures.
gen_canvas gen_tach();
gen_canvas gen_shifter();
gen_canvas gen_pitboard();
gen_canvas gen_title();           // no FreeType: lives in zzzz.kaf
gen_canvas gen_sky(int32_t face); // 0..3 n e s w, 4 up, 5 environment map

// The sample points series ("summer.series") over the generated tracks.
std::string gen_series_text();
bool gen_series(const std::string& out);
