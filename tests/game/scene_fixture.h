// The generated sample track "quarry" loaded whole in the GL test window, with bikes created from the
// data set and put on its start grid the way the race does (turned to the slot's angle, raised until
// the tyres clear the ground), and the program's import table filled as at start-up.
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_physics.h"
#include "common/globals.h"
#include "common/imports.h"
#include "race/race_driver.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "program/program_imports.h"
#include "services/gl_test_window.h"
#include "services/glx.h"
#include "services/glx_shaders.h"
#include "services/img.h"
#include "services/mdl.h"
#include "services/tex.h"
#include "services/vfs.h"
#include "test_scratch.h"
#include "tests/services/env_save.h"
#include "game/scene_frame.h"
#include "world/scene.h"
#include "world/ter.h"
#include "world/ter_tiles.h"
#include "world/track.h"
#include "reference_picture.h"
#include "tests/game/settings_guard.h"

class QuarryRace : public ::testing::Test {
protected:
    settings_test::settings_guard saved_settings;
    view_tangents saved_view = view_tan;
    env_save saved_env;
    std::string home;
    char* saved_dir = track_dir;
    gl_capabilities saved_caps = gl_caps;
    int32_t saved_hide = camera_options.hide_rider.index;
    double saved_height = camera_options.first_person_height.value;
    double saved_angle = camera_options.first_person_angle.value;
    int32_t saved_flare = lens_flare_option.index;
    pixel_size saved_viewport = viewport;
    race_clock_state saved_clock = race_clock;
    bool in_frame = false;

    // shaders: use the shader programs when the driver has them (false: fixed function only).
    void open(bool shaders, const char* folder = "quarry")
    {
        saved_env.save({"XDG_DATA_HOME", "SKARVEL_HOME"});
        home = test_scratch_dir("quarry_race_");
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
        vfs_reset_for_tests();
        ASSERT_NE(gl_test_window(), nullptr);
        glx_init_extensions();
        if (shaders) {
            if (!gl_caps.has_fragment_shader || gl_caps.texture_units < 3) GTEST_SKIP() << "no shader programs here";
            ASSERT_EQ(glx_init_shaders(), 1);
        } else {
            gl_caps.has_fragment_shader = 0;
            gl_caps.has_vertex_shader = 0;
        }
        glEnable(GL_CULL_FACE);
        ter_tiles_reset_for_tests();
        current_terrain = &ter_record;
        bike_physics_open();
        program_fill_imports();
        lens_flare_option.index = 0;
        viewport = {256, 256};
        race_clock = {};
        static char dir[16];
        std::snprintf(dir, sizeof dir, "%s", folder);
        track_dir = dir;
        ASSERT_EQ(track_load(), 1);
    }

    void TearDown() override
    {
        end_frame();
        for (bike*& b : bike_slots) {
            bike_destroy(b);
            b = nullptr;
        }
        for (int32_t& k : rider_kinds) k = RIDER_LOCAL;
        track_free();
        bike_contacts_close();
        bike_physics_close();
        mdl_free_all();
        glx_delete_programs();
        gl_caps = saved_caps;
        imports_reset();
        race_driver_reset();
        ter_tiles_reset_for_tests();
        camera_options.hide_rider.index = saved_hide;
        camera_options.first_person_height.value = saved_height;
        camera_options.first_person_angle.value = saved_angle;
        lens_flare_option.index = saved_flare;
        viewport = saved_viewport;
        race_clock = saved_clock;
        view_tan = saved_view;
        track_dir = saved_dir;
        saved_env.restore();
        vfs_reset_for_tests();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    // A bike of the model in grid slot `slot`, standing on the ground, in rider slot `slot`.
    bike* grid_bike(int32_t slot, const char* model_name, int32_t kind = RIDER_ROBOT)
    {
        bike* b = bike_create(model_name, slot, std::to_string(slot + 1).c_str(), nullptr, nullptr, nullptr, nullptr);
        bike_orient(b, 0, 1, 0, start_gates.angles[slot]);
        const float* at = start_gates.positions[slot]; // its y is the gate's height above the ground
        bike_translate(b, at[0], ter_height_at(current_terrain, at[0], at[2]), at[2]);
        for (int i = 0; i < 200 && bike_terrain_contacts(b); ++i) {
            dJointGroupEmpty(contact_group);
            bike_translate(b, 0, 0.25f, 0);
        }
        dJointGroupEmpty(contact_group);
        bike_slots[slot] = b;
        rider_kinds[slot] = kind;
        return b;
    }

    void begin_frame()
    {
        if (!in_frame) {
            ASSERT_TRUE(vexa_gl_begin_frame(gl_test_window()));
        }
        in_frame = true;
    }
    void end_frame()
    {
        if (in_frame) vexa_gl_end_frame(gl_test_window());
        in_frame = false;
    }

    // A camera at eye looking at target, as the scene's orientation (columns right, up, backward).
    static void look_at(const float eye[3], const float target[3], float orientation[9])
    {
        float z[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
        const float zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
        for (float& c : z) c /= zl;
        float x[3] = {z[2], 0, -z[0]}; // up (0, 1, 0) x z
        const float xl = std::sqrt(x[0] * x[0] + x[2] * x[2]);
        for (float& c : x) c /= xl;
        const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
        for (int k = 0; k < 3; ++k)
            orientation[3 * k] = x[k], orientation[3 * k + 1] = y[k], orientation[3 * k + 2] = z[k];
    }

    // The back buffer as RGB, bottom row first.
    static std::vector<uint8_t> read_rgb()
    {
        std::vector<uint8_t> rgba = gl_test_read_rgba(), rgb(256 * 256 * 3);
        for (size_t i = 0; i < 256 * 256; ++i) std::memcpy(&rgb[3 * i], &rgba[4 * i], 3);
        return rgb;
    }

    // Compares a shot with its reference picture in tests/game/reference (SKARVEL_WRITE_REFERENCES rewrites
    // it); a copy of the shot goes to the build folder for looking at.
    static void compare_with_reference(const std::vector<uint8_t>& shot, const std::string& name)
    {
        img_write_png_rgb((std::string(SKARVEL_BINARY_DIR) + "/" + name).c_str(), shot.data(), 256, 256);
        expect_matches_reference(shot, std::string(SKARVEL_SOURCE_DIR) + "/tests/game/reference/" + name, name);
    }
};
