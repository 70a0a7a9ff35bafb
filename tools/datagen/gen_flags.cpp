// The course flaggers: camera-facing pictures of a marshal in a high-visibility vest, standing on the
// picture's bottom edge. The warning picture is an "ANIM1" sequence of him waving a yellow flag; the
// normal picture shows the flag furled on its pole.
#include "gen_assets.h"
#include "gen.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

static const gen_color kSkin = {0.86f, 0.66f, 0.52f, 1};
static const gen_color kJeans = {0.16f, 0.21f, 0.34f, 1};
static const gen_color kJeansDark = {0.11f, 0.14f, 0.24f, 1};
static const gen_color kVest = {1.0f, 0.45f, 0.05f, 1};
static const gen_color kShirt = {0.18f, 0.18f, 0.2f, 1};
static const gen_color kReflect = {0.85f, 0.88f, 0.85f, 1};
static const gen_color kBoot = {0.08f, 0.07f, 0.06f, 1};
static const gen_color kCap = {0.12f, 0.16f, 0.5f, 1};
static const gen_color kPole = {0.55f, 0.42f, 0.26f, 1};
static const gen_color kFlag = {0.99f, 0.86f, 0.08f, 1};

// The marshal, with his raised right hand (on the picture's right) at (hand_x, hand_y).
static void draw_marshal(gen_canvas& c, float hand_x, float hand_y)
{
    // legs and boots
    gen_draw_line(c, 47, 150, 44, 244, 14, kJeansDark);
    gen_draw_line(c, 59, 150, 63, 244, 14, kJeans);
    gen_fill_round_rect(c, 33, 240, 52, 252, 4, kBoot);
    gen_fill_round_rect(c, 57, 240, 77, 252, 4, kBoot);
    // left arm hanging, behind the body
    gen_draw_line(c, 39, 82, 31, 142, 10, kShirt);
    gen_fill_disc(c, 31, 145, 5.5f, kSkin);
    // body: shirt, vest and its reflective bands
    gen_fill_round_rect(c, 35, 70, 72, 158, 9, kShirt);
    gen_fill_round_rect(c, 36, 74, 71, 150, 7, kVest);
    gen_fill_round_rect(c, 36, 110, 71, 116, 1, kReflect);
    gen_fill_round_rect(c, 36, 128, 71, 134, 1, kReflect);
    gen_fill_round_rect(c, 43, 74, 48, 110, 1, kReflect);
    gen_fill_round_rect(c, 59, 74, 64, 110, 1, kReflect);
    // right arm up to the pole
    float ex = (68 + hand_x) * 0.5f + 8, ey = (82 + hand_y) * 0.5f + 6;
    gen_draw_line(c, 67, 80, ex, ey, 10, kShirt);
    gen_draw_line(c, ex, ey, hand_x, hand_y, 9, kShirt);
    // head with a cap
    gen_fill_round_rect(c, 49, 60, 58, 72, 3, kSkin);
    gen_fill_disc(c, 53.5f, 51, 12, kSkin);
    gen_fill_round_rect(c, 41, 36, 66, 47, 6, kCap);
    gen_fill_round_rect(c, 55, 43, 73, 47, 2, kCap);
}

static float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The flag as a cloth hung from the pole top (x0, y0): s runs away from the pole, t down the cloth. A
// travelling wave lifts and lowers each column; its slope shades the folds.
static void draw_waving_flag(gen_canvas& c, float x0, float y0, float phase)
{
    const float len = 48, depth = 40, amp = 9;
    const float k = 6.2831853f * 1.3f;
    for (int32_t y = 0; y < c.height; y++)
        for (int32_t x = 0; x < c.width; x++) {
            int hits = 0;
            float light = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++) {
                    float px = x + (sx + 0.5f) / 4, py = y + (sy + 0.5f) / 4;
                    float s = (px - x0) / len;
                    if (s < 0 || s > 1) continue;
                    float off = amp * s * std::sin(k * s - phase) + 4 * s * s; // the free end droops
                    float t = (py - y0 - off) / depth;
                    if (t < 0 || t > 1) continue;
                    hits++;
                    light += 0.82f + 0.3f * std::cos(k * s - phase) * (0.3f + s);
                }
            if (!hits) continue;
            float l = light / hits;
            gen_blend(c, x, y, gen_color{clamp01(kFlag.r * l), clamp01(kFlag.g * l), clamp01(kFlag.b * l), 1},
                      hits / 16.0f);
        }
}

static gen_canvas waving_frame(int32_t frame)
{
    gen_canvas c = gen_canvas_make(GEN_FLAG_WIDTH, GEN_FLAG_HEIGHT, gen_color{0, 0, 0, 0});
    float phase = 6.2831853f * (float)frame / (float)GEN_FLAG_FRAMES;
    float sway = 5 * std::sin(phase); // the pole rocks as he waves
    float hand_x = 80 + sway * 0.4f, hand_y = 76;
    float top_x = 68 + sway, top_y = 14;
    float bottom_x = hand_x + (hand_x - top_x) * 0.45f, bottom_y = hand_y + (hand_y - top_y) * 0.45f;
    draw_marshal(c, hand_x, hand_y);
    gen_draw_line(c, bottom_x, bottom_y, top_x, top_y, 3.5f, kPole);
    draw_waving_flag(c, top_x + 1, top_y + 1, phase);
    gen_fill_disc(c, hand_x, hand_y, 5.5f, kSkin); // the hand grips in front of the pole
    return c;
}

static gen_canvas furled_picture()
{
    gen_canvas c = gen_canvas_make(GEN_FLAG_WIDTH, GEN_FLAG_HEIGHT, gen_color{0, 0, 0, 0});
    float hand_x = 78, hand_y = 112;
    draw_marshal(c, hand_x, hand_y);
    gen_draw_line(c, 80, 170, 76, 40, 3.5f, kPole);
    // the cloth wrapped round the pole below its top
    const float cloth[] = {74, 44, 82, 44, 85, 86, 79, 94, 72, 84};
    gen_fill_polygon(c, cloth, 5, kFlag);
    gen_draw_line(c, 76, 50, 83, 62, 1.5f, gen_color{0.7f, 0.58f, 0.05f, 1});
    gen_draw_line(c, 75, 66, 83, 78, 1.5f, gen_color{0.7f, 0.58f, 0.05f, 1});
    gen_fill_disc(c, hand_x, hand_y, 5.5f, kSkin);
    return c;
}

bool gen_flagger_assets(const std::string& data_root)
{
    std::string root = data_root;
    if (root.empty() || root.back() != '/') root += '/';
    std::string seq = "ANIM1\n" + std::to_string(GEN_FLAG_FRAMES) + " " + std::to_string(GEN_FLAG_FRAMES) + " " +
        std::to_string(GEN_FLAG_PERIOD) + " 1\n";
    for (int32_t f = 0; f < GEN_FLAG_FRAMES; f++) seq += std::to_string(f) + (f + 1 < GEN_FLAG_FRAMES ? " " : "\n");
    for (int32_t f = 0; f < GEN_FLAG_FRAMES; f++) {
        std::string name = "flag-" + std::to_string(f) + ".png";
        if (!gen_write_png_rgba(root + name, waving_frame(f))) return false;
        seq += "PNG @" + name + "\n";
    }
    return gen_write_png_rgba(root + "flagger.png", furled_picture()) &&
        gen_write_file(root + "flag.seq", std::vector<uint8_t>(seq.begin(), seq.end()));
}
