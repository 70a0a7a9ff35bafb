// A GL window for the drawing tests: opened once per test program, 256 x 256, drawn in pixels.
#pragma once
#include "platform/vexa.h"
#include <GL/gl.h>
#include <cstdint>
#include <string>
#include <vector>

vexa_window* gl_test_window();            // opened on first use, null when no display works
void gl_test_pixel_projection();          // orthographic, one unit per pixel, origin bottom-left
std::vector<uint8_t> gl_test_read_rgba(); // the back buffer, bottom row first
std::string gl_test_log_path();           // the log file of this test process
std::string gl_test_read_log();           // its whole text so far
