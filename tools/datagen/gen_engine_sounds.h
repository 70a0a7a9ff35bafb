// Engine sound files of the default data.
#pragma once
#include <string>

// The class defaults "default50.braap", "default125.braap", "default250f.braap" and the works
// tern250's sound table with its raw samples, written into out (ends in '/'). False on a write error.
bool gen_engine_sounds(const std::string& out);
