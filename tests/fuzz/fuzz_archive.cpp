// .kaf archives: a damaged directory is dropped, members never read outside their window.
#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"
#include "services/vf.h"
#include "services/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = fuzz_folder() + "archive/";
    // Runs on the first input only; later inputs reuse the same folders and environment.
    static const bool once = [&] {
        std::filesystem::create_directories(root + "home");
        std::filesystem::create_directories(root + "data");
        setenv("HOME", (root + "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "home").c_str(), 1);
        setenv("SKARVEL_HOME", (root + "data").c_str(), 1);
        return true;
    }();
    (void)once;
    fuzz_write("archive/data/a.kaf", data, size);
    // Has to follow the write, so that the names below are looked up with this input's archive in
    // place, not the previous one's.
    vfs_reset_for_tests();
    uint8_t block[4096];
    for (const char* name : {"@font.png", "@quarry/terrain.hf", "@quarry/timing_gates", "@x", "@a/b/c"}) {
        vf_stream* s = vf_open(name, "rb");
        if (!s) continue;
        // Taken before the first read, as the ceiling for the whole member: with 10 bytes left
        // here, the reads may add up to 10 but not 11.
        const int64_t bound = vf_bytes_left(s);
        int64_t total = 0;
        for (int64_t got; (got = vf_read(s, block, sizeof block)) > 0;) total += got;
        if (total > bound) std::abort();
        vf_close(s);
    }
    return 0;
}
