// Every setting and run value a test may change, copied at construction and put back at destruction,
// so that tests sharing one process each start from the defaults.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/race_state.h"
#include "game/run_options.h"
#include "common/settings.h"
#include "race/demo.h"
#include "race/net_client.h"
#include "world/track.h"

namespace settings_test {

// Pointers to the live global options, in a fixed order. settings_guard saves and restores by
// position in this list, so the order must be the same on both calls. An option left out of it is
// neither put back after a test nor checked by the settings tests.
inline std::vector<number_option*> all_numbers()
{
    return {&minutes_option,
            &laps_option,
            &ghost_fade_distance_option,
            &stability_option,
            &leveling_option,
            &roll_damping_option,
            &roll_limit_angle_option,
            &roll_limit_factor_option,
            &steering_damping_option,
            &steering_strength_option,
            &direct_steering_option,
            &max_steering_force_option,
            &slow_damping_speed_option,
            &slow_damping_factor_option,
            &land_damping_falloff_option,
            &land_damping_factor_option,
            &auto_clutch_rpms_option,
            &brake_torque_option,
            &rear_brake_torque_option,
            &max_dab_speed_option,
            &front_sprocket_adjustment_option,
            &rear_sprocket_adjustment_option,
            &fork_compression_adjustment_option,
            &fork_rebound_adjustment_option,
            &fork_spring_rate_adjustment_option,
            &fork_preload_adjustment_option,
            &fork_oil_level_adjustment_option,
            &shock_compression_adjustment_option,
            &shock_rebound_adjustment_option,
            &shock_spring_rate_adjustment_option,
            &shock_preload_adjustment_option,
            &rider_yspring_option,
            &rider_ydamping_option,
            &rider_zspring_option,
            &rider_zdamping_option,
            &rider_mass_distribution_option,
            &ground_detail_option,
            &ground_texture_detail_option,
            &model_detail_option,
            &model_texture_detail_option,
            &roost_density_option,
            &volume_option,
            &fov_option,
            &camera_options.first_person_angle,
            &camera_options.first_person_height};
}

// The same contract as all_numbers: live pointers in a repeatable order, here with the elements of
// gate_choices after the single options.
inline std::vector<choice_option*> all_choices()
{
    std::vector<choice_option*> c = {&record_demo_option,
                                     &robot_skill_option,
                                     &time_trial_abort_option,
                                     &playback_mode_option,
                                     &bike_option,
                                     &skin_options.wheel_texture,
                                     &skin_options.bike_texture,
                                     &skin_options.head_texture,
                                     &skin_options.rider_texture,
                                     &arcade_option,
                                     &front_brake_option,
                                     &rear_brake_option,
                                     &stop_wheelies_option,
                                     &auto_shift_option,
                                     &auto_dab_option,
                                     &sticky_dab_option,
                                     &reverse_steering_option,
                                     &lean_indicator_option,
                                     &video_mode_option,
                                     &ground_texture_dim_option,
                                     &ground_mipmaps_option,
                                     &render_texture_option,
                                     &use_shader_option,
                                     &lens_flare_option,
                                     &rigid_camera_option,
                                     &camera_options.hide_rider,
                                     &track_option};
    // The loop variable is a reference, so &g is the address of the array element itself. Taken by
    // value it would be the address of a temporary copy, dead after the loop.
    for (choice_option& g : gate_choices) c.push_back(&g);
    return c;
}

inline std::vector<text_option*> all_texts() { return {&rider_name_option, &rider_number_option, &server_name_option}; }

// Holds the saved values themselves, while the lists above supply the addresses to write them back
// to. A guard must be built before the test's first change, and whatever the saved pointers point
// to must still exist when it restores.
class settings_guard {
    std::vector<number_option> numbers;
    std::vector<choice_option> choices;
    std::vector<text_option> texts;
    // A text option refers to its characters through a pointer, so copying the option does not
    // save them. Their bytes are kept here, one string for each entry of texts.
    std::vector<std::string> buffers;
    control_binding bindings[BINDING_COUNT];
    char history[SERVER_HISTORY][SERVER_TEXT_MAX + 1];
    // The members with initialisers from here on read the globals before the constructor body
    // runs; the body then fills the vectors and the two arrays.
    pixel_size size = window_size;
    int32_t ints[5] = {show_fps, show_time, show_ping, spy_mode, billboard_optimize_lookahead};
    run_option_set run = run_options;
    net_run_options net = net_options;
    // Only the pointers are saved, not the text behind them, so a string edited in place stays
    // edited after a restore.
    const char* strings[3] = {demo.demo_path, net_client.server_address, track_dir};
    // Restored by number, so a new entry needs the array size, this list and the matching line in
    // restore() changed together. For example practice_option is the seventh here and comes back
    // from flags[6].
    int32_t flags[12] = {demo.accurate_skip, flat_shading,     no_vertex_arrays, learn_lines,           has_mmx,
                         debug_level,        practice_option,  texture_detail,   ground_texture_detail, roost_frequency,
                         editor_enabled,     print_orientation};
    float floats[4] = {erode, ground_detail, lod_scale, lod_bias};

public:
    settings_guard()
    {
        for (number_option* n : all_numbers()) numbers.push_back(*n);
        for (choice_option* c : all_choices()) choices.push_back(*c);
        for (text_option* t : all_texts()) {
            texts.push_back(*t);
            // The length is given explicitly so that the terminator and everything after it are
            // kept too. With a max_length of 15 this copies 16 bytes, where a plain C string copy
            // would stop at the first zero.
            buffers.emplace_back(t->buffer, (size_t)t->max_length + 1);
        }
        memcpy(bindings, control_bindings, sizeof bindings);
        memcpy(history, server_history, sizeof history);
    }
    // restore() only reads the saved copies, so a test may also call it earlier, and more than
    // once, before the destructor runs it a last time.
    ~settings_guard() { restore(); }
    // Every value back as it was at construction.
    void restore()
    {
        // i steps through the saved copies in time with the list, and starts again at zero for
        // each kind of option.
        size_t i = 0;
        for (number_option* n : all_numbers()) *n = numbers[i++];
        i = 0;
        // The whole option is assigned, so its texts pointer and count go back together with its
        // index. A list built during the test is thereby detached from the option.
        for (choice_option* c : all_choices()) *c = choices[i++];
        i = 0;
        for (text_option* t : all_texts()) {
            *t = texts[i];
            // The option was assigned first, so t->buffer is again the pointer from construction.
            // In the other order, a test that had redirected the buffer would get the saved bytes
            // written to the wrong place.
            memcpy(t->buffer, buffers[i].data(), buffers[i].size());
            i++;
        }
        memcpy(control_bindings, bindings, sizeof bindings);
        memcpy(server_history, history, sizeof history);
        window_size = size;
        show_fps = ints[0], show_time = ints[1], show_ping = ints[2], spy_mode = ints[3];
        billboard_optimize_lookahead = ints[4];
        run_options = run;
        net_options = net;
        // The cast only removes the const that the shared strings array added to track_dir.
        demo.demo_path = strings[0], net_client.server_address = strings[1], track_dir = (char*)strings[2];
        demo.accurate_skip = flags[0], flat_shading = flags[1], no_vertex_arrays = flags[2], learn_lines = flags[3];
        has_mmx = flags[4], debug_level = flags[5], practice_option = flags[6], texture_detail = flags[7];
        ground_texture_detail = flags[8], roost_frequency = flags[9], editor_enabled = flags[10];
        print_orientation = flags[11];
        erode = floats[0], ground_detail = floats[1], lod_scale = floats[2], lod_bias = floats[3];
    }
};

} // namespace settings_test
