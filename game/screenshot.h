// Screenshots: the frame on screen into "screenshot%03d.png" in the home folder, numbered on from
// the highest screenshot file found at the first screenshot of the run; never over an existing file.
#pragma once
#include <cstdint>

extern int32_t screenshot_counter;   // 0 until the first screenshot; then the number the next one gets
extern int32_t screenshot_requested; // set by the key; the frame being drawn is taken before it shows

// The largest N of the names "screenshot" + N (decimal) + anything; 0 when none. Null list: 0.
int32_t screenshot_highest_number(const char* const* names);
// The "Screenshot" key: asks for the frame now being drawn to be saved before it is presented
// (the back buffer is undefined once a frame has been shown). No result.
void screenshot_save();
// With a request pending: reads the viewport from the frame being drawn and saves it. Called after
// everything of the frame is drawn and before it is presented. No result.
void screenshot_capture();
// Saves RGB pixels (bottom row first) as the next numbered screenshot; "Saved ..." on the console.
// The number, or 0 when nothing was written (the number is used up all the same).
int32_t screenshot_write(const uint8_t* pixels, int32_t width, int32_t height);
