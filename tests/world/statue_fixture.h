// Statues on a small field: 33 x 33 samples, 32 ft cells (1024 ft across), the ground rising 0.1 ft
// per foot along +x; pictures, models and shapes in the data root.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "world_fixture.h"
#include "world/statue.h"
#include "world/ter.h"
#include "common/globals.h"
#include "services/glx.h"

class StatueField : public WorldData {
protected:
    std::unique_ptr<terrain> ground{new terrain{}};
    std::vector<float> heights;
    terrain* saved_terrain = current_terrain;
    char* saved_dir = track_dir;
    gl_capabilities saved_caps = gl_caps;

    void SetUp() override
    {
        WorldData::SetUp();
        glx_init_extensions(); // the entry points the model lists may need
        terrain* t = ground.get();
        t->level = 4;
        t->side = 33;
        t->cell_size = 32.0f;
        t->double_cell = 64.0f;
        t->field_size = 1024.0f;
        heights.resize(33 * 33);
        for (int r = 0; r < 33; ++r)
            for (int c = 0; c < 33; ++c) heights[r * 33 + c] = 3.2f * static_cast<float>(c);
        t->heights = heights.data();
        current_terrain = t;
        first_editable_statue = 0;
    }
    void TearDown() override
    {
        track_statues_free();
        first_editable_statue = 0;
        current_terrain = saved_terrain;
        track_dir = saved_dir;
        gl_caps = saved_caps;
        WorldData::TearDown();
    }
    // A flat square model of side 2 (one triangle pair) facing +z.
    void model_file(const std::string& name)
    {
        write_file(second + name,
                   "4 2\n"
                   "-1 -1 0  0 0 1  0 0\n"
                   "1 -1 0  0 0 1  1 0\n"
                   "1 1 0  0 0 1  1 1\n"
                   "-1 1 0  0 0 1  0 1\n"
                   "0 1 2\n0 2 3\n");
    }
    // One sphere at the owner's origin.
    void shape_file(const std::string& name, float radius)
    {
        write_file(second + name, "1 0 0 0 " + std::to_string(radius) + " 1 1 1\n");
    }
    static statue* at(int32_t i) { return track_statue(i); }
};
