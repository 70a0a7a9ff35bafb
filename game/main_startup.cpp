// The game's start-up and shutdown. Both run in one fixed order, which is the contract between the
// subsystems: settings before the command line, the window before anything touches GL, the physics
// world before the first race, and "@config" written after everything else is released.
#include "game/game_main.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "game/binding.h"
#include "game/cfg.h"
#include "game/cmdline.h"
#include "game/hud.h"
#include "game/loading.h"
#include "game/menu.h"
#include "game/main_pending.h"
#include "game/recording.h"
#include "game/track_list.h"
#include "platform/vexa.h"
#include "race/demo.h"
#include "race/net_client.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/font.h"
#include "services/mem.h"
#include "services/mmx.h"
#include "services/tex.h"
#include "services/udp.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"

int32_t menu_keys[MENU_KEY_COUNT];
int32_t current_video_mode = 0;
int32_t start_grid[RIDER_SLOTS];
int32_t fbo_available = 0;
int32_t shaders_available = 0;

static terrain main_terrain;      // the one terrain record of the run
static vexa_axis* cursor_axes[2]; // "cursor-x", "cursor-y"
static int32_t ode_started = 0;

static const char* const menu_key_names[MENU_KEY_COUNT] = {
    "up",  "down",  "left",        "right",        "enter",   "keypad enter",
    "esc", "pause", "cursor-left", "cursor-right", "page up", "page down",
};

// The global keys in the order the start-up resolves them.
static const int32_t global_keys[8] = {BINDING_PAUSE, BINDING_STEP, BINDING_REWIND,  BINDING_SKIP,
                                       BINDING_NEXT,  BINDING_PREV, BINDING_CONSOLE, BINDING_SCREENSHOT};

static float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void main_derive_render_params()
{
    // A detail of 0 would make the error scale infinite: it counts as the least detail, 1.
    float detail = (float)ground_detail_option.value;
    ground_detail = 0.125f / (detail == 0.0f ? 1.0f : detail);
    ground_texture_detail = (int32_t)clampf(10.0f - (float)ground_texture_detail_option.value, 0, 10);
    ground_texture_size = 32 << ground_texture_dim_option.index;
    float model = (float)model_detail_option.value;
    lod_scale = clampf(100.0f - model, 0, 100) * 0.02f;
    if (lod_scale > 1.0f) lod_scale = lod_scale * lod_scale * lod_scale;
    lod_bias = 50.0f - 50.0f * clampf((model - 10.0f) * 0.05f, 0, 1);
    texture_detail = (int32_t)clampf(10.0f - (float)model_texture_detail_option.value, 0, 10);
    roost_frequency = (int32_t)(float)roost_density_option.value;
}

int32_t main_wait_drawable()
{
    for (int32_t i = 0; i < 162; i++) {
        if (vexa_gl_begin_frame(window)) return 1;
        main_clock.sleep(0, 62500);
    }
    return 0;
}

