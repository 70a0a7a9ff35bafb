// Models read from text: the text goes to a temporary file that mdl_read_zm reads and that is then removed.
#pragma once
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "services/mdl.h"

// The model read from this file text; null when mdl_read_zm refuses it or the file cannot be written.
inline model* mdl_test_read_text(const std::string& text) {
    char tmpl[] = "/tmp/mdl_text_XXXXXX";
    int fd = mkstemp(tmpl);
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) return nullptr;
    close(fd);
    model* m = mdl_read_zm(tmpl);
    unlink(tmpl);
    return m;
}
