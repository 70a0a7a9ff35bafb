// The editor's input handler: strokes and panning with the mouse buttons, keys to the panel under
// the mouse, scrolling, zoom and strength keys, Save, the scene export, commit, undo, tool digits
// and the object tools' keys.
#pragma once
#include <cstdint>

// One input event while the editor view is shown; 1 when the editor used it, 0 when the main loop
// should treat it as its own (Tab among them).
int32_t ed_key_event(int32_t code, int32_t pressed);
// Backspace: the snapshot before the newest comes back as heights and vertex colours. No result;
// the status says "Undo!", "No more undo levels!" or that the ground is locked.
void ed_undo();
