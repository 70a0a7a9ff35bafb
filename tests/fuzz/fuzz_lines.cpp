// A lines file through the reader, then the store it filled through thinning, planning and the
// writer. The store is sized by the file's own header (2 to 48 segments, as tracks have, half of them
// first lap; the planning takes time that grows fast with the count).
// Every point kept is finite, and what the writer writes reads back into a store that writes the same.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "autopilot/autopilot_plan.h"
#include "fuzz_support.h"
#include "race/lines.h"
#include "services/mem.h"
#include "services/vf.h"
#include "world/track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_write("lines_in", data, size);
    int segments = 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (vf_sscanf(text.c_str(), "ct03 %d", &segments) != 1 || segments < 2 || segments > 48) segments = 4;
    first_lap_segments = segments / 2;
    lap_segments = segments - segments / 2;
    int32_t slots = segments * LINES_PER_SEGMENT;
    line_store = (line_slot*)mem_alloc(sizeof(line_slot) * slots);
    for (int32_t i = 0; i < slots; i++) line_store[i] = line_slot_empty;
    line_plans = (int32_t*)mem_alloc(sizeof(int32_t) * 3 * segments);
    line_id_count = 0;
    if (vf_stream* s = vf_open(path.c_str(), "rb")) {
        lines_read_stream(s, line_store, segments);
        vf_close(s);
    }
    for (int32_t i = 0; i < slots; i++)
        for (int32_t k = 0; k < line_store[i].count; k++) {
            const line_point& p = line_store[i].points[k];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.speed) ||
                !std::isfinite(p.lean))
                abort();
        }
    lines_thin_crowded();
    autopilot_make_plans();
    auto print = [&](const line_slot* store, const char* name) {
        const std::string out = fuzz_folder() + name;
        if (vf_stream* s = vf_open(out.c_str(), "wb")) {
            lines_print_file(s, store, segments);
            vf_close(s);
        }
        std::ifstream in(out, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string first = print(line_store, "lines_out");
    std::vector<line_slot> again((size_t)slots, line_slot_empty);
    if (vf_stream* s = vf_open((fuzz_folder() + "lines_out").c_str(), "rb")) {
        if (lines_read_stream(s, again.data(), segments) != 1) abort();
        vf_close(s);
    }
    if (print(again.data(), "lines_again") != first) abort();
    for (line_slot& a : again) free(a.points);
    track_free_timing_gates();
    return 0;
}
