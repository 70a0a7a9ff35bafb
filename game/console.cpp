/*
 * Keeps the console page's entry line, its history of sent lines and its scroll position, and
 * draws them over the console ring. Keys arrive in console_page_key, which recalls, scrolls or
 * edits, or passes Enter on to console_send_line. That sends the line as chat, or hands a line
 * beginning with a slash or backslash to console_command, whose result decides whether the line
 * moves into the history. Editing, recalling and sending share the one buffer console_text, so the
 * caret and the history index must change together with it.
 */
#include "game/console.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/bike_controls.h"
#include "bike/engine_sound.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "game/game_main.h"
#include "game/hud.h"
#include "game/menu.h"
#include "game/track_list.h"
#include "game/ui.h"
#include "game/ui_fit.h"
#include "game/ui_set.h"
#include "game/views.h"
#include "race/demo.h"
#include "race/race_reset.h"
#include "race/net_client.h"
#include "services/font.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "world/track.h"

static char console_text[CONSOLE_LINE_MAX + 1];
text_option console_line = {"> ", CONSOLE_LINE_MAX, console_text, 0, 1, UI_RECT_NONE};
char console_history[CONSOLE_HISTORY][CONSOLE_LINE_MAX + 1];
int32_t console_history_count = 1;
int32_t console_history_index = 0;
int32_t console_scroll = 0;
double last_chat_time = 0;

enum : int32_t { CONSOLE_ROWS = 50, CHAT_MAX = 466 };

static void queue_chat(const char* text, int32_t length) { net_queue_reliable(19, text, length); }
void (*console_queue_chat)(const char* text, int32_t length) = queue_chat;

// An unassigned menu key is stored as 0, so the first test keeps a key code of 0 from matching it.
static int is_key(int32_t key, int32_t which) { return menu_keys[which] != 0 && key == menu_keys[which]; }

void console_reset()
{
    console_text[0] = 0;
    console_line.caret = 0;
    memset(console_history, 0, sizeof console_history);
    // Entry 0, the line being edited, exists even in an empty history, so the count starts at 1.
    console_history_count = 1;
    console_history_index = 0;
    console_scroll = 0;
    last_chat_time = 0;
}

// ---- drawing ----

void console_draw()
{
    ui_begin_veil(0, 0, 0, 0.75f);

    ui_vec2 pen, scale;
    const float area = 53 * 4.0f / 3.0f; // the menu space's width at 53 rows
    ui_begin_menu(53, 0.67f, -1, &pen, &scale);
    for (int32_t i = 0; i < CONSOLE_ROWS; i++) {
        // While scrolled back, the bottom row shows a marker in place of the ring line that would
        // fall there.
        if (i == CONSOLE_ROWS - 1 && console_scroll > 0) {
            font_draw_centered_shadowed(0.75f, 0.75f, 0.75f, 1, -0.67f, area - 0.67f, "^    ^    ^    ^    ^");
        } else {
            // next_line is the slot after the newest line, so without scroll row 49 shows
            // next_line - 1 and row 0 shows next_line - 50. A remainder keeps the sign in C++:
            // with next_line 10, row 0 gives -40, and adding CONSOLE_LINES brings it back into the
            // ring.
            int32_t line = (con_ring.next_line - CONSOLE_ROWS - console_scroll + i) % CONSOLE_LINES;
            if (line < 0) line += CONSOLE_LINES;
            // Lines come from the server and the files too: one line each, cut to the area.
            char shown[CONSOLE_LINE_CHARS];
            ui_fit_text(con_ring.lines[line], area - 2 * 0.67f, shown, sizeof shown);
            font_draw_shadowed_rgba(0.75f, 0.75f, 0.75f, 1, shown);
        }
        ui_advance(&pen, &scale, 0, -1);
    }
    ui_advance(&pen, &scale, -0.67f, -0.375f);
    ui_text_entry_draw(&console_line, menu_selection == 0, &pen, &scale, area, 1, 0.009481132f);
    ui_end();
    glPopMatrix();
}

// ---- keys ----

static void show_history_entry(int32_t index)
{
    // The shown text goes back into its own entry before the index changes, so an unsent draft or
    // an edited old line survives moving away. index must lie in 0 .. console_history_count - 1;
    // the callers clamp it.
    memcpy(console_history[console_history_index], console_text, sizeof console_text);
    console_history_index = index;
    memcpy(console_text, console_history[index], sizeof console_text);
    console_text[CONSOLE_LINE_MAX] = 0;
    console_line.caret = (int32_t)strlen(console_text);
}

