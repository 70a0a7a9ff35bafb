#include "gl_test_window.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include "test_scratch.h"

// Each test process logs to a file of its own, set before anything can log, removed at exit
// (after the log has closed: exit handlers run in reverse order of registration).
static const bool gl_test_log_set = [] {
    test_private_log();
    return true;
}();

std::string gl_test_log_path()
{
    (void)gl_test_log_set;
    const char* path = getenv("VEXA_LOGFILE");
    std::string text = path ? path : "";
    while (!text.empty() && text[0] == '>') text.erase(0, 1);
    return text;
}

std::string gl_test_read_log()
{
    std::ifstream in(gl_test_log_path());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

vexa_window* gl_test_window()
{
    static vexa_window* window = vexa_gl_open("Skarvel test", 256, 256, 32, 0, 16, 0, 0);
    return window;
}

void gl_test_pixel_projection()
{
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 256, 0, 256, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::vector<uint8_t> gl_test_read_rgba()
{
    std::vector<uint8_t> pixels(256 * 256 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
