// Track editor state, set-up and tear-down, the commit into the undo ring, gradients and "edinfo".
#include "editor/ed.h"

#include <unistd.h>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/globals.h"
#include "common/settings.h"
#include "editor/ed_panel.h"
#include "game/ui.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"

// Holds the single editor_state and carries an edit from the live terrain into history: brushes
// change the heights and set pending, then ed_commit copies them into committed_heights and the
// undo ring. Gradients are pairs of parallel arrays, saved as text commands and rebuilt by
// replaying those commands through ed_gradient_new and ed_profile_append. ed_init has to come
// first, since the coordinate mapping and the commit read the terrain it sets; ed_shutdown clears
// that pointer again.
editor_state ed_state;

static size_t vertex_count(const terrain* t) { return (size_t)t->side * (size_t)t->side; }

// The window height alone sets the scale for both axes, so a wide window shows more map instead of
// stretching it. Each Zoom step halves the span: with a field of 1024, a height of 512 and Zoom 1,
// k is 512, so one pixel is one map unit.
ed_point ed_screen_to_map(float sx, float sy)
{
    const int32_t w = viewport.width, h = viewport.height;
    const double k = (double)ed_state.terrain->field_size / std::pow(2.0, ed_zoom_slider.value);
    const double height = h > 0 ? h : 1; // a window of no height still maps somewhere
    return {(float)((sx - w / 2) / height * k + ed_state.view_centre.x),
            (float)((sy - h / 2) / height * k + ed_state.view_centre.z)};
}

// Returns early when nothing is pending, so a stroke that changed nothing uses up no undo slot.
void ed_commit()
{
    editor_state& e = ed_state;
    if (!e.pending) return;
    e.pending = 0;
    const size_t n = vertex_count(e.terrain);
    memcpy(e.committed_heights, e.terrain->heights, n * sizeof(float));
    undo_snapshot& slot = e.undo[e.undo_write];
    memcpy(slot.heights, e.terrain->heights, n * sizeof(float));
    memcpy(slot.colours, e.terrain->vertex_colours, n * 3);
    // Once the ring is full, undo_write stands on the oldest snapshot, which the next commit
    // overwrites: after eight commits from slot 0 it is back at 0 and undo_held stays at 8.
    e.undo_write = (e.undo_write + 1) % ED_UNDO_SLOTS;
    e.undo_held = e.undo_held + 1 < ED_UNDO_SLOTS ? e.undo_held + 1 : ED_UNDO_SLOTS;
}

// Checked against the current count, so both -1 and the index left by a failed append give null.
// The pointer goes into the array's own storage: fetch it again after appending a gradient.
gradient* ed_selected_gradient()
{
    const int32_t i = ed_state.selected_gradient;
    if (i < 0 || i >= ed_state.gradients.count) return nullptr;
    return (gradient*)ed_state.gradients.data + i;
}

static float axis_length(const gradient* g)
{
    return std::sqrt((g->x0 - g->x1) * (g->x0 - g->x1) + (g->z0 - g->z1) * (g->z0 - g->z1));
}

// Does not check that t ascends; the callers see to that. ed_gradient_flatten passes 0 and then
// the axis length, and read_line refuses a point that does not advance.
int ed_profile_append(gradient* g, float t, float h, uint8_t type)
{
    const profile_point p = {t, h};
    if (!vexa_array_push(&g->points, &p)) return 0;
    if (!vexa_array_push(&g->types, &type)) {
        g->points.count--; // both arrays stay in step
        return 0;
    }
    return 1;
}

void ed_gradient_flatten()
{
    gradient* g = ed_selected_gradient();
    if (!g) return;
    // Only the counts are reset; the storage stays with the gradient and is filled again.
    g->points.count = 0;
    g->types.count = 0;
    ed_profile_append(g, 0, 0, ED_SEGMENT_LINE);
    ed_profile_append(g, axis_length(g), 0, ED_SEGMENT_LINE);
    ed_state.selected_point = -1;
}

void ed_gradient_new()
{
    // Uses the same integer halves as ed_screen_to_map, so the pixel offset cancels out and the
    // result is view_centre at any Zoom.
    const ed_point p = ed_screen_to_map((float)(viewport.width / 2), (float)(viewport.height / 2));
    gradient g = {};
    g.x0 = p.x;
    g.z0 = p.z;
    g.x1 = p.x + 50;
    g.z1 = p.z;
    mem_array_create(&g.points, sizeof(profile_point));
    mem_array_create(&g.types, 1);
    // Taken before the append, when the count is still the index the new gradient will get.
    ed_state.selected_gradient = ed_state.gradients.count;
    // On success the array element owns the storage of both inner arrays, and ed_shutdown frees
    // it; only a failed append frees it here.
    if (!vexa_array_push(&ed_state.gradients, &g)) {
        free(g.points.data);
        free(g.types.data);
        return; // selected_gradient now indexes nothing
    }
    ed_gradient_flatten();
}

