// Weak stand-ins for the few platform calls the services make, so these tests link and run
// without the platform layer and without a window. A real platform object linked into the
// test program replaces them; fake_platform_active() tells the tests which one they got.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/vexa.h"
#include "platform_fake.h"

std::string fake_last_log;
std::string fake_last_box_title;

__attribute__((weak)) void vexa_log(const char* fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fake_last_log = text;
}

__attribute__((weak)) void vexa_message_box(const char* title, const char* fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fake_last_box_title = title;
    fprintf(stderr, "%s: %s\n", title, text);
}

__attribute__((weak)) void vexa_audio_close(vexa_audio a)
{
    fprintf(stderr, "audio %ld closed\n", static_cast<long>(a));
}

__attribute__((weak)) void vexa_gl_close(vexa_window*)
{
    fprintf(stderr, "window closed\n");
}

bool fake_platform_active()
{
    fake_last_box_title.clear();
    vexa_message_box("probe", "%s", "");
    return fake_last_box_title == "probe";
}
