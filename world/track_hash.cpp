// The track hash: RIPEMD-160 over the files that make the ground, the timing and the obstacles, so
// that a race server can tell whether a client rides the same track.
#include <string>
#include <vector>

#include "services/rmd160.h"
#include "services/vf.h"
#include "world/track.h"

int track_hash_file(rmd160_ctx* ctx, const char* path)
{
    vf_stream* s = vf_open(path, "rb");
    if (!s) return 0;
    uint8_t piece[1024];
    int64_t got;
    while ((got = vf_read(s, piece, sizeof piece)) > 0) rmd160_update(ctx, piece, (int32_t)got);
    vf_close(s);
    return 1;
}

void track_hash_ground(rmd160_ctx* ctx, const char* folder)
{
    for (const char* name : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"})
        track_hash_file(ctx, (std::string(folder) + "/" + name).c_str());
}

void track_hash_shapes(rmd160_ctx* ctx, const char* const* shape_names, int32_t count)
{
    std::vector<std::string> seen; // a name that does not open stays here too
    for (int32_t i = 0; i < count; i++) {
        const char* n = shape_names[i];
        if (!n) continue;
        bool known = false;
        for (const std::string& m : seen)
            if (m == n) {
                known = true;
                break;
            }
        if (known) continue;
        seen.push_back(n);
        track_hash_file(ctx, n);
    }
}