// Leaves null data and a zero count, so a second release does nothing.
static void array_release(grow_array* a)
{
    free(a->data);
    a->data = nullptr;
    a->capacity = a->count = 0;
}

// ---- "edinfo" ----

int ed_track_file(char* out, int32_t size, const char* name)
{
    if (!track_dir || !track_dirs) return 0;
    bool installed = false;
    for (int32_t i = 0; i < track_option.count; i++)
        if (track_dirs[i] && !strcmp(track_dirs[i], track_dir)) installed = true;
    if (!installed) return 0;
    const int n = snprintf(out, (size_t)size, "@%s/%s", track_dir, name);
    // A result of size or more means the text was cut short, which counts as failure. The name
    // check gets the text after the "@".
    return n > 0 && n < size && vfs_data_name_ok(out + 1);
}

static int write_gradients(vf_stream* s)
{
    const gradient* list = (const gradient*)ed_state.gradients.data;
    for (int32_t i = 0; i < ed_state.gradients.count; i++) {
        const gradient& g = list[i];
        vf_printf(s, "add_gradient %f %f %f %f\n", g.x0, g.z0, g.x1, g.z1);
        const profile_point* p = (const profile_point*)g.points.data;
        const uint8_t* type = (const uint8_t*)g.types.data;
        for (int32_t j = 0; j < g.points.count && j < g.types.count; j++)
            vf_printf(s, "add_point %d %f %f\n", type[j] == ED_SEGMENT_CURVE ? 1 : 0, p[j].t, p[j].h);
    }
    // The single prints are not checked; a failed write shows up here, through the flush or the
    // file's error flag.
    return vf_flush(s) == 0 && !ferror(s->file);
}

static void remove_data_file(const char* name)
{
    const char* home = vfs_search_dir(0);
    if (!home || name[0] != '@') return;
    std::remove((std::string(home) + (name + 1)).c_str());
}

int ed_edinfo_write(const char* file_name)
{
    // A given file_name is written directly. For the track's own file the text goes to
    // "@track/edinfo.1234.new" (1234 being the process id) and replaces the old one only when
    // complete, so a failed write leaves the previous gradients on disk.
    char target[1024], temp[1024];
    if (file_name)
        snprintf(temp, sizeof temp, "%s", file_name);
    else if (!ed_track_file(target, sizeof target, "edinfo") ||
             snprintf(temp, sizeof temp, "%s.%ld.new", target, (long)getpid()) >= (int)sizeof temp) {
        con_print("Can't open 'edinfo'\n");
        return 0;
    }
    vf_stream* s = vf_open(temp, "wb");
    if (!s) {
        con_print("Can't open 'edinfo'\n");
        return 0;
    }
    // The result has to be taken before vf_close, as the check reads the stream's file.
    const int written = write_gradients(s);
    vf_close(s);
    if (!written) {
        con_print("Can't write 'edinfo'\n");
        remove_data_file(temp);
        return 0;
    }
    if (file_name) return 1;
    if (!vfs_replace_file(temp, target)) {
        con_print("Can't replace 'edinfo'\n");
        remove_data_file(temp);
        return 0;
    }
    return 1;
}

// The rest of the line after a keyword and the white space that follows it; null unless the line
// holds that keyword as a whole word.
static const char* after_keyword(const char* line, const char* word)
{
    const size_t n = strlen(word);
    if (strncmp(line, word, n) != 0) return nullptr;
    const char* rest = line + n;
    // Rejects longer words that merely begin with the keyword: "add_points" is not "add_point".
    if (*rest && !isspace((unsigned char)*rest)) return nullptr;
    while (*rest && isspace((unsigned char)*rest)) rest++;
    return rest;
}

// A number past the float range reads as the largest float: as unusable as an infinity.
static bool in_float_range(float x) { return std::fabs(x) < FLT_MAX; }

// Replays one command. add_gradient selects what it creates, so the add_point lines after it land
// in that gradient; any other line is ignored.
static void read_line(const char* line)
{
    while (*line && isspace((unsigned char)*line)) line++;
    if (const char* rest = after_keyword(line, "add_gradient")) {
        float v[4];
        if (vf_sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) return;
        for (float x : v)
            if (!in_float_range(x)) return;
        ed_gradient_new();
        gradient* g = ed_selected_gradient();
        if (!g) return;
        // ed_gradient_new has already given it a flat two-point profile, which must go before the
        // file's own points are appended.
        g->points.count = g->types.count = 0;
        g->x0 = v[0];
        g->z0 = v[1];
        g->x1 = v[2];
        g->z1 = v[3];
    } else if (const char* rest = after_keyword(line, "add_point")) {
        int type = 0;
        float t = 0, h = 0;
        if (vf_sscanf(rest, "%d %f %f", &type, &t, &h) != 3) return;
        gradient* g = ed_selected_gradient();
        if (!g || !in_float_range(t) || !in_float_range(h)) return;
        // The profile is searched in ascending distance: a point that goes back is refused.
        if (g->points.count > 0 && !(t > ((const profile_point*)g->points.data)[g->points.count - 1].t)) return;
        ed_profile_append(g, t, h, type == 1 ? ED_SEGMENT_CURVE : ED_SEGMENT_LINE);
    }
}