void console_page_key(int32_t key)
{
    if (is_key(key, MENU_KEY_ENTER) || is_key(key, MENU_KEY_KEYPAD_ENTER)) {
        console_send_line();
    } else if (is_key(key, MENU_KEY_UP)) {
        const int32_t i = console_history_index + 1;
        // With nothing sent yet the count is 1, so Up is clamped to entry 0 and just puts the
        // caret at the end.
        show_history_entry(i < console_history_count - 1 ? i : console_history_count - 1);
    } else if (is_key(key, MENU_KEY_DOWN)) {
        const int32_t i = console_history_index - 1;
        show_history_entry(i > 0 ? i : 0);
    } else if (is_key(key, MENU_KEY_PAGE_UP)) {
        console_scroll = console_scroll + 1 < CONSOLE_SCROLL_MAX ? console_scroll + 1 : CONSOLE_SCROLL_MAX;
    } else if (is_key(key, MENU_KEY_PAGE_DOWN)) {
        console_scroll = console_scroll > 0 ? console_scroll - 1 : 0;
    } else {
        ui_text_key(&console_line, key);
    }
}

// ---- commands ----

static void print_f(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void print_f(const char* format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vf_vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    con_print(text);
}

// The text after name when text begins with it; null when it does not.
static const char* after_prefix(const char* text, const char* name)
{
    const size_t n = strlen(name);
    // No separator is required after the name: "fov90" and "fov 90" both match "fov", leaving "90"
    // and " 90" for the caller to parse.
    return strncmp(text, name, n) == 0 ? text + n : nullptr;
}

static bike* viewed_bike_or_null()
{
    return viewed_rider >= 0 && viewed_rider < RIDER_SLOTS ? bike_slots[viewed_rider] : nullptr;
}

// The folder name serves as the title when the track list has no entry for it. The five lines go
// to a temporary file that replaces the real one only once it is complete, so a failed write
// leaves an earlier file as it was.
int32_t console_write_trackinfo()
{
    if (!track_dir) return 0;
    const char* title = track_dir;
    for (int32_t i = 0; i < track_option.count && track_dirs && track_titles; i++)
        if (track_dirs[i] && strcmp(track_dirs[i], track_dir) == 0 && track_titles[i]) {
            title = track_titles[i];
            break;
        }
    const size_t n = strlen(track_dir);
    // The sizeof of the literal counts "@", the ending and the terminating zero, so n more bytes
    // hold the whole name: a folder of 5 letters needs 17.
    char* name = (char*)mem_alloc(n + sizeof "@.trackinfo");
    char* temp = (char*)mem_alloc(n + sizeof "@.trackinfo.tmp");
    snprintf(name, n + sizeof "@.trackinfo", "@%s.trackinfo", track_dir);
    snprintf(temp, n + sizeof "@.trackinfo.tmp", "@%s.trackinfo.tmp", track_dir);
    int32_t written = 0;
    // Only a plain name below the home folder: never a path out of it.
    vf_stream* s = vfs_data_name_ok(name + 1) ? vf_open(temp, "wb") : nullptr;
    if (s) {
        // 20 hash bytes give 40 digits plus the zero. Each call writes two digits and a zero that
        // the next call overwrites.
        char hex[41];
        for (int32_t i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", track_hash[i]);
        bool ok = vf_printf(s, "dir=%s\n", track_dir) >= 0 && vf_printf(s, "longname=%s\n", title) >= 0 &&
            vf_printf(s, "firstlap=%d\n", first_lap_gates) >= 0 && vf_printf(s, "normallap=%d\n", lap_gates) >= 0 &&
            vf_printf(s, "hash=%s\n", hex) >= 0;
        // Buffered output can fail as late as the flush, for example on a full disk, so the stream
        // is checked before the file may replace the old one.
        ok = ok && vf_flush(s) == 0 && !ferror(s->file);
        vf_close(s);
        if (ok && vfs_replace_file(temp, name))
            written = 1;
        else if (const char* home = vfs_search_dir(0))
            std::remove((std::string(home) + (temp + 1)).c_str()); // no half-written file is left
    }
    free(name);
    free(temp);
    return written;
}

// Exact names and prefixes are tried in order and the first match wins. An unknown command prints
// nothing and returns 0, which leaves the line in the entry for correction.
int32_t console_command(const char* text)
{
    if (strcmp(text, "savetrackinfo") == 0) {
        if (track_dir && console_write_trackinfo()) print_f("Track info saved to %s.trackinfo", track_dir);
        return 1;
    }
    if (strcmp(text, "renderstats") == 0) {
        run_options.show_render_stats = 1;
        memset(render_stats_max, 0, sizeof render_stats_max);
        return 1;
    }
    if (strcmp(text, "togglespy") == 0) {
        spy_mode = !spy_mode;
        con_print(spy_mode ? "Spy mode ON" : "Spy mode OFF");
        return 1;
    }
    if (const char* rest = after_prefix(text, "bbopt")) {
        int v = 0;
        // Without a number the setting stays as it is, so a bare "bbopt" just reports the current
        // value.
        if (vf_sscanf(rest, "%d", &v) == 1) billboard_optimize_lookahead = v;
        print_f("Billboard optimization window is now %d", billboard_optimize_lookahead);
        return 1;
    }
    if (const char* rest = after_prefix(text, "pipe")) {
        bike* b = viewed_bike_or_null();
        if (!b) return 0;
        const char* engine_class = bike_model_class(b);
        const bool four_stroke = engine_class && strcmp(engine_class, "250f") == 0;
        // The defaults depend on the engine class and are set before the scan, so arguments left
        // out keep them: "pipe 2.5" changes the length alone.
        float length = four_stroke ? 5.0f : 1.75f, a = four_stroke ? 0.9182072f : 0.3f,
              bb = four_stroke ? -0.85f : -0.75f;
        int from = 0, to = 15;
        vf_sscanf(rest, "%f %f %f %d %d", &length, &a, &bb, &from, &to);
        // The index is in range here because viewed_bike_or_null found a bike in that slot.
        engine_pipe_set(&engine_voices[viewed_rider].params, length, a, bb, from, to);
        con_print("Pipe updated");
        return 1;
    }
    if (const char* rest = after_prefix(text, "namedemo")) {
        while (*rest == ' ' || *rest == '\t') rest++;
        if (time_trial || !demo.demo_out) {
            con_print("Not currently recording a demo");
            return 1;
        }
        const size_t n = strlen(rest);
        // Seven characters are kept free for ".skdemo", even when the name already ends with it,
        // so the finished name fits the buffer with its zero.
        if (n > DEMO_NAME_MAX - 7) {
            con_print("Name too long");
            return 1;
        }
        char name[DEMO_NAME_MAX + 1];
        // The length test comes first, since for a shorter name rest + n - 7 would point before
        // the string.
        const bool has_ending = n >= 7 && strcmp(rest + n - 7, ".skdemo") == 0;
        snprintf(name, sizeof name, "%s%s", rest, has_ending ? "" : ".skdemo");
        // The name becomes a file under "demos/": a folder in it would lead elsewhere.
        con_print(demo_set_name(name) ? "Demo name updated" : "Bad demo name");
        return 1;
    }
    if (const char* rest = after_prefix(text, "camangle")) {
        if (!viewed_bike_or_null()) return 0;
        float yaw = 0, pitch = 0;
        // Both angles are needed and are read into locals, so a bad line leaves the camera alone.
        // Degrees become radians: 90 gives about 1.571.
        if (vf_sscanf(rest, "%f %f", &yaw, &pitch) == 2) {
            free_yaw = yaw * (float)M_PI / 180;
            free_pitch = pitch * (float)M_PI / 180;
            free_yaw_rate = free_pitch_rate = 0;
            con_print("Camera aimed");
        } else {
            con_print("Usage: camangle <yaw> <pitch>");
        }
        return 1;
    }
    if (const char* rest = after_prefix(text, "fov")) {
        con_print(ui_slider_set_from_string(&fov_option, rest) ? "fov set" : "Usage: fov <degrees>");
        return 1;
    }
    if (after_prefix(text, "fpshist")) {
        char line[256];
        size_t at = 0;
        for (int32_t k = 0; k < 8; k++) {
            // The labels run 128, 64 .. 1. An entry takes at most 16 characters, so the eight need
            // no more than 128 of the 256 bytes and at stays inside the buffer.
            at += (size_t)snprintf(line + at, sizeof line - at, "%d=%d ", 128 >> k, main_loop.fps_histogram[k]);
            // Reading a bucket also clears it, so the next "fpshist" covers only the frames since
            // this one.
            main_loop.fps_histogram[k] = 0;
        }
        con_print(line);
        return 1;
    }
    if (strcmp(text, "forcereload") == 0) {
        // Only a flag is set here; the loaded track stays in use for now.
        race_restart.force_reload = 1;
        con_print("Track will be reloaded on next restart");
        return 1;
    }
    return 0;
}

static void history_push()
{
    memcpy(console_history[0], console_text, sizeof console_text);
    console_history_count = console_history_count < CONSOLE_HISTORY ? console_history_count + 1 : CONSOLE_HISTORY;
    // The copy runs from the oldest entry down, as going upwards would spread entry 0 over the
    // whole list. After the first line the count goes from 1 to 2 and entry 1 holds the text; at
    // 100 entries the oldest one is lost.
    for (int32_t i = console_history_count - 1; i >= 1; i--)
        memcpy(console_history[i], console_history[i - 1], sizeof console_history[i]);
    console_history[0][0] = 0;
    console_history_index = 0;
    console_text[0] = 0;
    console_line.caret = 0;
}

void console_send_line()
{
    console_text[CONSOLE_LINE_MAX] = 0;
    if (console_text[0] != '/' && console_text[0] != '\\') {
        // A chat line accepted at 10.0 s blocks the next one up to and including 12.0 s. Commands
        // do not pass this test.
        if (!(clock_seconds > last_chat_time + 2)) {
            con_print("No one likes a spammer"); // the line stays for another try
            return;
        }
        // The time is taken before the connection is checked, so a line typed while offline counts
        // towards the limit and goes into the history too.
        last_chat_time = clock_seconds;
        if (net_client.socket < 0) {
            con_print("Not connected to server");
        } else {
            const int32_t n = (int32_t)strlen(console_text);
            console_queue_chat(console_text, n < CHAT_MAX ? n : CHAT_MAX);
        }
        history_push();
        return;
    }
    if (console_command(console_text + 1)) history_push();
}
