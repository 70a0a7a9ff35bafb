// The game online, from the command line, against the test race server on the loopback interface:
// a race from connecting to the server's end with the fake rider in it, the online demo it
// recorded played back, a server that misbehaves in every way it can, and a track that differs.
#include "tests/program/skarvel_fixture.h"

#include <cstdio>

#include "common/globals.h"
#include "services/gl_test_window.h"
#include "services/vfs.h"
#include "world/ter.h"
#include "world/track.h"

using namespace skarvel_run;

namespace {

// The hash this client computes for quarry: the track loaded here once, as the game loads it.
std::string quarry_hash()
{
    static std::string hex;
    if (!hex.empty()) return hex;
    setenv("SKARVEL_HOME", SKARVEL_DATA_DIR, 1);
    vfs_reset_for_tests();
    if (!gl_test_window()) return "";
    current_terrain = &ter_record;
    static char name[] = "quarry";
    track_dir = name;
    if (track_load()) {
        char digits[41];
        for (int i = 0; i < 20; i++) snprintf(digits + 2 * i, 3, "%02x", track_hash[i]);
        hex = digits;
    }
    track_free();
    track_dir = nullptr;
    unsetenv("SKARVEL_HOME");
    vfs_reset_for_tests();
    return hex;
}

// The test server as a child process; its output in a file of the run's folder.
struct test_server {
    pid_t pid = 0;
    fs::path out;
    int port = 0;

    bool start(const fs::path& dir, std::vector<std::string> args)
    {
        out = dir / "server.out";
        std::string program = std::string(SKARVEL_DATA_DIR) + "/skarvel_test_server";
        std::vector<char*> argv{program.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        bool ok = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&fa);
        if (!ok) return pid = 0, false;
        for (int i = 0; i < 100 && !port; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sscanf(read_file(out).c_str(), "port %d", &port);
        }
        return port != 0;
    }
    // Waits for the server to end by itself (killed after seconds); its report.
    std::map<std::string, double> finish(int seconds)
    {
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (pid && waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pid = 0;
        std::map<std::string, double> report;
        std::istringstream lines(read_file(out));
        std::string key;
        for (double v; lines >> key >> v;) report[key] = v;
        return report;
    }
    ~test_server()
    {
        if (pid) finish(0);
    }
};

struct SkarvelOnline : SkarvelRun {
    test_server server;
    std::string hash = quarry_hash();

