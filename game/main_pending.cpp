// Stand-ins for the parts of the game that other work builds; see main_pending.h.
#include "game/main_pending.h"

#include <GL/gl.h>
#include <cstring>

#include "common/globals.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/hud.h"
#include "game/loading.h"
