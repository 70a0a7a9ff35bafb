// The generated game data as the benchmarks' data root, with a home folder of their own beside it so
// that nothing of the player's home is read or written.
#pragma once
#include <cstdlib>
#include <string>

#include "common/globals.h"
#include "services/vfs.h"
#include "world/ter.h"

// Points the file layer at the build's data and its bench home, and makes the terrain record current.
inline void bench_use_game_data()
{
    static const std::string home = std::string(SKARVEL_DATA_DIR) + "/bench-home";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
    vfs_reset_for_tests();
    current_terrain = &ter_record;
}
