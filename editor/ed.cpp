// Track editor set-up and tear-down.
#include "editor/ed.h"

void ed_init(vexa_window* window, terrain* t)
{
    // not built yet: editor state, height copy, undo snapshots, tile slider and the "edinfo" file
    (void)window;
    (void)t;
}

void ed_shutdown()
{
    // not built yet: nothing is allocated by ed_init until the editor exists
}
