// One GL window for every drawing test of the game folder (one context per process): 640 x 480,
// its log in the test process's scratch folder. Pictures are read bottom row first.
#pragma once
#include <GL/gl.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vexa.h"
#include "services/font.h"
#include "test_scratch.h"

inline std::string game_gl_log_path()
{
    static std::string path = test_scratch_root() + "/game-gl-test.log";
    return path;
}

inline vexa_window* game_gl_window()
{
    static vexa_window* w = [] {
        setenv("VEXA_LOGFILE", game_gl_log_path().c_str(), 1);
        return vexa_gl_open("Skarvel test", 640, 480, 32, 0, 16, 0, 0);
    }();
    return w;
}

// The back buffer's lower-left width x height pixels as RGBA, bottom row first.
inline std::vector<uint8_t> game_gl_read_rgba(int32_t width, int32_t height)
{
    std::vector<uint8_t> p((size_t)width * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// Frees the fonts a drawing test loaded: later tests in the process draw without text, as alone.
inline void game_gl_fonts_free()
{
    if (main_font.texture) glDeleteTextures(1, &main_font.texture);
    font_clear(&main_font);
    font_clear(&numbers_font);
    font_clear(&numbers_condensed_font);
}
