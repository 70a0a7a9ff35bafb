/*
 * Defines the shell's shared clock, audio device and window, all unset.
 */
#include "game/globals.h"

double clock_seconds = 0.0;
vexa_audio audio_device = 0;
vexa_window* window = nullptr;
