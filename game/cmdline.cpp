// The option table in the order the options are tried. Values stay pointers into the argument
// vector for the whole run.
#include "game/cmdline.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/globals.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "race/demo.h"
#include "race/net_client.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "world/track.h"

// Tests the argument under the cursor against one option and, on a match, moves the cursor past
// everything it used. A null value pointer marks a plain flag. Without a match the cursor stays
// where it was, except after "--".
int main_match_option(arg_cursor* c, const char* name, char** value)
{
    if (c->remaining < 1 || c->options_ended) return 0;
    const char* arg = c->next[0];
    if (!value) {
        // Flags match as a whole, so "--debug=1" is not "--debug".
        if (strcmp(arg, name) != 0) return 0;
        c->remaining--;
        c->next++;
        return 1;
    }
    // Reached only for options that take a value. It consumes the "--" but reports no match;
    // options_ended then makes the remaining table rows fail at the first check, and the caller
    // finds the cursor on the next argument.
    if (strcmp(arg, "--") == 0) {
        c->options_ended = 1;
        c->remaining--;
        c->next++;
        return 0;
    }
    if (strcmp(arg, name) == 0) {
        // An option at the very end without its value counts as unmatched, and the main loop then
        // reports it as a bad option.
        if (c->remaining < 2) return 0;
        *value = c->next[1];
        c->remaining -= 2;
        c->next += 2;
        return 1;
    }
    // For "--width=800", n is 7 and arg[7] is the '=', so the value starts at "800". Testing for
    // '=' keeps "--track" from matching a longer word such as "--tracks=x". "--track=" gives an
    // empty value.
    size_t n = strlen(name);
    if (strncmp(arg, name, n) == 0 && arg[n] == '=') {
        *value = c->next[0] + n + 1;
        c->remaining--;
        c->next++;
        return 1;
    }
    return 0;
}

// ---- number rules ----

static bool read_int(const char* text, int32_t* n)
{
    // On failure the target is left untouched; --rotate-lineup relies on this when it passes its
    // setting directly.
    int v;
    if (vf_sscanf(text, "%d", &v) != 1) return false;
    *n = v;
    return true;
}

// A number too large for a float (read as the largest float) is as unusable as none.
static bool read_float(const char* text, float* x)
{
    float v;
    // The negated comparison also turns away NaN, which clamp_to would let through because both of
    // its tests fail.
    if (vf_sscanf(text, "%f", &v) != 1 || !(std::fabs(v) < FLT_MAX)) return false;
    *x = v;
    return true;
}

static int32_t to_integer(const char* text)
{
    // Text without a number counts as 0, so "--draw-fps=yes" switches the display off instead of
    // ending the program.
    int32_t n = 0;
    read_int(text, &n);
    return n;
}

template <typename T> static T clamp_to(T x, T lo, T hi) { return x < lo ? lo : x > hi ? hi : x; }

static int bad_arg(const char* option)
{
    // The result is meant to be returned straight from a handler, where it becomes the program's
    // exit status.
    fprintf(stderr, "Bad arg for %s\n", option);
    return 1;
}

enum : int32_t { WINDOW_SIDE_MAX = 16384 };

// ---- the options ----

struct option_row {
    const char* name;
    bool takes_value;
    // A plain function pointer: the lambdas in the table capture nothing, so they can reach only
    // their arguments and globals.
    int (*handle)(const char* name, char* value); // CMDLINE_RUN, or the program's exit status
};

// Builds one table row. The action may return a status of its own; if it runs to the end, parsing
// continues.
#define FLAG(name, ...)                                                                                                \
    {                                                                                                                  \
        name, false, [](const char*, char*) -> int {                                                                   \
            __VA_ARGS__;                                                                                               \
            return CMDLINE_RUN;                                                                                        \
        }                                                                                                              \
    }
// The casts quiet unused-parameter warnings, since many actions need only one of the two.
#define VALUE(name, ...)                                                                                               \
    {                                                                                                                  \
        name, true, [](const char* option, char* value) -> int {                                                       \
            (void)option;                                                                                              \
            (void)value;                                                                                               \
            __VA_ARGS__;                                                                                               \
            return CMDLINE_RUN;                                                                                        \
        }                                                                                                              \
    }
// Strict numbers: a value without its number ends the program with the option's error line.
#define STRICT_INT(name, n, ...) VALUE(name, int32_t n; if (!read_int(value, &n)) return bad_arg(option); __VA_ARGS__)
// The second argument names the variable that the action sees: for "--erode" the macro declares
// float x, which the action then clamps.
#define STRICT_FLOAT(name, x, ...) VALUE(name, float x; if (!read_float(value, &x)) return bad_arg(option); __VA_ARGS__)

