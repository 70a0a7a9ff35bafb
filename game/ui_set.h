// Setting an option record from a text: what "@config", the console and the start-up use.
#pragma once
#include <cstdint>

#include "common/option.h"

// Selects the first text equal to text (exact, case-sensitive): 1; else 0 with the index unchanged.
int ui_choice_set_by_name(choice_option* choice, const char* text);
// "%f" from the start of text, at single precision, clamped to min..max: 1; 0 and unchanged for no number.
int ui_slider_set_from_string(number_option* slider, const char* text);
// Copies at most max_length characters and zero-fills the rest of the buffer; the caret stays unless
// it would lie past the new text. Returns 1.
int ui_text_set(text_option* entry, const char* text);
