// "@config": the settings between runs (key=value lines), and the presets that set groups of settings.
#pragma once
#include <cstdint>

#include "common/option.h"

enum : int32_t { GRAPHICS_PRESETS = 4, GRAPHICS_PRESET_SETTINGS = 10, STABILITY_LEVELS = 6 };

struct graphics_preset_row { // one graphics setting: a slider or a choice
    number_option* slider;
    choice_option* choice;
    float values[GRAPHICS_PRESETS]; // slider values, or choice indices
};
// Columns: "Use Compatibility Settings", "Use High FPS Settings", "Use Normal Settings", "Use High Detail Settings".
extern const graphics_preset_row graphics_presets[GRAPHICS_PRESET_SETTINGS];

struct stability_row {
    number_option* setting;
    float levels[STABILITY_LEVELS];
};
extern const stability_row stability_table[12];

// Reads "@config" (home folder first); a missing file leaves every setting as it is. Lines longer
// than 1023 characters are skipped whole; values are clamped to their records' ranges.
void cfg_read();
// Rewrites "@config" in the home folder through a synced temporary file of this run's own renamed over
// the old one (or over a link's target): a failed write leaves the old file whole and is said once.
void cfg_write();
// 1 when "@config" exists but could not be read: it is never replaced this run.
extern int32_t cfg_kept;
// Handles one "key=value" text (no line end) as cfg_read does; 0 when it names no setting.
int cfg_read_line(const char* line);
// Sets the twelve handling settings for a stability of 0..100 by interpolating stability_table.
void cfg_apply_stability_preset(int32_t stability);
// Sets the ten graphics settings to column 0..3 of graphics_presets; other columns do nothing.
void cfg_apply_graphics_preset(int32_t column);
