// The lists of the start-up: tracks, demos, skins and video modes, all but the last from the file
// layer's sorted names, so that loose files and archive members count alike.
#include "game/track_list.h"
#include "game/menu.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vfs.h"

// Null until main_build_track_list has run. track_option.texts points at this same array, so the
// two must be replaced or cleared together.
char** track_titles = nullptr;
demo_list_set demo_list = {nullptr, nullptr, 0};
pixel_size* video_mode_sizes = nullptr;

// The length test comes first: a text shorter than the tail would otherwise make memcmp start
// before its first byte.
static bool ends_with(const char* text, const char* tail)
{
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && memcmp(text + n - m, tail, m) == 0;
}

// Copies the terminator too. The caller owns the block and releases it with free, as
// main_lists_reset_for_tests does.
static char* copy_text(const std::string& text)
{
    char* p = (char*)mem_alloc(text.size() + 1);
    memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

static const char* base_name(const char* name)
{
    const char* slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// ---- tracks ----

// Byte order after lower-casing each byte; a prefix sorts first.
static bool title_before(const char* a, const char* b)
{
    for (;; a++, b++) {
        // The casts matter for bytes above 127: where char is signed they would reach tolower as
        // negative values, which it does not accept.
        int ca = tolower((unsigned char)*a), cb = tolower((unsigned char)*b);
        if (ca != cb) return ca < cb;
        // Both texts ended together, so they are equal and neither goes before the other.
        if (!ca) return false;
    }
}

// The title ends at the first CR, LF, zero byte or end of the file. The folder name stands in when
// "desc" cannot be opened, but not when its first line is empty, which gives an empty title.
static std::string read_title(const std::string& folder)
{
    vf_stream* s = vf_open(("@" + folder + "/desc").c_str(), "rb");
    if (!s) return folder;
    std::string title;
    for (int c = vf_getc(s); c > 0 && c != '\r' && c != '\n'; c = vf_getc(s)) title += (char)c;
    vf_close(s);
    return title;
}

int32_t main_build_track_list()
{
    // track_dirs doubles as the "already built" mark. Even without tracks it gets an array holding
    // the closing null, so an empty result is not searched for again.
    if (track_dirs) return track_option.count;
    std::vector<char*> dirs, titles;
    for (const char* const* name = vfs_list(); name && *name; name++) {
        const char* n = *name;
        if (!ends_with(n, "/terrain.hf") && !ends_with(n, "/terrain.hf.gz")) continue;
        // Both accepted tails contain a '/', so strrchr finds one here. "quarry/terrain.hf.gz"
        // gives the folder "quarry".
        std::string folder(n, strrchr(n, '/') - n);
        dirs.push_back(copy_text(folder));
        titles.push_back(copy_text(read_title(folder)));
    }
    // The exchange sort of the menus: stable enough for equal titles to keep the file layer's order.
    for (size_t i = 0; i + 1 < dirs.size(); i++)
        for (size_t j = i + 1; j < dirs.size(); j++)
            if (title_before(titles[j], titles[i])) {
                // Titles and folders are swapped as a pair, since index i must mean the same track
                // in both arrays.
                std::swap(titles[i], titles[j]);
                std::swap(dirs[i], dirs[j]);
            }
    size_t count = dirs.size();
    // The arrays take over the copied strings from the vectors, whose own storage goes away on
    // return. The extra element holds the closing null.
    track_dirs = (char**)mem_alloc((count + 1) * sizeof(char*));
    track_titles = (char**)mem_alloc((count + 1) * sizeof(char*));
    for (size_t i = 0; i < count; i++) {
        track_dirs[i] = dirs[i];
        track_titles[i] = titles[i];
        if (debug_level) vexa_log("%s -> %s\n", dirs[i], titles[i]);
    }
    track_dirs[count] = track_titles[count] = nullptr;
    track_option.texts = track_titles;
    track_option.count = (int32_t)count;
    return (int32_t)count;
}

// Compares folder names exactly, letter case included. Before the list is built the track_dirs
// test ends the loop at once and the result is 0.
int track_list_select(const char* folder)
{
    if (!folder) folder = "quarry";
    // By folder, not by title: the default track's title is spelled as its "desc" has it.
    for (int32_t i = 0; track_dirs && i < track_option.count; i++)
        if (strcmp(track_dirs[i], folder) == 0) {
            track_option.index = i;
            return 1;
        }
    return 0;
}

// ---- demos ----

int32_t main_build_demo_list()
{
    if (demo_list.paths) return demo_list.count;
    std::vector<const char*> paths;
    std::vector<const char*> labels;
    for (const char* const* name = vfs_list(); name && *name; name++) {
        const char* n = *name;
        if (strncmp(n, "demos/", 6) != 0 || !ends_with(n, ".skdemo")) continue;
        const char* base = base_name(n);
        // The tail test guarantees a '.' in the base name. Cutting at the last one turns
        // "demos/run.1.skdemo" into the label "run.1".
        const char* dot = strrchr(base, '.');
        // The path stays a pointer into the file layer's list while the label is a copy of its
        // own, which is why the reset frees the labels but not the path strings.
        paths.push_back(n);
        labels.push_back(copy_text(std::string(base, dot - base)));
        if (debug_level) vexa_log("%s -> %s\n", n, labels.back());
    }
    size_t count = paths.size();
    demo_list.paths = (const char**)mem_alloc((count + 1) * sizeof(char*));
    demo_list.labels = (const char**)mem_alloc((count + 1) * sizeof(char*));
    for (size_t i = 0; i < count; i++) {
        demo_list.paths[i] = paths[i];
        demo_list.labels[i] = labels[i];
    }
    demo_list.paths[count] = demo_list.labels[count] = nullptr;
    demo_list.count = (int32_t)count;
    // The Playback Race page shows the first list page of the new list.
    demo_list_page = 0;
    menu_playback_fill();
    return demo_list.count;
}

// ---- skins ----

void skin_list_build(grow_array* files, grow_array* labels, const char* prefix)
{
    // An array from an earlier build is emptied but keeps its storage. The strings it held came
    // from str_intern and are not freed here.
    for (grow_array* a : {files, labels})
        if (a->data)
            a->count = 0;
        else
            mem_array_create(a, sizeof(const char*));
    const char* none = nullptr;
    const char* fallback = str_intern("default");
    // If the label cannot be added, the file entry is taken back, so that both arrays keep equal
    // counts.
    if (vexa_array_push(files, &none) && !vexa_array_push(labels, &fallback)) files->count--;
    size_t prefix_length = strlen(prefix);
    for (const char* const* name = vfs_list(); name && *name; name++) {
        const char* n = *name;
        const char* base = base_name(n);
        // The 4 is the length of ".png". The length test keeps prefix and extension from
        // overlapping, without which the label length computed below could wrap around.
        if (!ends_with(n, ".png") || ends_with(n, "_norm.png") || ends_with(n, "_spec.png") ||
            strlen(base) < prefix_length + 4 || strncmp(base, prefix, prefix_length) != 0)
            continue;
        // '|' separates the skins in the demo header and the client info, a line end ends the record.
        if (strpbrk(n, "|\r\n")) continue;
        size_t length = strlen(n);
        // Two bytes more than the name: one for the '@' in front and one for the terminator.
        char* at_name = (char*)mem_alloc(length + 2);
        at_name[0] = '@';
        memcpy(at_name + 1, n, length + 1);
        const char* file = str_intern(at_name);
        free(at_name);
        // With the prefix "rider_", the base name "rider_blue.png" has 14 characters, and 14 - 6 -
        // 4 leaves the label "blue".
        std::string label(base + prefix_length, strlen(base) - prefix_length - 4);
        const char* shown = str_intern(label.c_str());
        // The two arrays stay in step: an entry that one of them cannot take is dropped from both.
        if (!file || !shown || !vexa_array_push(files, &file)) continue;
        if (!vexa_array_push(labels, &shown)) files->count--;
    }
}

void skin_choice_rebuild(int32_t kind, const char* prefix)
{
    choice_option* choice = skin_choice(kind);
    if (!choice) return;
    // A given prefix counts for SKIN_BIKE alone. Other kinds use their entry in skin_prefixes, and
    // where that is null the prefix of the bike now selected.
    if (kind != SKIN_BIKE || !prefix)
        prefix = skin_prefixes[kind] ? skin_prefixes[kind] : bike_skin_prefixes[bike_option.index];
    skin_list_build(&skin_lists[kind], &skin_labels[kind], prefix);
    // Set again after each rebuild, because pushing entries may have created or moved the array's
    // storage. The index returns to 0, as an old one could name a different skin or lie past the
    // end.
    choice->texts = (const char* const*)skin_labels[kind].data;
    choice->count = skin_labels[kind].count;
    choice->index = 0;
}

void skin_lists_build_all()
{
    skin_choice_rebuild(SKIN_RIDER, nullptr);
    skin_choice_rebuild(SKIN_HEAD, nullptr);
    skin_choice_rebuild(SKIN_BIKE, bike_skin_prefixes[bike_option.index]);
    skin_choice_rebuild(SKIN_WHEELS, nullptr);
}

// ---- video modes ----

enum : int32_t { MODE_TEXT_BYTES = 22 }; // two ten-digit numbers, the 'x' and the zero

// Counts first, then fills. With 1920x1080 at 32 bits listed twice, then 1280x720 at 16 and at 32
// bits, the depth is 32, listed is 3 and room is made for 5 entries. The repeat is dropped, so
// count ends at 4.
void main_build_video_modes_from(const display_mode* modes)
{
    int32_t depth = modes && modes[0].width ? modes[0].bits_per_pixel : 0;
    int32_t listed = 0;
    for (int32_t i = 0; modes && modes[i].width; i++) listed += modes[i].bits_per_pixel == depth;
    int32_t n = 2 + listed;
    // One block: the sizes, the text pointers, the texts.
    static void* block = nullptr;
    // This ends the life of the sizes and texts of the previous call. video_mode_sizes and
    // video_mode_option.texts point into the old block until they are set again below.
    free(block);
    block = mem_alloc((size_t)n * (sizeof(pixel_size) + sizeof(char*) + MODE_TEXT_BYTES));
    pixel_size* sizes = (pixel_size*)block;
    // The texts come last in the block because plain bytes need no alignment, while the pointers
    // do.
    const char** texts = (const char**)(sizes + n);
    char* slots = (char*)(texts + n);
    sizes[0] = sizes[1] = pixel_size{0, 0};
    texts[0] = "Default Fullscreen";
    texts[1] = "Windowed";
    int32_t count = 2;
    for (int32_t i = 0; modes && modes[i].width; i++) {
        const display_mode& m = modes[i];
        if (m.bits_per_pixel != depth) continue;
        bool seen = false; // a platform listing a size twice (refresh rates) still shows it once
        for (int32_t k = 2; k < count && !seen; k++) seen = sizes[k].width == m.width && sizes[k].height == m.height;
        if (seen) continue;
        // Slots are numbered like the entries, so the first real mode, entry 2, writes at byte 44.
        // Slots 0 and 1 stay unused, as their texts are literals.
        char* text = slots + (size_t)count * MODE_TEXT_BYTES;
        vf_snprintf(text, MODE_TEXT_BYTES, "%dx%d", m.width, m.height);
        sizes[count] = pixel_size{m.width, m.height};
        texts[count++] = text;
    }
    video_mode_sizes = sizes;
    video_mode_option.texts = texts;
    video_mode_option.count = count;
    // A shorter list than before can leave the chosen index past the end; it then falls back to
    // "Default Fullscreen".
    if (video_mode_option.index >= count) video_mode_option.index = 0;
}

void main_build_video_modes() { main_build_video_modes_from(vexa_get_display_modes()); }

// The strings go before the arrays that hold their pointers, and the counts are cleared last
// because the loops still need them.
void main_lists_reset_for_tests()
{
    if (track_dirs)
        for (int32_t i = 0; i < track_option.count; i++) {
            free(track_dirs[i]);
            free(track_titles[i]);
        }
    free(track_dirs);
    free(track_titles);
    track_dirs = track_titles = nullptr;
    track_option.texts = nullptr;
    track_option.count = track_option.index = 0;
    for (int32_t i = 0; i < demo_list.count; i++) free((void*)demo_list.labels[i]);
    free(demo_list.paths);
    free(demo_list.labels);
    demo_list = {nullptr, nullptr, 0};
}
