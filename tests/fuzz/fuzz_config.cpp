// "@config" through the settings reader, then written, read and written again: the second file must
// be the first byte for byte (what the writer writes, the reader reads), and no number read is
// anything but finite.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/settings.h"
#include "fuzz_support.h"
#include "game/cfg.h"
#include "services/vfs.h"

static std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string home = fuzz_folder() + "config/";
    static const bool once = [&] {
        std::filesystem::create_directories(home + "Skarvel");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        vfs_reset_for_tests();
        return true;
    }();
    (void)once;
    const std::string path = home + "Skarvel/config";
    fuzz_write("config/Skarvel/config", data, size);
    cfg_read();
    for (int32_t i = 0; i < BINDING_COUNT; i++) {
        const control_binding& b = control_bindings[i];
        if (!std::isfinite(b.value_at_0) || !std::isfinite(b.value_at_1)) abort();
    }
    cfg_write();
    const std::string first = read_all(path);
    cfg_read();
    cfg_write();
    if (read_all(path) != first) abort();
    return 0;
}
