// A whole track folder through the track loader. The input holds the folder's text files one after
// the other, separated by lines "@@", in the order below; pictures and models come from the game data.
#include <cstdlib>
#include <filesystem>

#include "common/globals.h"
#include "fuzz_support.h"
#include "world/ter.h"
#include "world/track.h"
#include "services/vfs.h"

static const char* const track_files[] = {"terrain.hf", "tilemap", "tileinfo", "timing_gates", "flaggers",
                                          "billboards", "statues", "lighting", "decals"};
enum { TRACK_FILES = sizeof track_files / sizeof track_files[0] };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz_window()) return 0;
    const std::string root = fuzz_folder() + "track/";
    static const bool once = [&] {
        std::filesystem::create_directories(root + "home/Skarvel/fz");
        setenv("HOME", (root + "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "home").c_str(), 1);
        // Game-wide pictures and models the track names come from the generated data.
        if (const char* data_dir = getenv("SKARVEL_FUZZ_DATA")) {
            setenv("SKARVEL_HOME", data_dir, 1);
            std::error_code ec;
            std::filesystem::copy_file(std::string(data_dir) + "/quarry/terrain.png",
                                       root + "home/Skarvel/fz/terrain.png", ec);
        }
        vfs_reset_for_tests();
        return true;
    }();
    (void)once;
    std::string pieces[TRACK_FILES];
    const int n = fuzz_split(data, size, pieces, TRACK_FILES);
    for (int i = 0; i < TRACK_FILES; i++) {
        const std::string path = "track/home/Skarvel/fz/" + std::string(track_files[i]);
        if (i < n)
            fuzz_write(path.c_str(), reinterpret_cast<const uint8_t*>(pieces[i].data()), pieces[i].size());
        else
            std::filesystem::remove(fuzz_folder() + path);
    }
    static char dir[] = "fz";
    current_terrain = &ter_record;
    track_dir = dir;
    if (track_load()) track_free();
    return 0;
}
