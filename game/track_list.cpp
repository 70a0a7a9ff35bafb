// The track list of the start-up: folders holding "terrain.hf" (or its .gz), titled from "desc".
#include "game/track_list.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vfs.h"

char** track_titles = nullptr;

static bool ends_with(const char* text, const char* tail)
{
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && memcmp(text + n - m, tail, m) == 0;
}

static char* copy_text(const std::string& text)
{
    char* p = (char*)mem_alloc(text.size() + 1);
    memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// Byte order after lower-casing each byte; a prefix sorts first.
static bool title_before(const char* a, const char* b)
{
    for (;; a++, b++) {
        int ca = tolower((unsigned char)*a), cb = tolower((unsigned char)*b);
        if (ca != cb)
            return ca < cb;
        if (!ca)
            return false;
    }
}

static std::string read_title(const std::string& folder)
{
    vf_stream* s = vf_open(("@" + folder + "/desc").c_str(), "rb");
    if (!s)
        return folder;
    std::string title;
    for (int c = vf_getc(s); c > 0 && c != '\r' && c != '\n'; c = vf_getc(s))
        title += (char)c;
    vf_close(s);
    return title;
}

int32_t main_build_track_list()
{
    if (track_dirs)
        return track_option.count;
    std::vector<char*> dirs, titles;
    for (const char* const* name = vfs_list(); name && *name; name++) {
        const char* n = *name;
        if (!ends_with(n, "/terrain.hf") && !ends_with(n, "/terrain.hf.gz"))
            continue;
        std::string folder(n, strrchr(n, '/') - n);
        dirs.push_back(copy_text(folder));
        titles.push_back(copy_text(read_title(folder)));
    }
    // The exchange sort of the menus: stable enough for equal titles to keep the file layer's order.
    for (size_t i = 0; i + 1 < dirs.size(); i++)
        for (size_t j = i + 1; j < dirs.size(); j++)
            if (title_before(titles[j], titles[i])) {
                std::swap(titles[i], titles[j]);
                std::swap(dirs[i], dirs[j]);
            }
    size_t count = dirs.size();
    track_dirs = (char**)mem_alloc((count + 1) * sizeof(char*));
    track_titles = (char**)mem_alloc((count + 1) * sizeof(char*));
    for (size_t i = 0; i < count; i++) {
        track_dirs[i] = dirs[i];
        track_titles[i] = titles[i];
        if (debug_level)
            vexa_log("%s -> %s\n", dirs[i], titles[i]);
    }
    track_dirs[count] = track_titles[count] = nullptr;
    track_option.texts = track_titles;
    track_option.count = (int32_t)count;
    return (int32_t)count;
}
