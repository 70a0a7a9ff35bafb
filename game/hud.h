// hud_: the viewed rider's HUD (tachometer, gear, pit board, blue flag, lean indicator, track map,
// race intro) and the overlays of every view (results board, frame rate, time, ping, render
// statistics, recent console lines). Drawn in front of the camera at depth -1; game thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct bike;

extern uint32_t hud_tach_texture;     // "!@tach.png"
extern uint32_t hud_shifter_texture;  // "!@shifter.png", 3 x 3 gear cells
extern uint32_t hud_pitboard_texture; // "!@pitboard.png"
extern int32_t render_stats_max[7];   // largest render counters since start-up or "renderstats"

void hud_load_textures();        // the three HUD images; needs the GL context
void hud_draw(int32_t slot);     // the HUD of the rider in slot (map and intro in any case)
void hud_overlays(int32_t slot); // slot picks the highlighted results row
void hud_lean_indicator(const bike* b);
// A ring sector from start to end (radians from straight up, clockwise), coloured inner to outer.
void hud_arc(float start, float end, float inner_radius, float outer_radius, const float* inner_colour,
             const float* outer_colour);
void hud_race_length_text(char* buffer, size_t size); // "%d minutes + %d laps", "%d minutes" or "%d laps"

// ---- the values the HUD shows, for a race state as it stands ----
struct hud_time {
    int32_t minutes, seconds, tenths, milliseconds;
};
hud_time hud_split_time(float seconds); // from trunc(seconds x 1000)
// The best lap (2 .. laps completed; lap 1 never counts) and its time; lap 0 and time 0 when none.
int32_t hud_best_lap(const bike* b, float* seconds);
// Ticks between the rider at rank p of rows and its reference rider (rank p - 1, rank 1 for p = 0):
// positive a lead, negative a deficit, 0 when a time is missing or there is no reference.
int32_t hud_gap(const struct result_row* rows, int32_t count, int32_t p);
int32_t hud_position(int32_t slot); // index in standings, standings_count when absent
// The pit board's texts (number, "L%d P%d" or "P%d", gap, "Last - ...", "Best - ..."); empty when absent.
struct hud_pit_board {
    char number[16], place[32], gap[32], last[48], best[48];
};
void hud_pit_board_texts(int32_t slot, hud_pit_board* out);
// The blue bar's text for the viewed rider at rank p (empty: no bar). Numbers are cut to 5 characters.
void hud_blue_flag_text(int32_t slot, char* buffer, size_t size);
int32_t hud_results_lap(int32_t gates_passed); // the board's "L%d": 0 before the first lap line or without laps
int32_t hud_frames_per_second();               // 1 / frame_time_max; 0 before a measured frame
