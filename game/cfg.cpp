// "@config": one setting per "key=value" line, read at start-up and rewritten at shutdown in a
// fixed order, so that a file read back and written again comes out byte for byte the same.
#include "game/cfg.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/globals.h"
#include "common/settings.h"
#include "game/binding.h"
#include "game/track_list.h"
#include "game/ui_set.h"
#include "platform/vexa.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vf_save.h"
#include "services/vfs.h"

// Each row has either a slider or a choice, with the other pointer null; cfg_apply_graphics_preset
// picks its branch by that. The numbers are stored as they stand, without clamping, so a new row
// must stay within its slider's range or its choice's count.
const graphics_preset_row graphics_presets[GRAPHICS_PRESET_SETTINGS] = {
    {&ground_detail_option, nullptr, {70, 50, 70, 90}},  {&ground_texture_detail_option, nullptr, {9, 7, 9, 10}},
    {nullptr, &ground_texture_dim_option, {1, 1, 2, 3}}, {nullptr, &ground_mipmaps_option, {1, 1, 1, 1}},
    {nullptr, &render_texture_option, {0, 2, 2, 2}},     {nullptr, &use_shader_option, {1, 0, 1, 1}},
    {&model_detail_option, nullptr, {50, 25, 50, 75}},   {&model_texture_detail_option, nullptr, {9, 7, 9, 10}},
    {nullptr, &lens_flare_option, {1, 0, 1, 1}},         {&roost_density_option, nullptr, {1000, 0, 1000, 1000}},
};

// The six columns stand for stability 0, 20, 40, 60, 80 and 100. Direct steering, for instance,
// stays at 1 up to 80 and then fades to 0 at 100.
const stability_row stability_table[HANDLING_SETTINGS] = {
    {&leveling_option, {20, 20, 20, 20, 20, 20}},
    {&roll_damping_option, {40, 50, 60, 70, 75, 80}},
    {&roll_limit_angle_option, {90, 45, 45, 40, 35, 35}},
    {&roll_limit_factor_option, {0, 5, 10, 32, 32, 32}},
    {&steering_damping_option, {45, 45, 45, 45, 45, 45}},
    {&steering_strength_option, {75, 75, 75, 75, 75, 75}},
    {&direct_steering_option, {1, 1, 1, 1, 1, 0}},
    {&max_steering_force_option, {400, 400, 400, 400, 400, 400}},
    {&slow_damping_speed_option, {40, 40, 40, 40, 40, 40}},
    {&slow_damping_factor_option, {1, 1, 1.5f, 2, 2, 2}},
    {&land_damping_falloff_option, {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f}},
    {&land_damping_factor_option, {1, 1.5f, 2, 2, 2, 2}},
};

void cfg_apply_stability_preset(int32_t stability)
{
    // Scales 0..100 to a position 0..5 in the table. Stability 50 gives x = 2.5, so i = 2 and f =
    // 0.5, and roll damping lands halfway between 60 and 70, at 65.
    float x = (float)(stability * 5.0 * 0.01); // in double: no integer overflow for any argument
    if (x < 0.0f) x = 0.0f;
    if (x > 5.0f) x = 5.0f;
    int32_t i = (int32_t)std::floor(x);
    // At stability 100 the floor is 5 and levels[i + 1] would lie past the sixth column; with i =
    // 4 the fraction becomes 1 and the result is the last column itself.
    if (i > 4) i = 4;
    float f = x - (float)i;
    for (const stability_row& row : stability_table) {
        float a = row.levels[i], b = row.levels[i + 1];
        row.setting->value = a + (b - a) * f;
    }
}

void cfg_apply_graphics_preset(int32_t column)
{
    // The column indexes the rows directly, so anything outside the table has to stop here, before
    // a setting is touched.
    if (column < 0 || column >= GRAPHICS_PRESETS) return;
    for (const graphics_preset_row& row : graphics_presets)
        if (row.slider)
            row.slider->value = row.values[column];
        else
            row.choice->index = (int32_t)row.values[column];
}

// ---- the keys ----

enum cfg_kind {
    CFG_INT,       // "%d"
    CFG_NUMBER,    // slider, "%f"
    CFG_CHOICE,    // its current text
    CFG_TEXT,      // the text as it stands
    CFG_BIKE,      // the "Bike" choice: legacy names, then the bike's skin list
    CFG_STABILITY, // slider, then its preset
    CFG_SLOTS,     // slot00 .. slot39
    CFG_HISTORY,   // server_name_hist00 .. 15
    CFG_BINDINGS,  // the 20 control bindings
};

