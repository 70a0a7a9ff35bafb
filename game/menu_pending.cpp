// Stand-ins for what other work builds; see menu_pending.h. Each goes when the real one lands.
#include "game/menu_pending.h"

#include <cstring>

#include "bike/bike.h"
#include "game/menu.h"
#include "game/ui.h"
#include "world/track.h"

// not built yet: the multiplayer page. Until they land each
// shows its backdrop and title, and Enter or a click on it goes back to the main menu.
static void pending_page_draw(const char* title)
{
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    ui_box_label_draw(title, ui_theme.label_text, ui_theme.label_box, ui_theme.standard_width, 0);
    ui_end();
}

static void pending_page_key(int32_t key)
{
    static const menu_button back = {"", {-1, -1, -1, -1}};
    if (ui_button_activated(&back, key) && !(menu_keys[MENU_KEY_CURSOR_LEFT] && key == menu_keys[MENU_KEY_CURSOR_LEFT]))
        menu_open(PAGE_MAIN);
}

void menu_multiplayer_draw() { pending_page_draw("Multiplayer"); }
void menu_multiplayer_key(int32_t key) { pending_page_key(key); }
