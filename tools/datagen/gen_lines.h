// The seed racing lines of a sample track: for every stored segment of the first lap and the normal
// lap, several distinct lines (inside, middle, outside, wide) sampled at 4 Hz along the course, with
// speeds from the course's curvature and grip for each robot skill.
#pragma once
#include "gen_track_files.h"
#include "common/race_lines.h"
#include <functional>
#include <string>
#include <vector>

// Lines of a segment; the first segment, off the grid, has one for every slot of the front row.
enum : int32_t {
    GEN_LINES_PER_SEGMENT = 4,
    GEN_GRID_LINES = GEN_GRID_COLUMNS,
    GEN_MAX_LINES = GEN_GRID_LINES > GEN_LINES_PER_SEGMENT ? GEN_GRID_LINES : GEN_LINES_PER_SEGMENT
};

// The store of one skill (0 novice, 1 amateur, 2 expert): segments x LINES_PER_SEGMENT slots, the
// first GEN_LINES_PER_SEGMENT of each used (GEN_GRID_LINES of the first segment). The points are the vectors'; slots point into them.
struct gen_line_store {
    int32_t segments = 0;
    std::vector<line_slot> slots;
    std::vector<std::vector<line_point>> points;
};
gen_line_store gen_track_lines(const gen_track& t, const gen_layout& l, int32_t skill,
                               const std::function<float(float, float)>& ground);
// Writes "lines_novice", "lines_amateur" and "lines_expert" into dir (ending in '/').
bool gen_write_track_lines(const std::string& dir, const gen_track& t, const gen_layout& l,
                           const std::function<float(float, float)>& ground);