// The kind decides which type the target is cast to, and nothing checks the pair, so a new entry
// must match them by hand. Entries with a null key stand for a whole group of lines: they fix the
// group's place in the written file and are skipped when a key is looked up.
struct cfg_entry {
    const char* key;
    cfg_kind kind;
    void* target;
};

// Limits xres and yres alone: read_int recognises them by their target address, and other integer
// settings have no such range.
enum : int32_t { WINDOW_SIDE_MAX = 16384 };

// In the order of the written file.
static const cfg_entry cfg_entries[] = {
    {"xres", CFG_INT, &window_size.width},
    {"yres", CFG_INT, &window_size.height},
    {"draw_fps", CFG_INT, &show_fps},
    {"draw_time", CFG_INT, &show_time},
    {"draw_ping", CFG_INT, &show_ping},
    {"spy", CFG_INT, &spy_mode},
    {"record", CFG_CHOICE, &record_demo_option},
    {"skill", CFG_CHOICE, &robot_skill_option},
    {"minutes", CFG_NUMBER, &minutes_option},
    {"laps", CFG_NUMBER, &laps_option},
    {nullptr, CFG_SLOTS, nullptr},
    {"ghost_fade_distance", CFG_NUMBER, &ghost_fade_distance_option},
    {"time_trial_abort", CFG_CHOICE, &time_trial_abort_option},
    {"bike", CFG_BIKE, &bike_option},
    {"name", CFG_TEXT, &rider_name_option},
    {"number", CFG_TEXT, &rider_number_option},
    {"rider_texture", CFG_CHOICE, &skin_options.rider_texture},
    {"head_texture", CFG_CHOICE, &skin_options.head_texture},
    {"bike_texture", CFG_CHOICE, &skin_options.bike_texture},
    {"wheel_texture", CFG_CHOICE, &skin_options.wheel_texture},
    // Stability first: reading it back sets the preset, and the lines after it restore the player's values.
    {"stability", CFG_STABILITY, &stability_option},
    {"leveling", CFG_NUMBER, &leveling_option},
    {"roll_damping", CFG_NUMBER, &roll_damping_option},
    {"roll_limit_angle", CFG_NUMBER, &roll_limit_angle_option},
    {"roll_limit_factor", CFG_NUMBER, &roll_limit_factor_option},
    {"steering_damping", CFG_NUMBER, &steering_damping_option},
    {"steering_strength", CFG_NUMBER, &steering_strength_option},
    {"max_steering_force", CFG_NUMBER, &max_steering_force_option},
    {"direct_steering", CFG_NUMBER, &direct_steering_option},
    {"slow_damping_speed", CFG_NUMBER, &slow_damping_speed_option},
    {"slow_damping_factor", CFG_NUMBER, &slow_damping_factor_option},
    {"land_damping_falloff", CFG_NUMBER, &land_damping_falloff_option},
    {"land_damping_factor", CFG_NUMBER, &land_damping_factor_option},
    {"arcade", CFG_CHOICE, &arcade_option},
    {"front_brake", CFG_CHOICE, &front_brake_option},
    {"rear_brake", CFG_CHOICE, &rear_brake_option},
    {"stop_wheelies", CFG_CHOICE, &stop_wheelies_option},
    {"auto_shift", CFG_CHOICE, &auto_shift_option},
    {"auto_dab", CFG_CHOICE, &auto_dab_option},
    {"sticky_dab", CFG_CHOICE, &sticky_dab_option},
    {"reverse_steering", CFG_CHOICE, &reverse_steering_option},
    {"lean_indicator", CFG_CHOICE, &lean_indicator_option},
    {"auto_clutch_rpms", CFG_NUMBER, &auto_clutch_rpms_option},
    {"brake_torque", CFG_NUMBER, &brake_torque_option},
    {"rear_brake_torque", CFG_NUMBER, &rear_brake_torque_option},
    {"max_dab_speed", CFG_NUMBER, &max_dab_speed_option},
    {"front_sprocket_adjustment", CFG_NUMBER, &front_sprocket_adjustment_option},
    {"rear_sprocket_adjustment", CFG_NUMBER, &rear_sprocket_adjustment_option},
    {"fork_compression_adjustment", CFG_NUMBER, &fork_compression_adjustment_option},
    {"fork_rebound_adjustment", CFG_NUMBER, &fork_rebound_adjustment_option},
    {"fork_spring_rate_adjustment", CFG_NUMBER, &fork_spring_rate_adjustment_option},
    {"fork_preload_adjustment", CFG_NUMBER, &fork_preload_adjustment_option},
    {"fork_oil_level_adjustment", CFG_NUMBER, &fork_oil_level_adjustment_option},
    {"shock_compression_adjustment", CFG_NUMBER, &shock_compression_adjustment_option},
    {"shock_rebound_adjustment", CFG_NUMBER, &shock_rebound_adjustment_option},
    {"shock_spring_rate_adjustment", CFG_NUMBER, &shock_spring_rate_adjustment_option},
    {"shock_preload_adjustment", CFG_NUMBER, &shock_preload_adjustment_option},
    {"rider_yspring", CFG_NUMBER, &rider_yspring_option},
    {"rider_ydamping", CFG_NUMBER, &rider_ydamping_option},
    {"rider_zspring", CFG_NUMBER, &rider_zspring_option},
    {"rider_zdamping", CFG_NUMBER, &rider_zdamping_option},
    {"rider_mass_distribution", CFG_NUMBER, &rider_mass_distribution_option},
    {"video_mode", CFG_CHOICE, &video_mode_option},
    {"server_name", CFG_TEXT, &server_name_option},
    {nullptr, CFG_HISTORY, nullptr},
    {"ground_detail", CFG_NUMBER, &ground_detail_option},
    {"ground_texture_detail", CFG_NUMBER, &ground_texture_detail_option},
    {"ground_texture_dim", CFG_CHOICE, &ground_texture_dim_option},
    {"ground_mipmaps", CFG_CHOICE, &ground_mipmaps_option},
    {"render_texture", CFG_CHOICE, &render_texture_option},
    {"use_shader", CFG_CHOICE, &use_shader_option},
    {"roost_density", CFG_NUMBER, &roost_density_option},
    {"lens_flare", CFG_CHOICE, &lens_flare_option},
    {"hide_rider", CFG_CHOICE, &camera_options.hide_rider},
    {"rigid_camera", CFG_CHOICE, &rigid_camera_option},
    {"model_detail", CFG_NUMBER, &model_detail_option},
    {"model_texture_detail", CFG_NUMBER, &model_texture_detail_option},
    {"fov", CFG_NUMBER, &fov_option},
    {"first_person_height", CFG_NUMBER, &camera_options.first_person_height},
    {"first_person_angle", CFG_NUMBER, &camera_options.first_person_angle},
    {"volume", CFG_NUMBER, &volume_option},
    {"playback_mode", CFG_CHOICE, &playback_mode_option},
    {"billboard_optimize_lookahead", CFG_INT, &billboard_optimize_lookahead},
    {nullptr, CFG_BINDINGS, nullptr},
};

