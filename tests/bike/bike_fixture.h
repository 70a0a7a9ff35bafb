// A temporary data root holding a small dress for "tern250(2009)" (its part models, the shared
// wheel and rider models, the four default textures and the seven shapes), a GL window for the
// texture cache and a physics world of the test's own. The model cache starts empty and the
// textures the test loaded are purged at the end.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_physics.h"
#include "services/gl_test_window.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/tex.h"
#include "services/vfs_fixture.h"

class BikeWorld : public VfsRoot {
protected:
    int32_t console_mark = 0;

    void SetUp() override
    {
        VfsRoot::SetUp();
        ASSERT_NE(gl_test_window(), nullptr);
        static int32_t generation = 100;
        texture_generation = ++generation;
        mdl_free_all();
        bike_physics_open();
        for (const char* part : {"_frame", "_fork_upper", "_fork_lower", "_swingarm", "_side_plates", "_front_plate"})
            model_file(std::string("tern250") + part + ".zm");
        for (const char* name : {"front_wheel.zm", "rear_wheel.zm", "rider_head.zm", "rider_body.zm",
                                 "rider_body_fp.zm", "rider_plate.zm"})
            model_file(name);
        for (const char* name : {"tern250.png", "wheels.png", "rider_head.png", "rider_body.png"}) picture(name);
        for (const char* name : {"generic_frame.shp", "generic_fork_upper.shp", "generic_fork_lower.shp",
                                 "generic_swingarm.shp", "front_wheel.shp", "rear_wheel.shp", "generic_rider.shp"})
            write_file(second + name, "2\n0 0.5 0 0.5 0.8 1000 50\n0 -0.5 0 0.25 0.8 1000 50\n");
        vfs_reset_for_tests();
        console_mark = con_ring.next_line;
    }

    void TearDown() override
    {
        bike_physics_close();
        mdl_free_all();
        texture_generation = INT32_MAX; // every texture this test stamped goes
        tex_purge_unused();
        texture_generation = 0;
        VfsRoot::TearDown();
    }

    // A one-colour picture known as "@" + name (pictures are told by their first word, not the extension).
    void picture(const std::string& name)
    {
        std::string data = "P6\n2 2\n255\n";
        for (int i = 0; i < 4; ++i) data += "\x80\x40\x20";
        write_file(second + name, data);
    }
    // A one-triangle model known as "@" + name.
    void model_file(const std::string& name)
    {
        write_file(second + name, "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    }
    void remove_file(const std::string& name) { std::filesystem::remove(second + name); }

    // The console lines printed since the fixture was set up (or since the last mark).
    std::vector<std::string> console_since_mark()
    {
        std::vector<std::string> lines;
        for (int32_t i = console_mark; i != con_ring.next_line; i = (i + 1) % CONSOLE_LINES)
            lines.push_back(con_ring.lines[i]);
        return lines;
    }
    void mark_console() { console_mark = con_ring.next_line; }
    int warnings_since_mark()
    {
        int n = 0;
        for (const std::string& line : console_since_mark()) n += line.rfind("Warning: Can't load", 0) == 0;
        return n;
    }

    static std::string name_of(const model* m) { return m ? mdl_name(m) : "(none)"; }
    static std::string texture_name(uint32_t tid)
    {
        const char* name = tid ? tex_name_of(tid) : nullptr;
        return name ? name : "(none)";
    }
};
