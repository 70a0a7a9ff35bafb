// option_record: a setting that is at the same time the menu widget showing it. The kinds are
// number_option (a slider), choice_option and text_option; control_binding is a rebindable control.
// Records are statically initialised globals; the widget toolkit fills rect when it draws one.
#pragma once
#include <cstdint>

struct ui_rect { // pixels where the widget was last drawn; all -1 when it is not on screen
    int32_t x0, y0, x1, y1;
};

struct number_option {
    const char* label;
    double value;
    double step; // one key press, and the grid of mouse setting
    double min;
    double max;
    ui_rect rect;
    int32_t bar_x0; // pixel extent of the slider bar where it was last drawn
    int32_t bar_x1;
};

struct choice_option {
    const char* label;
    const char* const* texts; // count texts; built at run time for skins, video modes, tracks
    int32_t count;
    int32_t index; // 0 .. count - 1
    ui_rect rect;
};

struct text_option {
    const char* label;
    int32_t max_length; // the buffer holds max_length + 1 bytes
    char* buffer;       // static and zero-filled: overwrite mode relies on a zero tail
    int32_t caret;      // 0 .. length of the text
    int32_t insert;     // 1: typed characters are inserted; otherwise they overwrite
    ui_rect rect;
};

struct vexa_axis;

// A rebindable control: a key (key_name set) or an input axis (key_name null, axis_name set), or
// nothing. Names live for the run; code and handle are resolved after the window exists.
struct control_binding {
    const char* label;
    const char* key_name;   // platform key name, or null
    int32_t key_code;       // 0 until resolved, or when the platform has no such key
    const char* axis_name;  // platform axis name, or null
    vexa_axis* axis_handle; // null until resolved
    float value_at_0;       // scaled axis reading that gives the control value 0
    float value_at_1;       // ... and 1
    ui_rect rect;
};

#define UI_RECT_NONE                                                                                                   \
    {                                                                                                                  \
        -1, -1, -1, -1                                                                                                 \
    }