void ed_edinfo_read(const char* file_name)
{
    vf_stream* s = vf_open(file_name, "rb");
    if (!s) return;
    char line[1000];
    while (vf_gets(s, line, sizeof line)) read_line(line);
    vf_close(s);
}

// ---- set-up and tear-down ----

void ed_init(vexa_window* window, terrain* t)
{
    // Overwrites the pointers of an earlier set-up without freeing them, so ed_shutdown must run
    // between two calls.
    editor_state& e = ed_state;
    e.window = window;
    e.terrain = t;
    e.view_centre = {0.5f * t->field_size, 0.5f * t->field_size};
    e.drag = e.panning = e.brush_counter = 0;
    e.tool = 0;
    e.selected_gate = -1;
    e.gradients = {};
    mem_array_create(&e.gradients, sizeof(gradient));
    e.selected_point = -1;
    e.selected_gradient = -1;
    e.picked_billboard = 0;
    e.last_billboard = -1;
    e.selected_statue = 0;
    e.selected_decal = 0;
    const size_t n = vertex_count(t);
    for (undo_snapshot& slot : e.undo) {
        slot.colours = (uint8_t*)mem_alloc(n * 3);
        slot.heights = (float*)mem_alloc(n * sizeof(float));
    }
    e.undo_write = 0;
    e.undo_held = 0;
    e.committed_heights = (float*)mem_alloc(n * sizeof(float));
    // Forces the first commit: it fills committed_heights, which the brushes read, and stores the
    // loaded state as the oldest snapshot.
    e.pending = 1;
    e.status = "OK";
    ed_commit();

    // Counts the leading tiles whose two type bytes both equal their own index. Words 0x000000,
    // 0x010100, 0x000100 give 2, as the third has types 0 and 1, so the slider runs from 0 to 1.
    int32_t pure = 0;
    while (pure < t->tile_count && pure < TILE_TYPES_MAX && ((t->tile_words[pure] >> 16) & 0xff) == pure &&
           ((t->tile_words[pure] >> 8) & 0xff) == pure)
        pure++;
    ed_tile_slider.max = pure > 0 ? pure - 1 : 0;
    if (ed_tile_slider.value > ed_tile_slider.max) ed_tile_slider.value = ed_tile_slider.max;
    // Written as a negated test so that a value that is not a number also becomes 0.
    if (!(ed_tile_slider.value >= 0)) ed_tile_slider.value = 0;

    char name[1024];
    if (track_dir && snprintf(name, sizeof name, "@%s/edinfo", track_dir) < (int)sizeof name) ed_edinfo_read(name);
    e.status = "OK";
}

void ed_shutdown()
{
    editor_state& e = ed_state;
    // Nothing may reach the freed copies: no stroke, nothing pending, no terrain until the next set-up.
    e.terrain = nullptr;
    e.drag = e.panning = e.pending = 0;
    free(e.committed_heights);
    e.committed_heights = nullptr;
    for (undo_snapshot& slot : e.undo) {
        free(slot.colours);
        free(slot.heights);
        slot = {};
    }
    // The inner arrays go first, since their pointers live in the storage released last.
    gradient* list = (gradient*)e.gradients.data;
    for (int32_t i = 0; i < e.gradients.count; i++) {
        array_release(&list[i].points);
        array_release(&list[i].types);
    }
    array_release(&e.gradients);
}

void ed_stroke_end()
{
    editor_state& e = ed_state;
    if (!e.terrain) return;
    if (e.drag == 1) {
        // Strokes of later tools do not commit here: heights painted with a gradient stay pending
        // until a later ed_commit.
        if (e.tool <= ED_TOOL_SNAP) {
            e.status = "OK";
            ed_commit();
        } else if (e.tool == ED_TOOL_GRADIENT_PLACEMENT && e.drag_mode != 0) {
            // A flat profile follows the new axis length.
            if (const gradient* g = ed_selected_gradient(); g && g->points.count <= 2) {
                bool flat = true;
                for (int32_t i = 0; i < g->points.count; i++)
                    if (((const profile_point*)g->points.data)[i].h != 0) flat = false;
                // Dragging a 50 unit axis out to 80 turns (0, 0) - (50, 0) into (0, 0) - (80, 0).
                // A profile with any height in it, or with more than two points, keeps its
                // distances.
                if (flat) ed_gradient_flatten();
            }
        }
    }
    e.drag = 0;
}

void ed_release()
{
    ed_stroke_end();
    ed_state.panning = 0;
}