// Options take effect in command-line order, not table order. "--texture-detail 2
// --ground-texture-detail 4" leaves 2 and 4, while the reverse order leaves both at 2, because the
// first option sets both. Fake lag is given in thousandths: 250 becomes 0.25, and the limit is 1.
static const option_row option_table[] = {
    FLAG("--fugly", flat_shading = 1),
    FLAG("--nosound", run_options.no_sound = 1),
    FLAG("--novertexarrays", no_vertex_arrays = 1),
    FLAG("--learn", learn_lines = 1),
    FLAG("--nolearn", learn_lines = 0),
    FLAG("--nommx", if (has_mmx) vexa_log("Ignoring MMX\n"); has_mmx = 0),
    FLAG("--debug", debug_level = 1),
    FLAG("--super-debug", debug_level = 2),
    FLAG("--practice", practice_option = 1),
    FLAG("--warp", run_options.warp = 1),
    STRICT_INT("--texture-detail", n, texture_detail = ground_texture_detail = clamp_to(n, 0, 4)),
    STRICT_INT("--ground-texture-detail", n, ground_texture_detail = clamp_to(n, 0, 4)),
    STRICT_INT("--roostfrequency", n, roost_frequency = clamp_to(n, 0, 1000)),
    STRICT_FLOAT("--erode", x, erode = clamp_to(x, 0.0f, 1.0f)),
    STRICT_FLOAT("--detail", x, ground_detail = x),
    STRICT_FLOAT("--max-detail-distance", x, (void)x),
    STRICT_FLOAT("--lod-scale", x, lod_scale = clamp_to(x, 0.000001f, 1000000.0f)),
    STRICT_FLOAT("--lod-bias", x, lod_bias = x),
    STRICT_FLOAT("--lock-fps", x, run_options.lock_fps = x),
    STRICT_FLOAT("--fake-lag", x, net_options.fake_lag = clamp_to(x * 0.001, 0.0, 1.0)),
    STRICT_INT("--fake-loss", n, net_options.fake_loss = clamp_to(n, 0, 100)),
    VALUE("--record-audio", run_options.record_audio_path = value),
    FLAG("--record-video", run_options.record_video = 1),
    VALUE("--rotate-lineup", read_int(value, &run_options.rotate_lineup)),
    FLAG("--editor", editor_enabled = 1),
    FLAG("--hidden-pause", run_options.show_paused = 0),
    FLAG("--hidden-hud", run_options.show_hud = 0),
    VALUE("--bikes", fputs("--bikes doesn't do anything anymore\n", stderr)),
    // Lenient: no number, or no size a window can have, keeps the configured size.
    VALUE("--width", int32_t n; if (read_int(value, &n) && n >= 1 && n <= WINDOW_SIDE_MAX) window_size.width = n),
    VALUE("--height", int32_t n; if (read_int(value, &n) && n >= 1 && n <= WINDOW_SIDE_MAX) window_size.height = n),
    VALUE("--depth", run_options.colour_bits = to_integer(value)),
    VALUE("--draw-fps", show_fps = to_integer(value)),
    VALUE("--draw-time", show_time = to_integer(value)),
    VALUE("--draw-ping", show_ping = to_integer(value)),
    VALUE("--draw-render-stats", run_options.show_render_stats = to_integer(value)),
    FLAG("--accurate-skip", demo.accurate_skip = 1),
    VALUE("--track", track_dir = value),
    VALUE("--connect", net_client.server_address = strncmp(value, "skarvel:", 8) == 0 ? value + 8 : value),
    VALUE("--password", net_options.server_password = value),   // never logged: only its proof leaves the game
    VALUE("--chase-center", float p[3];
          if (vf_sscanf(value, "%f,%f,%f", &p[0], &p[1], &p[2]) != 3) return bad_arg(option);
          for (int i = 0; i < 3; i++) run_options.chase_point[i] = p[i]),
    {"--open-home", false, [](const char*, char*) -> int { vfs_open_home_folder(); return 0; }},
    FLAG("--glfinish", run_options.gl_finish = 1),
    FLAG("--print-orientation", print_orientation = 1),
};

int main_parse_command_line(int argc, char** argv)
{
    // Skips the program's own name.
    arg_cursor cursor = {argc - 1, argv + 1, 0};
    while (cursor.remaining > 0) {
        bool matched = false;
        for (const option_row& row : option_table) {
            char* value = nullptr;
            // Passing a null pointer for a flag is what tells main_match_option not to look for a
            // value.
            if (!main_match_option(&cursor, row.name, row.takes_value ? &value : nullptr)) continue;
            int status = row.handle(row.name, value);
            // Any other status ends parsing at once: "--open-home" returns 0 and a bad number
            // returns 1, and later arguments are not looked at.
            if (status != CMDLINE_RUN) return status;
            matched = true;
            break;
        }
        if (matched) continue;
        if (cursor.remaining < 1) break; // a final bare "--"
        // Taken from the cursor only now, because a "--" consumed in the table loop has already
        // moved it to the following argument.
        char* arg = *cursor.next++;
        cursor.remaining--;
        // After "--" a leading '-' is part of a file name: "-- -x" sets the demo path to "-x".
        if (arg[0] == '-' && !cursor.options_ended) {
            fprintf(stderr, "bad option '%s'\n", arg);
            return 1;
        }
        // One file at most; a second one ends the program with status 1.
        if (demo.demo_path) {
            fputs("Too many files!\n", stderr);
            return 1;
        }
        demo.demo_path = arg;
    }
    return CMDLINE_RUN;
}
