// A data root of its own (vfs_fixture.h) with a GL window for the texture cache, and small
// picture files for the track fixtures.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "services/gl_test_window.h"
#include "services/vfs_fixture.h"

class WorldData : public VfsRoot {
protected:
    void SetUp() override
    {
        VfsRoot::SetUp();
        ASSERT_NE(gl_test_window(), nullptr);
    }
    // A one-colour P6 picture in the second search folder, known as "@" + name.
    void picture(const std::string& name, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50)
    {
        std::string data = "P6\n2 2\n255\n";
        for (int i = 0; i < 4; ++i) data += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
        write_file(second + name, data);
    }
};
