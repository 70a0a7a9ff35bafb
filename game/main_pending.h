// What the start-up, the main loop and the shutdown call in parts of the game that other work
// builds. Every entry here stands in for the real one under the same name and is removed when that
// lands (a second definition then fails the link, so none can be forgotten).
#pragma once
#include <cstdint>
#include <ode/ode.h>

#include "common/globals.h"
#include "common/option.h"
#include "common/race_state.h"
#include "platform/vexa.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "race/demo.h"
#include "race/net_client.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/results.h"
#include "race/series.h"
#include "bike/engine_sound.h"
#include "race/lines.h"
#include "game/scene_frame.h" // the views draw through the frame
#include "world/scene.h"

struct bike;
struct vexa_sound;
struct vf_stream;

// ---- bike and rider ----
// The bike's life and controls are the bike's own (bike/bike.h, bike/bike_controls.h).

// ---- race, demos, series, racing lines, network ----
// The race's reset, tick, results, series, racing-line files and demos are its own (race/).
// The race-server client's step and leaving are its own (race/net_client.h).

// ---- menus, HUD, views, recordings, editor ----
// The track editor's keys, step and view, and the grooming rig, come through ed_hooks (game/ed_hooks.h).
