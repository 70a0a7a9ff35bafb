#include "game/binding.h"

#include <cstring>

#include "services/mem.h"
#include "services/vf.h"

int cfg_parse_binding(control_binding* b, const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        text++;
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = nullptr;
    b->axis_handle = nullptr;
    b->value_at_0 = 0.0f;
    b->value_at_1 = 1.0f;
    const char* close = text[0] == '(' ? strchr(text, ')') : nullptr;
    float a, c;
    if (close && vf_sscanf(text, "(%f,%f)", &a, &c) == 2) {
        b->value_at_0 = a;
        b->value_at_1 = c;
        b->axis_name = str_intern(close + 1);
        return 1;
    }
    if (strncmp(text, "(k)", 3) == 0)
        text += 3;
    b->key_name = str_intern(text);
    return 1;
}

int cfg_format_binding(const control_binding* b, char* buffer, size_t size)
{
    if (b->key_name)
        vf_snprintf(buffer, size, "(k)%s", b->key_name);
    else if (b->axis_name)
        vf_snprintf(buffer, size, "(%f,%f)%s", b->value_at_0, b->value_at_1, b->axis_name);
    else
        return 0;
    return 1;
}