// An older key: nothing reads this choice but the terrain method it implies.
static choice_option use_fbo_option = {"Use Framebuffer Objects", no_yes_texts, 2, 1, UI_RECT_NONE};

static void read_int(int32_t* target, const char* value)
{
    int n;
    // Text without a number leaves the setting at its earlier value.
    if (vf_sscanf(value, "%d", &n) != 1) return;
    // A window side read from the file: one the window can have, else the old size stays.
    if ((target == &window_size.width || target == &window_size.height) && (n < 1 || n > WINDOW_SIDE_MAX)) return;
    *target = n;
}

static void read_bike(const char* value)
{
    // A retired bike name is swapped for its present one before the lookup. The loop stops at the
    // first hit because value then points to the new name, which must not be translated again.
    for (const auto& pair : legacy_bike_names)
        if (strcmp(value, pair[0]) == 0) {
            value = pair[1];
            break;
        }
    ui_choice_set_by_name(&bike_option, value);
    // The old bike's skins do not fit the new one; a bike_texture line after this picks the saved skin.
    skin_choice_rebuild(SKIN_BIKE, bike_skin_prefixes[bike_option.index]);
}

// The result says whether the entry can be read from a single line, not whether the value was
// usable: a known key with a bad value still returns 1.
static int read_entry(const cfg_entry& e, const char* value)
{
    switch (e.kind) {
    case CFG_INT:
        read_int((int32_t*)e.target, value);
        return 1;
    case CFG_NUMBER:
        ui_slider_set_from_string((number_option*)e.target, value);
        return 1;
    case CFG_CHOICE:
        ui_choice_set_by_name((choice_option*)e.target, value);
        return 1;
    case CFG_TEXT:
        ui_text_set((text_option*)e.target, value);
        return 1;
    case CFG_BIKE:
        read_bike(value);
        return 1;
    case CFG_STABILITY:
        // The preset overwrites the twelve handling settings, so it runs only when the slider
        // accepted the text. The cast drops the fraction: 62.5 applies the preset for 62.
        if (ui_slider_set_from_string(&stability_option, value))
            cfg_apply_stability_preset((int32_t)stability_option.value);
        return 1;
    // Group kinds end up here, but cfg_read_line does not pass them on, since their key is null;
    // their lines are matched by read_patterns.
    default:
        return 0;
    }
}

