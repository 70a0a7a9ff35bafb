// ed_hooks: how the main loop reaches the track editor, which sits above the shell. The program
// fills the record at start-up; every entry starts harmless, so the shell runs without an editor.
#pragma once
#include <cstdint>
#include <ode/ode.h>

struct ed_hooks_table {
    int32_t (*key_event)(int32_t code, int32_t pressed); // 1 when the editor took the key or button
    void (*update)();                                    // one fixed step of the editor view
    void (*draw)();                                      // the editor view into the frame being drawn
    void (*release)();                                   // lets go of a held stroke or pan
    dBodyID (*rig_chassis)();                            // the grooming rig's chassis; null while none
};
extern ed_hooks_table ed_hooks;

void ed_hooks_reset(); // every entry back to its harmless default
