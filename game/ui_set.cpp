/*
 * Writes choice, number and text options from strings; refused choices and numbers leave their
 * records as they were.
 */
#include "game/ui_set.h"

#include <cmath>
#include <cstring>

#include "services/vf.h"

int ui_choice_set_by_name(choice_option* choice, const char* text)
{
    if (!choice->texts || !text) return 0;
    for (int32_t i = 0; i < choice->count; i++)
        if (choice->texts[i] && strcmp(choice->texts[i], text) == 0) {
            choice->index = i;
            return 1;
        }
    return 0;
}

int ui_slider_set_from_string(number_option* slider, const char* text)
{
    float x;
    // NaN would slip through both clamping comparisons below, so it is refused here; an infinity
    // ends up at min or max.
    if (!text || vf_sscanf(text, "%f", &x) != 1 || std::isnan(x)) return 0;
    float lo = (float)slider->min, hi = (float)slider->max;
    if (x < lo) x = lo;
    if (x > hi) x = hi;
    slider->value = x;
    return 1;
}

int ui_text_set(text_option* entry, const char* text)
{
    // Null counts as empty. The buffer needs max_length + 1 bytes and is cleared before the copy,
    // so text must not point into it.
    size_t n = strnlen(text ? text : "", (size_t)entry->max_length);
    memset(entry->buffer, 0, (size_t)entry->max_length + 1);
    if (n) memcpy(entry->buffer, text, n);
    // A caret past the end would let editing write beyond the text's terminator.
    if (entry->caret > (int32_t)n) entry->caret = (int32_t)n;
    return 1;
}