// The first frame: GL capabilities, shaders, GL state, fonts and the textures of the whole run.
static void first_frame_setup()
{
    glx_init_extensions();
    vexa_log("GL_VENDOR: %s\n", gl_caps.vendor);
    vexa_log("GL_RENDERER: %s\n", gl_caps.renderer);
    vexa_log("GL_VERSION: %s\n", gl_caps.version);
    vexa_log("GL_EXTENSIONS: %s\n", gl_caps.extensions);
    fbo_available = gl_caps.has_framebuffer_object;
    shaders_available = gl_caps.has_fragment_shader;
    if (ground_mipmaps_option.index == 0) gl_caps.has_generate_mipmap = 0;
    if (use_shader_option.index != 0) {
        if (gl_caps.has_fragment_shader) glx_init_shaders();
    } else {
        gl_caps.has_vertex_shader = 0;
        gl_caps.has_fragment_shader = 0;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glEnable(GL_CULL_FACE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (flat_shading) glShadeModel(GL_FLAT);
    font_init();
    hud_load_textures();
    title_texture = tex_get("!@title.ppm");
}

// Steps 27 and 28: the first race when a track is named, then the menus and the loop's clocks.
static void first_race()
{
    if (demo.demo_path && demo_play_open()) {
        // Only the track folder is wanted here; the race reset opens the demo again.
        track_dir = const_cast<char*>(demo.demo_track); // only marks that a race starts
        vf_close(demo.demo_in);
        demo.demo_in = nullptr;
    }
    for (int32_t i = 0; i < RIDER_SLOTS; i++) {
        bike_slots[i] = nullptr;
        rider_kinds[i] = RIDER_FRAMES;
        start_grid[i] = SLOT_EMPTY;
    }
    standings_count = 0;
    if (!demo.demo_path) start_grid[0] = SLOT_ROBOT;
    demo.demo_in = nullptr;
    demo.demo_out = nullptr;
    demo.demo_rider_count = 0;
    if (track_dir) {
        track_dir = nullptr; // the reset then loads the track the "Track" choice names
        race_reset(start_grid, demo.demo_path != nullptr, 0, 0, 1000, robot_skill_option.index);
    }
    demo.demo_path = nullptr;

    viewport = window_size;
    menu_page = net_client.server_address ? -1 : 0;
    main_loop.view_mode = VIEW_RIDER;
    main_loop.sim_time = 0;
    main_loop.target_time = 0;
    main_loop.last_frame_time = main_time_now();
}

// The X connection broke: the window cannot be taken down, but what the shutdown saves is saved.
static void save_on_lost_display()
{
    series_record_event();
    if (lines_skill >= 0 && lines_skill < 3) lines_write_file(lines_file_names[lines_skill]);
    demo_record_close();
    if (audio_dump) {
        vf_close(audio_dump);
        audio_dump = nullptr;
    }
    cfg_write();
}

int32_t main_startup(int argc, char** argv, int32_t* status)
{
    *status = 0;
    // A quit signal ends the run through the loop and the shutdown, as the Quit item does.
    vexa_catch_quit_signals();
    vexa_ending.save = save_on_lost_display;
    // 1. Standard output needs no mode switch here: POSIX streams never translate line ends.
    // 2. The game data. Nothing is open yet, so nothing is taken down.
    if (!vfs_locate_data()) {
        vexa_message_box("Problem starting Skarvel", "Can't find game data\n");
        *status = 1; // a missing data set is a failure scripts must see
        return MAIN_EXIT;
    }
    main_loop.quit_after_frames = vexa_option_int("quit_after_frames", 0); // test aid, see game_main.h
    main_loop.frames_presented = 0;
    // Empty the server history and the console ring.
    for (auto& server : server_history) server[0] = 0;
    for (auto& line : con_ring.lines) line[0] = 0;
    // 4.-8. Settings: video modes, presets, skins, then "@config" over the defaults.
    main_build_video_modes();
    mmx_detect();
    if (!has_mmx) vexa_log("This CPU does not have MMX!\n");
    cfg_apply_stability_preset((int32_t)stability_option.value);
    cfg_apply_graphics_preset(0);
    skin_lists_build_all();
    cfg_read();
    // No track, no title, no engine voices yet.
    track_dir = nullptr;
    track_title = nullptr;
    for (auto& voice : engine_voices) voice.sound = nullptr;
    for (auto& rider : demo.demo_riders) rider.model = nullptr;
    // 11.-12. Rendering parameters, then the command line, which may replace them.
    main_derive_render_params();
    int32_t options = main_parse_command_line(argc, argv);
    if (options != CMDLINE_RUN) {
        *status = options;
        return MAIN_EXIT;
    }
    if (run_options.record_video && !record_video_open()) {
        vexa_log("Can't record video: standard output cannot be taken over\n");
        run_options.record_video = 0;
    }
    // 13.-17. A server replaces the --track race; the lists; the "Track" choice.
    if (net_client.server_address) track_dir = nullptr;
    if (main_build_track_list() == 0) {
        fputs("No tracks found\n", stderr);
        *status = 1;
        return MAIN_EXIT;
    }
    main_build_demo_list();
    series_load_all();
    menu_series_list_fill();
    track_list_select(track_dir);
    // 18. The window.
    int32_t mode = video_mode_option.index;
    pixel_size size = window_size;
    int32_t flags = run_options.colour_bits;
    if (mode != 1) {
        size = {0, 0};
        if (video_mode_sizes && mode >= 0 && mode < video_mode_option.count) size = video_mode_sizes[mode];
        flags |= VEXA_FULLSCREEN;
    }
    current_video_mode = mode;
    window = vexa_gl_open("Skarvel", size.width, size.height, flags, 0, 16, 0, 0);
    if (!window) {
        vexa_message_box("Problem starting Skarvel", "%s", vexa_get_error());
        *status = 1;
        return MAIN_EXIT;
    }
    // 19. Audio; no device is no error.
    if (run_options.record_audio_path) {
        audio_dump = vf_open(run_options.record_audio_path, "wb");
        audio_device = vexa_audio_open_readback(window, RECORD_AUDIO_RATE, RECORD_AUDIO_SAMPLES);
    } else if (!run_options.no_sound) {
        audio_device = vexa_audio_open(window);
    }
    // 20.-21. A window that never becomes drawable, or whose first frame cannot be presented, is a
    // failed start: taken down in order, and reported in the status.
    if (!main_wait_drawable()) {
        vexa_log("The window never became drawable\n");
        *status = 1;
        return MAIN_SHUT_DOWN;
    }
    first_frame_setup();
    if (!vexa_gl_end_frame(window)) {
        *status = 1;
        return MAIN_SHUT_DOWN;
    }
    // 22.-24. Cursor axes, bindings, menu keys.
    cursor_axes[0] = vexa_axis_open(window, "cursor-x");
    cursor_axes[1] = vexa_axis_open(window, "cursor-y");
    for (int32_t i = 0; i <= RIDING_CONTROLS; i++) riding_controls[i] = riding_control_table[i];
    for (int32_t i = 0; i < RIDING_CONTROLS; i++) binding_resolve(riding_controls[i].binding);
    for (int32_t k : global_keys) binding_resolve(&control_bindings[k]);
    for (int32_t i = 0; i < MENU_KEY_COUNT; i++) {
        menu_keys[i] = 0;
        vexa_lookup_key(window, &menu_keys[i], menu_key_names[i]);
    }
    // 25.-26. Scratch lists, the terrain record, the physics world.
    bike_contacts_open();
    current_terrain = &main_terrain;
    dInitODE2(0);
    ode_started = 1;
    world = dWorldCreate();
    dWorldSetGravity(world, 0, -32, 0);
    dWorldSetAutoDisableFlag(world, 0); // every body takes part in every step
    contact_group = dJointGroupCreate(0);
    // The islands step on several cores; the bodies come out the same on any count.
    bike_physics_threads(bike_physics_thread_count());
    // The first race when one is named, then the main loop.
    first_race();
    return MAIN_LOOP;
}

int32_t main_cursor_read(int32_t axis) { return cursor_axes[axis] ? vexa_axis_read(cursor_axes[axis]) : 0; }

void main_shutdown()
{
    // 1.-2. Leave the server (disconnect datagram when connected) and reset the client.
    net_leave_server();
    // 3.-5. The series event, the robots' lines, the line store.
    series_record_event();
    if (lines_skill >= 0 && lines_skill < 3) lines_write_file(lines_file_names[lines_skill]);
    if (line_store) {
        int32_t slots = (first_lap_segments + lap_segments) * LINES_PER_SEGMENT;
        for (int32_t i = 0; i < slots; i++) {
            free(line_store[i].points);
            line_store[i] = line_slot_empty;
        }
    }
    // 6.-7. Contact joints, engine voices and bikes.
    if (contact_group) {
        dJointGroupDestroy(contact_group);
        contact_group = nullptr;
    }
    vexa_log("Deallocating bikes\n");
    for (int32_t i = 0; i < RIDER_SLOTS; i++) {
        if (engine_voices[i].sound) {
            vexa_sound_free(engine_voices[i].sound);
            engine_voices[i].sound = nullptr;
        }
        if (bike_slots[i]) {
            bike_destroy(bike_slots[i]);
            bike_slots[i] = nullptr;
        }
    }
    standings_count = 0;
    vexa_log("Finished deallocating bikes\n");
    // 8.-9. Demos, the track.
    if (demo.demo_in) {
        vf_close(demo.demo_in);
        demo.demo_in = nullptr;
    }
    demo.demo_rider_count = 0;
    demo_record_close();
    if (current_terrain) // no track can be loaded before the terrain record is in place
        track_free();
    // 10.-11. The physics world, the scratch lists.
    if (world) {
        bike_physics_threads(0);
        dWorldDestroy(world);
        world = nullptr;
    }
    if (ode_started) {
        dCloseODE();
        ode_started = 0;
    }
    bike_contacts_close();
    // 12. Axis handles: the cursor, a capture under way, every binding.
    for (vexa_axis*& axis : cursor_axes)
        if (axis) {
            vexa_axis_close(axis);
            axis = nullptr;
        }
    capture_end();
    for (control_binding& b : control_bindings) binding_release(&b);
    // 13.-14. Audio and its dump, the window.
    if (audio_device) {
        vexa_audio_close(audio_device);
        audio_device = 0;
    }
    if (audio_dump) {
        vf_close(audio_dump);
        audio_dump = nullptr;
    }
    record_video_close();
    if (window) {
        vexa_gl_close(window);
        window = nullptr;
    }
    // 15. The engine-sound tables.
    engine_tables_free();
    // 16.-17. Settings last, then the socket library.
    cfg_write();
    udp_shutdown();
}

int32_t main_run(int argc, char** argv)
{
    int32_t status = 0;
    int32_t next = main_startup(argc, argv, &status);
    if (next == MAIN_EXIT) return status;
    if (next == MAIN_LOOP)
        while (main_pass()) {}
    main_shutdown();
    // Ended from outside: the status says so, as a shell reports a signal.
    if (int32_t s = vexa_quit_signal()) return 128 + s;
    if (vexa_window_lost()) return 1;
    return status;
}
