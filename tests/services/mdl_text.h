// Models read from text: the text goes to a temporary file that mdl_read_zm reads and that is then removed.
#pragma once
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "services/mdl.h"
#include "test_scratch.h"

// The model read from this file text; null when mdl_read_zm refuses it or the file cannot be written.
inline model* mdl_test_read_text(const std::string& text)
{
    std::string path = test_scratch_file("mdl_text_");
    if (path.empty() || !test_write_file(path, text)) return nullptr;
    model* m = mdl_read_zm(path.c_str());
    unlink(path.c_str());
    return m;
}
