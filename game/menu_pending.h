// What the menus and the HUD call in parts of the game that other work builds. Each entry stands in
// for the real one under the same name and goes when that lands (a second definition then fails the
// link, so none can be forgotten).
#pragma once
#include <cstdint>

#include "common/option.h"
#include "common/race_state.h"

struct bike;

// The race reset, leaving the server and the capture of a binding are main's stand-ins too.
#include "game/main_pending.h"
#include "bike/bike_drivetrain.h"

// ---- race ----
// The race's gate progress and the points series are the race's own.
#include "race/race_gates.h"
#include "race/series.h"

// ---- pages of later work ----
// not built yet: the multiplayer page.
void menu_multiplayer_draw();
void menu_multiplayer_key(int32_t key);
