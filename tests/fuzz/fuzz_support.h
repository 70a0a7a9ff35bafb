// What every fuzz entry point shares: scratch files in a private folder, a quiet log, a GL window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vexa.h"

// The input written as the file `name` in the process's private scratch folder; gives its path.
std::string fuzz_write(const char* name, const uint8_t* data, size_t size);
// The private scratch folder (ending in '/'), made on first use and removed at exit; the log goes there.
const std::string& fuzz_folder();
// The one GL window of the process (parsers that make textures need a context); null without a display.
vexa_window* fuzz_window();
// Splits the input at each line "@@" into at most `parts` pieces (the last keeps the rest).
int fuzz_split(const uint8_t* data, size_t size, std::string* pieces, int parts);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
