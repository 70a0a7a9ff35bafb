// ed_: the track editor, as the track loader and freer call it.
#pragma once

struct vexa_window;
struct terrain;

// Sets the editor up for the track just loaded (state, height copy, undo ring, "edinfo"). No result.
void ed_init(vexa_window* window, terrain* t);
// Frees the undo snapshots, the height copy and the gradients. No result.
void ed_shutdown();
