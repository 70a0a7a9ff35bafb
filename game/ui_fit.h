// Texts from outside the game (the race server, the console ring, file names) shown in a box of the
// menus: drawn as they stand, on one line and never past the box.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies text into out (size bytes) with every control character as a blank, cut to the longest
// head whose width in the main font is at most width units. Returns the characters kept.
int32_t ui_fit_text(const char* text, float width, char* out, size_t size);
