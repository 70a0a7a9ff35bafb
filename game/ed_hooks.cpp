/*
 * Gives each editor hook a default that can be called without a null check; they do nothing or
 * return zero or null, except draw, which clears the frame.
 */
#include "game/ed_hooks.h"

#include <GL/gl.h>

static int32_t no_key(int32_t, int32_t) { return 0; }
static void nothing() {}
static dBodyID no_rig() { return nullptr; }
// Without an editor its view is the plain sky-blue background.
static void blank_view()
{
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

static constexpr ed_hooks_table harmless = {
    .key_event = no_key,
    .update = nothing,
    .draw = blank_view,
    .release = nothing,
    .rig_chassis = no_rig,
};

ed_hooks_table ed_hooks = harmless;

void ed_hooks_reset() { ed_hooks = harmless; }
