// A player rebinds the throttle on Customize Controls with the keyboard alone, rides with the new key
// (the old one does nothing any more), quits, and finds the new key in "@config". Whether the bike
// moved is read from the player's own screenshots of the rider's view: still while the old key is
// held, a different view once the new one was.
#include "tests/program/skarvel_fixture.h"

#include <cctype>
#include <cstdlib>

#include "services/img.h"

using namespace skarvel_run;

namespace {

// Share of the pixels of the lower half (the ground in front of the rider, the bike, the HUD) whose
// colour differs by more than 32 in a channel; 1 when a picture is missing or the sizes differ.
double differing(const fs::path& a, const fs::path& b)
{
    uint8_t *pa = nullptr, *pb = nullptr;
    int32_t wa = 0, ha = 0, da = 0, wb = 0, hb = 0, db = 0;
    const bool read =
        img_read_png(a.c_str(), &pa, &wa, &ha, &da) == 1 && img_read_png(b.c_str(), &pb, &wb, &hb, &db) == 1;
    double share = 1;
    if (read && wa == wb && ha == hb && da == db && wa > 0 && ha > 0) {
        int64_t n = 0;
        for (int64_t i = (int64_t)wa * (ha / 2); i < (int64_t)wa * ha; i++) { // rows top first
            int worst = 0;
            for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(pa[i * da + c] - pb[i * da + c]));
            n += worst > 32;
        }
        share = (double)n / ((double)wa * (ha - ha / 2));
    }
    free(pa);
    free(pb);
    return share;
}

TEST_F(SkarvelRun, APlayerRebindsTheThrottleRidesWithItAndFindsItSaved)
{
    // The player alone on the grid, in a window of its own size.
    fs::create_directories(config().parent_path());
    std::string grid = "video_mode=Windowed\nminutes=0\nlaps=1\n";
    for (int i = 0; i < 40; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "slot%02d=", i);
        grid += key + std::string(i == 19 ? "Human" : "Empty") + "\n";
    }
    std::ofstream(config()) << grid;
    ASSERT_TRUE(start({}));
    wait_for_window();
    std::system("xdotool mousemove 1279 1023 2>/dev/null"); // no hover over the menus
    for (int i = 0; i < 7; i++) key("Down");
    key("Return"); // "Customize Controls"
    key("Down");   // "Throttle"
    key("Return"); // <<PRESS A KEY>>
    key("q");      // the new throttle
    ASSERT_TRUE(running()) << read_file(dir / "log");
    key("Escape"); // the menus close: back to the title
    key("Escape"); // the main menu
    key("Return"); // "New Race"
    key("Down");
    key("Return"); // "Start"
    // The starting gate drops 13 to 15 s after the reset and then lies still.
    std::this_thread::sleep_for(std::chrono::seconds(18));
    const fs::path home = dir / "home" / "Skarvel";
    key("s"); // screenshot001: standing at the gate
    send("keydown x");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    send("keyup x");
    key("s"); // screenshot002: the old key moved nothing
    send("keydown q");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    key("s"); // screenshot003: riding
    send("keyup q");
    ASSERT_TRUE(running()) << read_file(dir / "log");
    key("Escape");
    for (int i = 0; i < 8; i++) key("Down");
    key("Return"); // "Quit"
    key("q");      // any key on the exit screen
    run_result r = finish(30);
    ASSERT_EQ(r.status, 0) << r.err << r.log;

    ASSERT_TRUE(fs::exists(home / "screenshot003.png")) << r.log;
    EXPECT_LT(differing(home / "screenshot001.png", home / "screenshot002.png"), 0.05) << "the old key moved the bike";
    EXPECT_GT(differing(home / "screenshot002.png", home / "screenshot003.png"), 0.2) << "the new key did not ride";

    const std::string saved = read_file(config());
    const size_t at = saved.find("\nthrottle_key=(k)");
    ASSERT_NE(at, std::string::npos) << saved;
    std::string name = saved.substr(at + 17, saved.find('\n', at + 1) - at - 17);
    for (char& c : name) c = (char)std::tolower((unsigned char)c);
    EXPECT_EQ(name, "q") << saved;
    EXPECT_NE(saved.find("\nfront_brake_key=(k)c\n"), std::string::npos) << "the other controls keep theirs";
}

} // namespace
