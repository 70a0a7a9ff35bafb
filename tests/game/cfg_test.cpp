// "@config" in a temporary home folder: the written file, reading it back, the presets, the legacy
// keys, refused and clamped values, over-long lines and a write that fails half-way.
#include <gtest/gtest.h>

#include <cfloat>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>

#include "game/binding.h"
#include "game/cfg.h"
#include "game/track_list.h"
#include "game/ui_set.h"
#include "services/vfs_fixture.h"
#include "settings_guard.h"

namespace {

using settings_test::settings_guard;

class Cfg : public VfsRoot {
protected:
    settings_guard guard;

    std::string config() { return read_file(home + "config"); }
    void write_config(const std::string& text) { write_file(home + "config", text); }
};

// The file a first run writes: every key in its fixed place with its default.
const char* const default_config =
    "xres=640\nyres=480\ndraw_fps=0\ndraw_time=0\ndraw_ping=1\nspy=0\nrecord=No\nskill=Novice\n"
    "minutes=0.000000\nlaps=5.000000\n"
    "slot00=Empty\nslot01=Empty\nslot02=Empty\nslot03=Empty\nslot04=Empty\nslot05=Empty\nslot06=Empty\n"
    "slot07=Empty\nslot08=Empty\nslot09=Empty\nslot10=Empty\nslot11=Empty\nslot12=Empty\nslot13=Empty\n"
    "slot14=Empty\nslot15=Empty\nslot16=Empty\nslot17=Robot\nslot18=Robot\nslot19=Human\nslot20=Robot\n"
    "slot21=Robot\nslot22=Robot\nslot23=Empty\nslot24=Empty\nslot25=Empty\nslot26=Empty\nslot27=Empty\n"
    "slot28=Empty\nslot29=Empty\nslot30=Empty\nslot31=Empty\nslot32=Empty\nslot33=Empty\nslot34=Empty\n"
    "slot35=Empty\nslot36=Empty\nslot37=Empty\nslot38=Empty\nslot39=Empty\n"
    "ghost_fade_distance=10.000000\ntime_trial_abort=Yes\nbike=tern250(2009)\nname=Joe Motocross\n"
    "number=999\nrider_texture=default\nhead_texture=default\nbike_texture=default\nwheel_texture=default\n"
    "stability=100.000000\nleveling=20.000000\nroll_damping=80.000000\nroll_limit_angle=35.000000\n"
    "roll_limit_factor=32.000000\nsteering_damping=45.000000\nsteering_strength=75.000000\n"
    "max_steering_force=400.000000\ndirect_steering=0.000000\nslow_damping_speed=40.000000\n"
    "slow_damping_factor=2.000000\nland_damping_falloff=0.250000\nland_damping_factor=2.000000\n"
    "arcade=Yes\nfront_brake=Antilock\nrear_brake=Normal\nstop_wheelies=No\nauto_shift=Yes\nauto_dab=Yes\n"
    "sticky_dab=No\nreverse_steering=Yes\nlean_indicator=Yes\n"
    "auto_clutch_rpms=5000.000000\nbrake_torque=250.000000\nrear_brake_torque=250.000000\n"
    "max_dab_speed=20.000000\nfront_sprocket_adjustment=0.000000\nrear_sprocket_adjustment=0.000000\n"
    "fork_compression_adjustment=50.000000\nfork_rebound_adjustment=50.000000\n"
    "fork_spring_rate_adjustment=50.000000\nfork_preload_adjustment=50.000000\n"
    "fork_oil_level_adjustment=50.000000\nshock_compression_adjustment=50.000000\n"
    "shock_rebound_adjustment=50.000000\nshock_spring_rate_adjustment=50.000000\n"
    "shock_preload_adjustment=50.000000\nrider_yspring=50.000000\nrider_ydamping=50.000000\n"
    "rider_zspring=50.000000\nrider_zdamping=50.000000\nrider_mass_distribution=0.330000\n"
    "video_mode=Default Fullscreen\nserver_name=localhost\n"
    "server_name_hist00=\nserver_name_hist01=\nserver_name_hist02=\nserver_name_hist03=\n"
    "server_name_hist04=\nserver_name_hist05=\nserver_name_hist06=\nserver_name_hist07=\n"
    "server_name_hist08=\nserver_name_hist09=\nserver_name_hist10=\nserver_name_hist11=\n"
    "server_name_hist12=\nserver_name_hist13=\nserver_name_hist14=\nserver_name_hist15=\n"
    "ground_detail=70.000000\nground_texture_detail=9.000000\nground_texture_dim=64x64\nground_mipmaps=Yes\n"
    "render_texture=Software\nuse_shader=Yes\nroost_density=1000.000000\nlens_flare=Yes\nhide_rider=No\n"
    "rigid_camera=No\nmodel_detail=50.000000\nmodel_texture_detail=9.000000\nfov=110.000000\n"
    "first_person_height=0.000000\nfirst_person_angle=0.000000\nvolume=10.000000\n"
    "playback_mode=Playback Only\nbillboard_optimize_lookahead=8\n"
    "throttle_key=(k)x\nfront_brake_key=(k)c\nrear_brake_key=(k)v\nleft_key=(k)left\nright_key=(k)right\n"
    "clutch_key=(k)z\nupshift_key=(k)up\ndownshift_key=(k)down\ndab_key=(k)right ctrl\nback_up_key=(k)b\n"
    "lean_forward_key=(k)n\nlean_backward_key=(k)m\npause_key=(k)pause\nstep_key=(k).\nrewind_key=(k)\\\n"
    "skip_key=(k)/\nprev_key=(k)[\nnext_key=(k)]\nconsole_key=(k)t\nscreenshot_key=(k)s\n";

TEST_F(Cfg, FirstRunWritesEveryDefaultInItsPlace)
{
    cfg_read(); // no file: nothing changes
    cfg_write();
    EXPECT_EQ(config(), default_config);
    for (const auto& e : std::filesystem::directory_iterator(home)) EXPECT_EQ(e.path().filename(), "config");
}

// What a player changes comes back, including handling values set after the stability slider, and
// the file written again is the same byte for byte.
TEST_F(Cfg, WrittenFileReadsBackAndWritesTheSameBytes)
{
    write_file(second + "rider_head-red.png", "x");
    write_file(second + "kite250f-green.png", "x");
    vfs_reset_for_tests();
    skin_lists_build_all();
    {
        stability_option.value = 40;
        cfg_apply_stability_preset(40);
        roll_damping_option.value = 13; // after the preset
        minutes_option.value = 12;
        gate_choices[5].index = 4;
        ui_choice_set_by_name(&bike_option, "kite250f(2008)");
        skin_choice_rebuild(SKIN_BIKE, bike_skin_prefixes[bike_option.index]);
        ui_choice_set_by_name(&skin_options.bike_texture, "green");
        ui_choice_set_by_name(&skin_options.head_texture, "red");
        ui_text_set(&rider_name_option, "  Ann = Rider ");
        ui_text_set(&rider_number_option, "7");
        strcpy(server_history[3], "race.example:19801");
        render_texture_option.index = 2;
        rider_mass_distribution_option.value = 0.41;
        cfg_parse_binding(&control_bindings[BINDING_THROTTLE], "(0.0625,0.9375)joy-axis-2");
        cfg_parse_binding(&control_bindings[BINDING_CLUTCH], "(-0.0625,-0.9375)joy-axis-3");
        window_size = {1024, 700};
    }
    cfg_write();
    std::string first = config();
    EXPECT_NE(first.find("\nthrottle_key=(0.062500,0.937500)joy-axis-2\n"), std::string::npos);
    {
        guard.restore(); // back to the defaults and the start-up's skin lists, then from the file
        skin_lists_build_all();
        cfg_read();
        EXPECT_EQ(roll_damping_option.value, 13);
        EXPECT_EQ(roll_limit_angle_option.value, 45); // from the preset at 40
        EXPECT_EQ(gate_choices[5].index, 4);
        EXPECT_STREQ(bike_option.texts[bike_option.index], "kite250f(2008)");
        EXPECT_STREQ(skin_options.bike_texture.texts[skin_options.bike_texture.index], "green");
        EXPECT_STREQ(rider_name_option.buffer, "  Ann = Rider ");
        EXPECT_STREQ(server_history[3], "race.example:19801");
        EXPECT_EQ(window_size.width, 1024);
        EXPECT_STREQ(control_bindings[BINDING_CLUTCH].axis_name, "joy-axis-3");
        EXPECT_EQ(control_bindings[BINDING_CLUTCH].value_at_1, -0.9375f);
        cfg_write();
        EXPECT_EQ(config(), first);
    }
    // An unbound control is not written, so the next start gives it its default again.
    control_bindings[BINDING_SCREENSHOT].key_name = nullptr;
    cfg_write();
    EXPECT_EQ(config().find("screenshot_key"), std::string::npos);
    guard.restore();
    cfg_read();
    EXPECT_STREQ(control_bindings[BINDING_SCREENSHOT].key_name, "s");
}

// The stability rows 0, 90 and 100, read from a file whose only line is the stability.
TEST_F(Cfg, StabilityLineSetsTheHandlingSettingsByInterpolation)
{
    struct row {
        const char* line;
        double roll_damping, roll_limit_angle, roll_limit_factor, direct_steering, slow_damping_factor,
            land_damping_falloff, land_damping_factor;
    };
    const row rows[] = {
        {"stability=0\n", 40, 90, 0, 1, 1, 0, 1},       {"stability=90\n", 77.5, 35, 32, 0.5, 2, 0.25, 2},
        {"stability=100\n", 80, 35, 32, 0, 2, 0.25, 2}, {"stability=30\n", 55, 45, 7.5, 1, 1.25, 0.1875, 1.75},
        {"stability=250\n", 80, 35, 32, 0, 2, 0.25, 2}, // the slider clamps first
    };
    for (const row& r : rows) {
        settings_guard each;
        roll_damping_option.value = leveling_option.value = -1;
        write_config(r.line);
        cfg_read();
        EXPECT_EQ(leveling_option.value, 20) << r.line;
        EXPECT_EQ(roll_damping_option.value, r.roll_damping) << r.line;
        EXPECT_EQ(roll_limit_angle_option.value, r.roll_limit_angle) << r.line;
        EXPECT_EQ(roll_limit_factor_option.value, r.roll_limit_factor) << r.line;
        EXPECT_EQ(direct_steering_option.value, r.direct_steering) << r.line;
        EXPECT_EQ(slow_damping_factor_option.value, r.slow_damping_factor) << r.line;
        EXPECT_EQ(land_damping_falloff_option.value, r.land_damping_falloff) << r.line;
        EXPECT_EQ(land_damping_factor_option.value, r.land_damping_factor) << r.line;
        EXPECT_EQ(steering_strength_option.value, 75) << r.line;
    }
}

TEST_F(Cfg, GraphicsPresetColumnsSetTheTenSettings)
{
    cfg_apply_graphics_preset(1); // "Use High FPS Settings"
    EXPECT_EQ(ground_detail_option.value, 50);
    EXPECT_EQ(ground_texture_dim_option.index, 1);
    EXPECT_EQ(render_texture_option.index, 2);
    EXPECT_EQ(use_shader_option.index, 0);
    EXPECT_EQ(lens_flare_option.index, 0);
    EXPECT_EQ(roost_density_option.value, 0);
    cfg_apply_graphics_preset(3); // "Use High Detail Settings"
    EXPECT_EQ(model_detail_option.value, 75);
    EXPECT_EQ(ground_texture_dim_option.index, 3);
    EXPECT_EQ(model_texture_detail_option.value, 10);
    cfg_apply_graphics_preset(4); // no such column
    EXPECT_EQ(model_detail_option.value, 75);
    cfg_apply_graphics_preset(0);
    cfg_write();
    EXPECT_EQ(config(), default_config); // the compatibility column is the default
}

TEST_F(Cfg, LegacyKeysAndBikeNames)
{
    write_file(second + "swift250f-red.png", "x");
    write_file(second + "swift250f-blue.png", "x");
    write_file(second + "tern250-old.png", "x");
    vfs_reset_for_tests();
    skin_lists_build_all();
    ASSERT_EQ(skin_options.bike_texture.count, 2); // default, old

    write_config("bike=swift250f\nbike_texture=red\nuse_fbo=No\nground_texture_distance=900\n");
    cfg_read();
    EXPECT_STREQ(bike_option.texts[bike_option.index], "swift250f(2008)");
    ASSERT_EQ(skin_options.bike_texture.count, 3); // default, blue, red
    EXPECT_STREQ(skin_options.bike_texture.texts[skin_options.bike_texture.index], "red");
    EXPECT_STREQ(render_texture_option.texts[render_texture_option.index], "Hardware/Copy");
    cfg_write();
    EXPECT_NE(config().find("\nrender_texture=Hardware/Copy\n"), std::string::npos);
    EXPECT_EQ(config().find("use_fbo"), std::string::npos);
    EXPECT_EQ(config().find("ground_texture_distance"), std::string::npos);

    // An unknown bike keeps the bike, but its skin list is rebuilt and back at "default".
    write_config("bike=moped\nuse_fbo=Yes\n");
    cfg_read();
    EXPECT_STREQ(bike_option.texts[bike_option.index], "swift250f(2008)");
    EXPECT_EQ(skin_options.bike_texture.index, 0);
    EXPECT_EQ(skin_options.bike_texture.count, 3);
    EXPECT_STREQ(render_texture_option.texts[render_texture_option.index], "Hardware/Direct");
}

// Values that do not fit leave the setting as it was; numbers are clamped; NaN never gets in.
TEST_F(Cfg, ValuesAreClampedOrRefused)
{
    const std::string long_name(80, 'n');
    write_config("minutes=75\nlaps=abc\nname=" + long_name +
                 "\nfov=1e99\nvolume=-3\nroll_damping=nan\nsteering_damping=inf\n"
                 "xres=0\nyres=-480\ndraw_fps=many\nspy=1\nrecord=Maybe\nskill=Expert\n"
                 "number=12345\nslot05=Robot (2 stroke)\nslot40=Robot\nLaps=9\nlaps =9\n"
                 "server_name_hist00=" +
                 std::string(127, 'h') + "\nserver_name_hist01=" + std::string(128, 'h') +
                 "\nnonsense=1\nno equals sign\n");
    cfg_read();
    EXPECT_EQ(minutes_option.value, 60);
    EXPECT_EQ(laps_option.value, 5);
    EXPECT_EQ(std::string(rider_name_option.buffer), long_name.substr(0, 63));
    EXPECT_EQ(fov_option.value, 170);
    EXPECT_EQ(volume_option.value, 0);
    EXPECT_EQ(roll_damping_option.value, 80);
    EXPECT_EQ(steering_damping_option.value, 45);
    EXPECT_EQ(window_size.width, 640);
    EXPECT_EQ(window_size.height, 480);
    EXPECT_EQ(show_fps, 0);
    EXPECT_EQ(spy_mode, 1);
    EXPECT_EQ(record_demo_option.index, 0);
    EXPECT_EQ(robot_skill_option.index, 2);
    EXPECT_STREQ(rider_number_option.buffer, "123");
    EXPECT_EQ(gate_choices[5].index, 3);
    // An entry holds 127 characters, as many as the "Server" text it is recalled into; one more is refused.
    EXPECT_EQ(std::string(server_history[0]), std::string(127, 'h'));
    EXPECT_STREQ(server_history[1], "");
}

// An axis end beyond the float range is kept as the largest float, written so, and read back so:
// the binding stays on its axis start after start.
TEST_F(Cfg, AxisEndsBeyondTheFloatRangeSurviveRestarts)
{
    write_config("left_key=(0.062500,1e39)cursor.axis[0]\n");
    cfg_read();
    cfg_write();
    const std::string first = config();
    for (int start = 0; start < 2; start++) {
        guard.restore();
        cfg_read();
        const control_binding& b = control_bindings[BINDING_LEFT];
        EXPECT_EQ(b.key_name, nullptr);
        EXPECT_STREQ(b.axis_name, "cursor.axis[0]");
        EXPECT_EQ(b.value_at_0, 0.0625f);
        EXPECT_EQ(b.value_at_1, FLT_MAX);
        cfg_write();
        EXPECT_EQ(config(), first);
    }
    EXPECT_EQ(first.find("inf"), std::string::npos);
}

// The tail of a line longer than the read buffer is no line of its own.
TEST_F(Cfg, OverlongLinesAreSkippedWhole)
{
    const std::string filler(1023, 'x');
    write_config(filler + "laps=9\n" +                       // 1029 characters: skipped
                 "name=" + std::string(1018, 'a') + "\r\n" + // exactly 1023 before the line end: read
                 "minutes=7");                               // last line without a line end
    cfg_read();
    EXPECT_EQ(laps_option.value, 5);
    EXPECT_EQ(std::string(rider_name_option.buffer), std::string(63, 'a'));
    EXPECT_EQ(minutes_option.value, 7);
}

// A write that fails half-way (here the file-size limit) leaves the old settings whole.
TEST_F(Cfg, FailedWriteKeepsTheOldFile)
{
    write_config("laps=9\n");
    laps_option.value = 3;
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000; // the file needs about four times that
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    cfg_write();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(config(), "laps=9\n");
    for (const auto& e : std::filesystem::directory_iterator(home)) EXPECT_EQ(e.path().filename(), "config");
    cfg_write();
    EXPECT_NE(config().find("\nlaps=3.000000\n"), std::string::npos);
}

TEST(CfgBinding, TextForms)
{
    struct row {
        const char* text;
        const char* key_name;
        const char* axis_name;
        float at_0, at_1;
    };
    const row rows[] = {
        {"(k)x", "x", nullptr, 0, 1},
        {"x", "x", nullptr, 0, 1},
        {"  \t(k)x", "x", nullptr, 0, 1},
        {"(k)right ctrl", "right ctrl", nullptr, 0, 1},
        {"(0.0625,0.9375)joy-0-axis-1", nullptr, "joy-0-axis-1", 0.0625f, 0.9375f},
        {"(0.5)joy-0-axis-1", "(0.5)joy-0-axis-1", nullptr, 0, 1},                    // one number: a key name, whole
        {"(0.0625,1e39)cursor.axis[0]", nullptr, "cursor.axis[0]", 0.0625f, FLT_MAX}, // past the float range
        {"(-1e39,1)cursor.axis[0]", nullptr, "cursor.axis[0]", -FLT_MAX, 1},
    };
    for (const row& r : rows) {
        control_binding b = {"Test", "old", 42, "old axis", nullptr, 7, 7, UI_RECT_NONE};
        EXPECT_EQ(cfg_parse_binding(&b, r.text), 1);
        EXPECT_STREQ(b.key_name, r.key_name) << r.text;
        EXPECT_STREQ(b.axis_name, r.axis_name) << r.text;
        EXPECT_EQ(b.key_code, 0) << r.text;
        EXPECT_EQ(b.value_at_0, r.at_0) << r.text;
        EXPECT_EQ(b.value_at_1, r.at_1) << r.text;
        char text[256];
        ASSERT_EQ(cfg_format_binding(&b, text, sizeof text), 1);
        control_binding again = b;
        cfg_parse_binding(&again, text);
        EXPECT_STREQ(again.key_name, b.key_name) << text;
        EXPECT_STREQ(again.axis_name, b.axis_name) << text;
        EXPECT_EQ(again.value_at_1, b.value_at_1) << text;
    }
}

// Overwrite mode types over the terminator, so a shorter text leaves nothing of the longer behind.
TEST(UiSet, TextKeepsAZeroTailAndTheCaretInside)
{
    char buffer[8];
    memset(buffer, 'z', sizeof buffer);
    text_option entry = {"Number", 7, buffer, 6, 0, UI_RECT_NONE};
    ui_text_set(&entry, "123456789");
    EXPECT_EQ(std::string(buffer, 8), std::string("1234567\0", 8));
    ui_text_set(&entry, "12");
    EXPECT_EQ(std::string(buffer, 8), std::string("12\0\0\0\0\0\0", 8));
    EXPECT_EQ(entry.caret, 2);

    const char* texts[] = {"No", "Yes"};
    choice_option choice = {"Test", texts, 2, 1, UI_RECT_NONE};
    EXPECT_EQ(ui_choice_set_by_name(&choice, "yes"), 0); // case counts
    EXPECT_EQ(choice.index, 1);
    EXPECT_EQ(ui_choice_set_by_name(&choice, "No"), 1);
    EXPECT_EQ(choice.index, 0);
    choice_option empty = {"Empty", nullptr, 0, 0, UI_RECT_NONE};
    EXPECT_EQ(ui_choice_set_by_name(&empty, "No"), 0);

    number_option slider = {"Test", 5, 1, 0, 0.33, UI_RECT_NONE, 0, 0};
    EXPECT_EQ(ui_slider_set_from_string(&slider, " 2.5 and more"), 1);
    EXPECT_EQ(slider.value, (double)0.33f); // both bounds at single precision
    EXPECT_EQ(ui_slider_set_from_string(&slider, "x2"), 0);
}

} // namespace
