#include "game/ui_fit.h"

#include "services/font.h"

int32_t ui_fit_text(const char* text, float width, char* out, size_t size)
{
    if (!out || size == 0) return 0;
    size_t n = 0;
    float x = 0;
    const float blank = main_font.advances[(unsigned char)' '];
    for (const unsigned char* p = (const unsigned char*)text; p && *p && n + 1 < size; p++) {
        // Line ends and tabs would move the pen off the line: every control character is a blank.
        unsigned char c = *p < 32 || *p == 127 ? ' ' : *p;
        float w = c == ' ' ? blank : main_font.advances[c];
        if (x + w > width) break;
        x += w;
        out[n++] = (char)c;
    }
    out[n] = 0;
    return (int32_t)n;
}
