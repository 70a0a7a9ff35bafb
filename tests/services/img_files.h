// Scratch files for the image tests: a private temporary folder and streams on real paths.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "services/mem.h"
#include "services/vf.h"
#include "test_scratch.h"

struct img_scratch {
    std::string dir;
    img_scratch()
    {
        dir = test_scratch_dir("skarvel-img-");
        EXPECT_FALSE(dir.empty());
    }
    ~img_scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::string p = path(name);
        FILE* f = fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return p;
    }
};

// A read stream on one real path; null when it cannot be opened.
inline vf_stream* img_open_stream(const std::string& path)
{
    vf_stream* s = (vf_stream*)mem_alloc(sizeof(vf_stream));
    memset(s, 0, sizeof *s);
    if (vf_open_path(s, path.c_str(), "rb")) return s;
    free(s);
    return nullptr;
}

// The most recent console line, for checking that a warning was given.
inline std::string img_last_console_line()
{
    int32_t i = (con_ring.next_line + CONSOLE_LINES - 1) % CONSOLE_LINES;
    return con_ring.lines[i];
}

inline std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
