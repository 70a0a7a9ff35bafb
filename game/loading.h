// The loading screen: black, the title picture, a message and the version text. Also the title
// background when no track is loaded (empty message).
#pragma once
#include <cstdint>

inline constexpr const char* version_text = "2026-12-18 snapshot";
extern uint32_t title_texture; // GL texture of "!@title.ppm", loaded at start-up; 0 until then

// Draws the loading screen into a frame the caller opened and set up with ui_set_projection; the
// caller ends the frame. A message that is not empty is also logged. No result.
void loading_draw(const char* message);
