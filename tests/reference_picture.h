// Reference pictures of the GL tests: a 256 x 256 RGB shot (bottom row first, as GL reads it)
// against a PNG kept in the source tree, within a tolerance. SKARVEL_WRITE_REFERENCES rewrites it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/img.h"

inline void expect_matches_reference(const std::vector<uint8_t>& shot, const std::string& reference,
                                     const std::string& name)
{
    if (getenv("SKARVEL_WRITE_REFERENCES")) {
        img_write_png_rgb(reference.c_str(), shot.data(), 256, 256);
        return;
    }
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0, depth = 0;
    ASSERT_EQ(img_read_png(reference.c_str(), &pixels, &w, &h, &depth), 1) << reference;
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    int64_t total = 0;
    int far_off = 0;
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            for (int c = 0; c < 3; ++c) {
                const int want = pixels[(static_cast<size_t>(255 - y) * 256 + x) * depth + c];
                const int got = shot[(static_cast<size_t>(y) * 256 + x) * 3 + c];
                total += std::abs(want - got);
                far_off += std::abs(want - got) > 48;
            }
    free(pixels);
    EXPECT_LE(total / (256 * 256 * 3), 3) << name;
    EXPECT_LE(far_off, 256 * 256 * 3 / 50) << name;
}
