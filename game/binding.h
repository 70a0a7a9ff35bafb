// The text form of a control binding in "@config": "(k)name" or a bare name for a key,
// "(a,b)name" for an axis whose scaled readings a and b give the control values 0 and 1.
#pragma once
#include <cstddef>

#include "common/option.h"

// Sets the binding from its text (names interned); key code and axis handle are cleared for the
// later resolution. Never fails: returns 1.
int cfg_parse_binding(control_binding* binding, const char* text);
// The binding's text as cfg_write writes it after "key="; 0 for an unbound control (nothing to write).
int cfg_format_binding(const control_binding* binding, char* buffer, size_t size);
