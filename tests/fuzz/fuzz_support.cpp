/*
 * Gives the fuzz targets scratch files, one shared window and a splitter for inputs made of
 * several texts. Writing a file or opening the window first makes the folder, which also sets the
 * log path.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

const std::string& fuzz_folder()
{
    static const std::string folder = [] {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/skarvel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        // The exit handler can capture nothing, so the path is a static, built before the handler
        // is registered and therefore still alive when it runs.
        static std::string removed = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removed, ec);
        });
        setenv("VEXA_LOGFILE", (pattern + "/log.txt").c_str(), 1);
        setenv("SKARVEL_NO_MODAL", "1", 1);
        return pattern + "/";
    }();
    return folder;
}

std::string fuzz_write(const char* name, const uint8_t* data, size_t size)
{
    std::string path = fuzz_folder() + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && fwrite(data, 1, size, f) != size) std::abort();
    fclose(f);
    return path;
}

vexa_window* fuzz_window()
{
    fuzz_folder();
    static vexa_window* window = vexa_gl_open("Skarvel fuzz", 64, 64, 32, 0, 16, 0, 0);
    return window;
}

int fuzz_split(const uint8_t* data, size_t size, std::string* pieces, int parts)
{
    std::string all(reinterpret_cast<const char*>(data), size);
    int n = 0;
    size_t at = 0;
    while (n < parts - 1) {
        size_t cut = all.find("\n@@\n", at);
        if (cut == std::string::npos) break;
        // The piece keeps its closing newline: "a\n@@\nb" is cut at 1, giving "a\n", and the rest
        // starts at 5.
        pieces[n++] = all.substr(at, cut - at + 1);
        at = cut + 4;
    }
    pieces[n++] = all.substr(at);
    return n;
}
