// Shared helpers of the tile and terrain-file tests: a scratch folder, files written into it, streams
// over them, console checks and a picture source that knows names without any GL.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "services/mem.h"
#include "services/vf.h"
#include "world/tileinfo.h"
#include "test_scratch.h"

namespace tiles_test {

inline std::string scratch_folder(const char* tag) { return test_scratch_dir(tag); }

inline void write_file(const std::string& path, const std::string& bytes) { test_write_file(path, bytes); }

inline std::string read_file(const std::string& path) { return test_read_file(path); }

inline vf_stream* open_stream(const std::string& path)
{
    vf_stream* s = (vf_stream*)calloc(1, sizeof(vf_stream));
    if (!vf_open_path(s, path.c_str(), "rb")) {
        free(s);
        return nullptr;
    }
    return s;
}

inline void console_clear() { memset(&con_ring, 0, sizeof con_ring); }

inline bool console_has(const char* text)
{
    for (int i = 0; i < CONSOLE_LINES; i++)
        if (strstr(con_ring.lines[i], text)) return true;
    return false;
}

// Picture names handed out as texture numbers 1, 2, ...; images as 4 x 4 RGBA buffers.
struct fake_pictures {
    static inline std::vector<std::string> names;
    static inline std::vector<std::string> missing; // names that fail to load
    static inline uint8_t images[512][64];          // picture of name i, fixed addresses
    static bool is_missing(const char* name)
    {
        for (auto& m : missing)
            if (m == name) return true;
        return false;
    }
    static uint32_t get_texture(const char* name)
    {
        if (is_missing(name)) return 0;
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == name) return (uint32_t)i + 1;
        names.push_back(name);
        return (uint32_t)names.size();
    }
    static int get_image(const char* name, uint8_t** pixels, int32_t* w, int32_t* h)
    {
        uint32_t id = get_texture(name);
        if (!id || id > 512) return 0;
        *pixels = images[id - 1];
        *w = *h = 4;
        return 1;
    }
    static const char* texture_name(uint32_t id)
    {
        return id >= 1 && id <= names.size() ? names[id - 1].c_str() : nullptr;
    }
    static const char* image_name(const uint8_t* pixels)
    {
        for (size_t i = 0; i < names.size() && i < 512; i++)
            if (images[i] == pixels) return names[i].c_str();
        return nullptr;
    }
    static void install()
    {
        names.clear();
        missing.clear();
        ter_pictures = {get_texture, get_image, texture_name, image_name};
    }
};

// The fake pictures for one test: the real source comes back at its end, for the later tests of the
// process that load real tracks.
struct fake_pictures_scope {
    ter_picture_source saved = ter_pictures;
    fake_pictures_scope() { fake_pictures::install(); }
    ~fake_pictures_scope() { ter_pictures = saved; }
};

} // namespace tiles_test
