// A whole sample track folder, written from its course.
#pragma once
#include "gen_track.h"
#include <string>

// Writes root + spec.folder + "/" with every file the track loader reads; false when a file fails.
bool gen_make_track(const std::string& root, const gen_track_spec& spec);