    void SetUp() override
    {
        SkarvelRun::SetUp();
        ASSERT_EQ(hash.size(), 40u);
        fs::create_directories(config().parent_path());
        std::ofstream(config()) << "video_mode=Windowed\nxres=320\nyres=240\nrecord=Yes\n";
    }
    void start_game(std::vector<std::string> more = {})
    {
        std::vector<std::string> args{"--connect", "skarvel:127.0.0.1:" + std::to_string(server.port)};
        args.insert(args.end(), more.begin(), more.end());
        ASSERT_TRUE(start({}, args));
    }
    // Waits until the log holds text (at most seconds).
    void wait_for_log(const std::string& text, int seconds = 20)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (read_file(dir / "log").find(text) == std::string::npos && running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    static long resident_kb(pid_t pid)
    {
        std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return 0;
    }
};

} // namespace

TEST_F(SkarvelOnline, RaceFromConnectingToTheServersEnd)
{
    ASSERT_TRUE(server.start(dir,
                             {"--hash", hash, "--laps", "1", "--start-tick", "640", "--race-seconds", "8", "--races",
                              "2", "--timeout", "100"}));
    start_game({"--password", "hunter2"});
    auto report = server.finish(110);
    wait_for_log("Disconnected");
    EXPECT_TRUE(running()) << "the game goes on offline";
    // Ended as a player ends it, so the recording under way ends whole and takes its name.
    kill(pid, SIGTERM);
    run_result r = skarvel_process::finish(60);
    expect_in_order(r.log,
                    {"Contacting server", "Sending client info", "Sending track acknowledgment",
                     "Sending bike acknowledgment 3", "1 laps", "Welcome to the test server", "Arcade physics disabled",
                     "Sending restart", "Sending track acknowledgment", "Sending bike acknowledgment 3", "1 laps",
                     "Race 2", "Race over", "Disconnecting", "Disconnected"});
    EXPECT_EQ(r.log.find("Client track modified"), std::string::npos);
    EXPECT_EQ(r.log.find("sendto error"), std::string::npos);
    EXPECT_EQ(r.log.find("hunter2"), std::string::npos) << "the password is never logged";
    // 32 bike states a second (a loaded machine may stretch the steps a little).
    EXPECT_GE(report["bike_states"], 200);
    EXPECT_NEAR(report["state_rate"], 32, 4);
    EXPECT_EQ(report["disconnects"], 1);
    EXPECT_GE(report["acks"], 6) << "the server's reliables and the fake rider's crossings";
    // The online demo of the second race: this rider and the fake rider, 127 ticks behind the race.
    const std::string demo = read_file(dir / "home" / "Skarvel" / "demos" / "default.skdemo");
    ASSERT_EQ(demo.rfind("SK05 2 0 1 640\nquarry\n", 0), 0u) << demo.substr(0, 200);
    size_t header = 0;
    for (int lines = 0; lines < 6 && header != std::string::npos; lines++) header = demo.find('\n', header) + 1;
    const size_t sets = (demo.size() - header) / (2 * 39);
    EXPECT_EQ((demo.size() - header) % (2 * 39), 0u);
    EXPECT_GT(sets, 128u * 5) << "frame sets for the second race's seconds";
    // Played back: the demo named on the command line brings its own track and riders.
    skarvel_process playback;
    fs::create_directories(playback.dir / "home" / "Skarvel");
    fs::copy_file(dir / "home" / "Skarvel" / "config", playback.dir / "home" / "Skarvel" / "config");
    const fs::path copy = playback.dir / "online.skdemo";
    std::ofstream(copy, std::ios::binary) << demo;
    run_result p = playback.run({{"VEXA_OPTIONS", "[quit_after_frames:200]"}}, {"--lock-fps", "60", copy.string()});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err.find("ERROR"), std::string::npos) << p.err;
}

TEST_F(SkarvelOnline, HostileServerLeavesTheGameUp)
{
    ASSERT_TRUE(server.start(
        dir, {"--hash", hash, "--mode", "hostile", "--start-tick", "640", "--race-seconds", "10", "--timeout", "100"}));
    start_game();
    long early = 0;
    for (int i = 0; i < 600 && !early; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (read_file(dir / "log").find("Welcome to the test server") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            early = resident_kb(pid);
        }
    }
    auto report = server.finish(110);
    wait_for_log("Disconnected");
    ASSERT_TRUE(running()) << read_file(dir / "stderr");
    const long late = resident_kb(pid);
    run_result r = skarvel_process::finish(0);
    EXPECT_GT(report["hostile_sent"], 10000);
    EXPECT_EQ(report["bike_states"], 0) << "a start position out of range is warm-up: no bike states";
    EXPECT_GT(early, 0);
    EXPECT_LT(late - early, 64 * 1024) << "kB grown under the storm";
    expect_in_order(r.log, {"Sending bike acknowledgment 3", "Race over", "Disconnected"});
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
}

TEST_F(SkarvelOnline, ModifiedTrackIsLeft)
{
    ASSERT_TRUE(server.start(dir, {"--hash", hash, "--mode", "wrong-hash", "--timeout", "60"}));
    start_game();
    auto report = server.finish(70);
    wait_for_log("Disconnected");
    run_result r = skarvel_process::finish(0);
    expect_in_order(r.log,
                    {"Sending bike acknowledgment 3", "Client track modified - does not match server's track (quarry)",
                     "Disconnecting", "Disconnected"});
    EXPECT_EQ(report["disconnects"], 1);
    EXPECT_EQ(report["bike_states"], 0);
}
