// The track editor as a player uses it: the real program under Xvfb, keys and clicks through the X
// server, the track's files in the home folder; the scene export rendered by POV-Ray.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>

#include "services/img.h"
#include "skarvel_fixture.h"

using namespace skarvel_run;

namespace {

// Heights of a saved ground: the 16-bit picture scaled into the range of its one-line header.
struct saved_ground {
    std::vector<float> heights;
    int32_t side = 0;
    float min = 0, max = 0;
};

saved_ground read_ground(const fs::path& folder)
{
    saved_ground g;
    int level = 0;
    float cell = 0;
    std::istringstream(read_file(folder / "terrain.hf")) >> level >> cell >> g.min >> g.max;
    uint16_t* samples = nullptr;
    int32_t w = 0, h = 0;
    if (!img_read_png16((folder / "terrain.png").c_str(), &samples, &w, &h)) return g;
    g.side = w;
    for (int32_t i = 0; i < w * h; i++) g.heights.push_back(g.min + (g.max - g.min) * samples[i] / 65535.0f);
    std::free(samples);
    return g;
}

struct SkarvelEditor : SkarvelRun {
    fs::path home_track() { return dir / "home" / "Skarvel" / "quarry"; }
    void click(int x, int y)
    {
        send("mousemove --window $w " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
};

TEST_F(SkarvelEditor, RaiseSaveExportAndUndo)
{
    fs::create_directories(config().parent_path());
    std::ofstream(config()) << "video_mode=Windowed\n";
    ASSERT_TRUE(start({}, {"--editor", "--track", "quarry"}));
    wait_for_window();
    key("Escape"); // the main menu that opened over the race
    key("Tab");    // the editor view
    click(400, 300);
    key("s");
    ASSERT_TRUE(running()) << read_file(dir / "log");

    const fs::path folder = home_track();
    ASSERT_TRUE(fs::exists(folder / "edinfo")) << read_file(dir / "log");
    const std::string hf = read_file(folder / "terrain.hf");
    EXPECT_EQ(std::count(hf.begin(), hf.end(), '\n'), 1) << hf;
    const saved_ground original = read_ground(fs::path(SKARVEL_DATA_DIR) / "quarry");
    const saved_ground raised = read_ground(folder);
    ASSERT_EQ(raised.side, original.side);
    ASSERT_GT(raised.side, 0);
    float most = 0;
    for (size_t i = 0; i < raised.heights.size(); i++) most = std::max(most, raised.heights[i] - original.heights[i]);
    EXPECT_GT(most, 4.0f); // Strength 3 raises by up to 8 ft under the click

    key("p");
    ASSERT_TRUE(fs::exists(folder / "track.pov")) << read_file(dir / "log");
    const std::string pov = read_file(folder / "track.pov");
    // A scene of the user's own around it: a macro per billboard texture, a camera, a light.
    std::string scene = "#version 3.7;\n";
    std::set<std::string> macros;
    const std::regex call("\n\t([A-Za-z0-9_]+)\\(\\)\n");
    for (auto m = std::sregex_iterator(pov.begin(), pov.end(), call); m != std::sregex_iterator(); ++m)
        macros.insert((*m)[1]);
    for (const std::string& name : macros)
        scene += "#macro " + name + "() sphere { <0, 2, 0>, 2 pigment { rgb <0, 0.5, 0> } } #end\n";
    scene += "#include \"track.pov\"\n"
             "camera { location <400, 500, -300> look_at <400, 0, 400> }\n"
             "light_source { <1000, 2000, -1000> color rgb 1 }\n"
             "object { ground pigment { rgb <0.6, 0.5, 0.3> } }\n"
             "object { billboards }\n";
    std::ofstream(folder / "scene.pov") << scene;
    const std::string render = "cd '" + folder.string() + "' && povray +Iscene.pov +Oscene.png +W64 +H48 -D +L'" +
        std::string(SKARVEL_DATA_DIR) + "' > povray.txt 2>&1";
    EXPECT_EQ(std::system(render.c_str()), 0) << read_file(folder / "povray.txt");
    EXPECT_TRUE(fs::exists(folder / "scene.png"));

    // Another stroke on the same spot, taken back: the saved ground is the first save's again.
    click(400, 300);
    key("BackSpace");
    key("s");
    const saved_ground undone = read_ground(folder);
    ASSERT_EQ(undone.heights.size(), raised.heights.size());
    const float step = (raised.max - raised.min) / 65535.0f;
    float worst = 0;
    for (size_t i = 0; i < undone.heights.size(); i++)
        worst = std::max(worst, std::fabs(undone.heights[i] - raised.heights[i]));
    EXPECT_LE(worst, step * 1.001f);
    ASSERT_TRUE(running());
}

} // namespace