static int read_patterns(const char* key, const char* value)
{
    char name[32];
    for (int32_t i = 0; i < GATE_COUNT; i++) {
        // Keys are built with the same two-digit format that write_entry uses, so "slot07" matches
        // while "slot7" does not.
        vf_snprintf(name, sizeof name, "slot%02d", i);
        if (strcmp(key, name) == 0) {
            ui_choice_set_by_name(&gate_choices[i], value);
            return 1;
        }
    }
    for (int32_t i = 0; i < SERVER_HISTORY; i++) {
        vf_snprintf(name, sizeof name, "server_name_hist%02d", i);
        if (strcmp(key, name) == 0) {
            // An address that is too long is dropped and the old one stays, yet the key still
            // counts as handled. The extra byte copies the terminating zero.
            if (strlen(value) <= SERVER_TEXT_MAX) memcpy(server_history[i], value, strlen(value) + 1);
            return 1;
        }
    }
    for (int32_t i = 0; i < BINDING_COUNT; i++)
        if (strcmp(key, binding_keys[i]) == 0) return cfg_parse_binding(&control_bindings[i], value);
    return 0;
}

int cfg_read_line(const char* line)
{
    // The split is at the first '=', so a value may hold more of them: "name=a=b" gives the key
    // "name" and the value "a=b". The key is compared exactly, and a space before the '=' makes it
    // unknown.
    const char* eq = strchr(line, '=');
    if (!eq) return 0;
    // Line ends are stripped so that a file with CRLF endings reads the same; spaces at the end of
    // a value are kept.
    std::string key(line, eq - line), value(eq + 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    for (const cfg_entry& e : cfg_entries)
        if (e.key && key == e.key) return read_entry(e, value.c_str());
    // Goes through a scratch choice so that only a recognised text has an effect: index 0 selects
    // terrain method 1 and index 1 selects 2. A render_texture line further down the file
    // overrides it.
    if (key == "use_fbo") {
        if (ui_choice_set_by_name(&use_fbo_option, value.c_str()))
            render_texture_option.index = use_fbo_option.index ? 2 : 1; // Hardware/Direct : Hardware/Copy
        return 1;
    }
    // Accepted as a known key, but its value sets nothing. No entry writes it, so it disappears at
    // the next successful save.
    if (key == "ground_texture_distance") return 1;
    return read_patterns(key.c_str(), value.c_str());
}

// Characters per line without the line end; cfg_read adds one byte to its buffer for the
// terminating zero.
enum : int32_t { CFG_LINE_MAX = 1023 };

// Set by cfg_read and checked by cfg_write, which is how a failed read at start-up prevents the
// save at shutdown.
int32_t cfg_kept = 0;

// Whether the home folder's "@config" is there but cannot be read (mode 000, another user's file).
static bool config_unreadable(const char** why)
{
    char path[VFS_PATH_MAX + 1];
    // Without a home path there is no file to protect, so reading goes on as usual.
    if (!vfs_home_path("@config", path, sizeof path)) return false;
    // The open is only a probe. O_NONBLOCK keeps start-up from hanging if the name belongs to a
    // FIFO with no writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    *why = strerror(errno);
    // These two errors mean that no such file exists, as on a first run; any other error counts as
    // a file that is there but out of reach.
    return errno != ENOENT && errno != ENOTDIR;
}

void cfg_read()
{
    cfg_kept = 0;
    const char* why = "";
    // Has to come before vf_open, whose null result below is treated as a missing file and leaves
    // cfg_kept at 0.
    if (config_unreadable(&why)) {
        // Read as missing, the defaults would be written over the player's settings at exit.
        char line[256];
        snprintf(line, sizeof line,
                 "Can't read '@config' (%.100s): it is kept as it is, and this run's settings are not saved", why);
        con_print(line);
        cfg_kept = 1;
        return;
    }
    vf_stream* s = vf_open("@config", "rb");
    if (!s) return;
    char line[CFG_LINE_MAX + 1];
    for (;;) {
        // Both restart with each line. Characters beyond the limit are still consumed up to the
        // '\n', so the next line begins at its own start.
        int32_t n = 0;
        bool too_long = false;
        int c;
        while ((c = vf_getc(s)) >= 0 && c != '\n') {
            // A '\r' just past the limit is tolerated, so a line of exactly 1023 characters with a
            // CRLF ending is still read.
            if (n < CFG_LINE_MAX)
                line[n++] = (char)c;
            else if (c != '\r')
                too_long = true; // the tail of a longer line is no key of its own
        }
        // The end of the file right after a '\n' leaves nothing to handle. An empty line in the
        // middle goes on and is ignored for want of an '='.
        if (c < 0 && n == 0) break;
        line[n] = 0;
        if (!too_long) cfg_read_line(line);
        // Checked after the line is handled, so a last line without a '\n' still counts.
        if (c < 0) break;
    }
    vf_close(s);
}

static const char* choice_text(const choice_option* c)
{
    // An index outside the list or a null text is written as an empty value instead of being read
    // out of bounds.
    if (!c->texts || c->index < 0 || c->index >= c->count || !c->texts[c->index]) return "";
    return c->texts[c->index];
}

// Returns false at the first write that fails, which makes cfg_write abandon the whole new file.
static bool write_entry(vf_stream* s, const cfg_entry& e)
{
    switch (e.kind) {
    case CFG_INT:
        return vf_printf(s, "%s=%d\n", e.key, *(int32_t*)e.target) >= 0;
    case CFG_NUMBER:
    case CFG_STABILITY:
        // Stability is saved like any other number; its preset matters only when it is read back.
        return vf_printf(s, "%s=%f\n", e.key, ((number_option*)e.target)->value) >= 0;
    case CFG_CHOICE:
    case CFG_BIKE:
        return vf_printf(s, "%s=%s\n", e.key, choice_text((choice_option*)e.target)) >= 0;
    case CFG_TEXT:
        return vf_printf(s, "%s=%s\n", e.key, ((text_option*)e.target)->buffer) >= 0;
    case CFG_SLOTS:
        for (int32_t i = 0; i < GATE_COUNT; i++)
            if (vf_printf(s, "slot%02d=%s\n", i, choice_text(&gate_choices[i])) < 0) return false;
        return true;
    case CFG_HISTORY:
        for (int32_t i = 0; i < SERVER_HISTORY; i++)
            if (vf_printf(s, "server_name_hist%02d=%s\n", i, server_history[i]) < 0) return false;
        return true;
    case CFG_BINDINGS:
        for (int32_t i = 0; i < BINDING_COUNT; i++) {
            char text[2 * CFG_LINE_MAX];
            // A result of 0 means the control is unbound: its line is left out, and that is no
            // write error.
            if (cfg_format_binding(&control_bindings[i], text, sizeof text) &&
                vf_printf(s, "%s=%s\n", binding_keys[i], text) < 0)
                return false;
        }
        return true;
    }
    return false;
}

void cfg_write()
{
    if (cfg_kept) return; // said at the start
    vf_save save;
    vf_stream* s = vf_save_begin(&save, "@config");
    if (!s) return;
    bool ok = true;
    // Once ok is false, the && skips the remaining entries.
    for (const cfg_entry& e : cfg_entries) ok = ok && write_entry(s, e);
    // The old settings stay when the new ones are not whole; vf_save says why.
    if (ok)
        vf_save_end(&save);
    else
        vf_save_abandon(&save);
}
