#include "game/screenshot.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/img.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vfs.h"

int32_t screenshot_counter = 0;
int32_t screenshot_requested = 0;

int32_t screenshot_highest_number(const char* const* names)
{
    int32_t best = 0;
    for (; names && *names; names++) {
        const char* n = *names;
        if (strncmp(n, "screenshot", 10) != 0 || n[10] < '0' || n[10] > '9') continue;
        int64_t v = 0;
        for (const char* d = n + 10; *d >= '0' && *d <= '9'; d++)
            v = v * 10 + (*d - '0') < 1000000000 ? v * 10 + (*d - '0') : 1000000000; // no overflow
        if (v > best) best = (int32_t)v;
    }
    return best;
}

// This screenshot's number by the run's counter, the counter moved past it.
static int32_t take_number()
{
    if (screenshot_counter == 0) screenshot_counter = screenshot_highest_number(vfs_list()) + 1;
    if (screenshot_counter >= 1000000000)
        screenshot_counter = 1; // the names have run out; the no-replace rename still guards every file
    return screenshot_counter++;
}

// A file in the home folder: its real path, so that the write cannot fall through to another folder.
static std::string home_path(const char* name)
{
    const char* home = vfs_search_dir(0);
    return home ? std::string(home) + name : std::string();
}

int32_t screenshot_write(const uint8_t* pixels, int32_t width, int32_t height)
{
    int32_t number = take_number();
    char temp_name[64];
    snprintf(temp_name, sizeof temp_name, "screenshot-%ld.tmp", (long)getpid());
    const std::string temp = home_path(temp_name);
    if (temp.empty()) return 0;
    vfs_make_parents(temp.c_str());
    if (!img_write_png_rgb(temp.c_str(), pixels, width, height)) {
        unlink(temp.c_str());
        return 0;
    }
    // The name is taken only when no file has it: a file the list did not know (written since it was
    // built, or by someone else) moves the number on instead of being replaced.
    for (int32_t tries = 0; tries < 1000; tries++) {
        char name[64];
        snprintf(name, sizeof name, "screenshot%03d.png", number);
        const std::string target = home_path(name);
        if (vf_rename(temp.c_str(), target.c_str())) {
            char line[96];
            snprintf(line, sizeof line, "Saved \"%s\"", name);
            con_print(line);
            return number;
        }
        if (access(target.c_str(), F_OK) != 0) break; // failed for another reason: more numbers would not help
        number = take_number();
    }
    unlink(temp.c_str());
    return 0;
}

void screenshot_save() { screenshot_requested = 1; }

void screenshot_capture()
{
    if (!screenshot_requested) return;
    screenshot_requested = 0;
    const int32_t w = viewport.width, h = viewport.height;
    if (w <= 0 || h <= 0) return;
    uint8_t* pixels = (uint8_t*)malloc((size_t)w * h * 3);
    if (!pixels) {
        take_number(); // the number is used up all the same
        return;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    screenshot_write(pixels, w, h);
    free(pixels);
}
