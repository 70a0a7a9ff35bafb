// Loading a whole track folder in its fixed order, with the loading screen and the track hash, and
// freeing it again.
#include <cstring>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/imports.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "services/rmd160.h"
#include "services/shp.h"
#include "services/tex.h"
#include "services/vf.h"
#include "world/billboard.h"
#include "world/ter.h"
#include "world/ter_files.h"
#include "world/lighting.h"
#include "world/roost_pool.h"
#include "world/statue.h"
#include "world/track.h"

// Loads a track folder into the shared terrain, statue, billboard, lighting and timing state, and
// takes it down again. track_load expects track_dir to be set and runs its steps in a fixed order,
// because later steps build on indices and counts left by earlier ones. The hash is fed along the
// way and finished last, once the statues' shapes are known. A terrain that fails to load and a
// normal track_free share release_track, so both leave the same empty state.
char* track_dir = nullptr;
char* track_title = nullptr;
uint8_t track_hash[20] = {};
uint32_t map_texture = 0;

static void no_loaded(vexa_window*, terrain*) {}
static void no_unloading() {}
// Serves as both the start value and the reset value, so the hooks can be called without a null
// check.
static constexpr track_load_hooks_table no_track_load_hooks = {.loaded = no_loaded, .unloading = no_unloading};
track_load_hooks_table track_load_hooks = no_track_load_hooks;
void track_load_hooks_reset() { track_load_hooks = no_track_load_hooks; }

static void log_texture_memory(const char* after)
{
    // The figure is the running total so far, not the share of the step named.
    if (debug_level) vexa_log("%lu bytes texture memory used after %s creation\n", (unsigned long)texture_bytes, after);
}

static void loading_screen(const char* message)
{
    vexa_frame* frame = vexa_gl_begin_frame(window);
    // Without a frame the message is skipped and loading goes on.
    if (!frame) return;
    imports.ui_set_projection((float)frame->width, (float)frame->height);
    imports.loading_draw(message);
    vexa_gl_end_frame(window);
}

// Everything of the track but the editor and the log lines; also undoes a load that failed.
static void release_track()
{
    track_free_timing_gates();
    track_statues_free();
    track_lighting_free();
    first_editable_statue = 0;
    track_billboards_free();
    ter_free(current_terrain);
    // The pool's billboards went with the others; live particles are the race reset's to clear.
    for (roost_particle& p : roost_particles) p.billboard = -1;
    map_texture = 0;
    // Both pointers are dropped without freeing; the title may be a text of track_option or the
    // same pointer as track_dir.
    track_title = nullptr;
    track_dir = nullptr;
}

int track_load()
{
    track_title = track_dir;
    // track_dirs and track_option.texts run in parallel, so the index of the matching folder also
    // finds its title.
    if (track_dirs)
        for (int32_t i = 0; i < track_option.count; i++)
            if (track_dirs[i] && track_dir && !strcmp(track_dirs[i], track_dir)) {
                track_title = (char*)track_option.texts[i];
                break;
            }
    std::string folder = std::string("@") + (track_dir ? track_dir : "");
    auto file = [&](const char* name) { return folder + "/" + name; };

    // The load looks up hundreds of names, most of them texture variants that are missing.
    vf_hold_listings();
    rmd160_ctx hash;
    rmd160_init(&hash);
    track_billboards_create();
    loading_screen("Loading track...");

    // The digest depends on the order of the bytes: ground files, timing_gates, statues, then
    // shapes. Moving one of these calls changes the hash of every track that has the files
    // concerned.
    track_hash_ground(&hash, folder.c_str());
    if (debug_level) vexa_log("Loading '%s'\n", folder.c_str());
    // The option index counts from 0 and the method passed on from 1.
    if (!ter_load(current_terrain, folder.c_str(), render_texture_option.index + 1)) {
        // Both ways out of the load must release the listings held above.
        vf_release_listings();
        release_track();
        return 0;
    }
    log_texture_memory("hf");

    track_hash_file(&hash, file("timing_gates").c_str());
    track_read_timing_gates(file("timing_gates").c_str());

    // Added before the flaggers and the billboards file, so that the pool gets the indices 0..1999
    // reserved by ROOST_POOL_SIZE.
    for (roost_particle& p : roost_particles) p.billboard = track_billboard_add(0, 0, 0, 1, 1, nullptr);

    track_read_flaggers(file("flaggers").c_str());
    log_texture_memory("flagger");
    // Start-gate statues and dirt billboards lie below these two marks; what the billboards and
    // statues files add comes at or above them.
    first_editable_statue = statues.count;
    first_editable_billboard = billboards.count;
    track_read_billboards(file("billboards").c_str());
    log_texture_memory("billboard");

    track_hash_file(&hash, file("statues").c_str());
    track_read_statues(file("statues").c_str());
    log_texture_memory("statue");

    track_read_lighting(file("lighting").c_str());
    map_texture = tex_get(file("map.png").c_str());
    track_statue_grid_rebuild();
    // Called before the shapes are gathered, so the hash covers the statues as the hook leaves
    // them.
    if (editor_enabled) track_load_hooks.loaded(window, current_terrain);

    std::vector<const char*> shapes;
    for (int32_t i = 0; i < statues.count; i++) {
        const statue* st = track_statue(i);
        shapes.push_back(st->shape ? shp_name(st->shape) : nullptr);
    }
    track_hash_shapes(&hash, shapes.data(), (int32_t)shapes.size());
    rmd160_final(&hash);
    memcpy(track_hash, hash.digest, sizeof track_hash);
    vf_release_listings();
    return 1;
}

void track_free()
{
    vexa_log("Deallocating track\n");
    // Must come before release_track, as the hook is promised a track that is still whole.
    if (editor_enabled) track_load_hooks.unloading();
    release_track();
    // Cleared here and not in release_track, since a failed load never writes the hash.
    memset(track_hash, 0, sizeof track_hash);
    vexa_log("Finished deallocating track\n");
}
