// The real program, run as a player starts it: its files in a temporary home folder, its log through
// VEXA_LOGFILE, its output streams in files; keys sent through the X server as a keyboard gives them.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_scratch.h"

extern char** environ;

namespace fs = std::filesystem;

namespace skarvel_run {

inline std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

struct run_result {
    int status = -1; // exit status, -1 when it did not exit by itself in time
    std::string out, err, log;
};

// One run of the game in a temporary folder of its own: killed if still running and removed with
// everything in it however the test ends.
struct skarvel_process {
    fs::path dir = test_scratch_dir("skarvel-run");
    pid_t pid = 0;

    skarvel_process() = default;
    skarvel_process(const skarvel_process&) = delete;
    skarvel_process& operator=(const skarvel_process&) = delete;
    ~skarvel_process()
    {
        if (pid) finish(0);
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Starts the game with the test's environment on top of ours; output goes to files in dir.
    bool start(std::map<std::string, std::string> env, std::vector<std::string> args = {})
    {
        env.emplace("XDG_DATA_HOME", (dir / "home").string());
        env.emplace("VEXA_LOGFILE", (dir / "log").string());
        env.emplace("SKARVEL_NO_MODAL", "1");
        std::vector<std::string> vars;
        for (char** e = environ; *e; e++) {
            std::string v = *e, name = v.substr(0, v.find('='));
            if (!env.count(name) && name != "VEXA_OPTIONS" && name != "SKARVEL_HOME") vars.push_back(v);
        }
        for (auto& [k, v] : env)
            if (v != "<unset>") vars.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = std::string(SKARVEL_DATA_DIR) + "/skarvel";
        argv.push_back(program.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int spawned = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (spawned != 0) pid = 0;
        return pid != 0;
    }

    // Waits for the game to end by itself; kills it after `seconds`.
    run_result finish(int seconds = 90)
    {
        run_result r;
        if (!pid) return r;
        int wstatus = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &wstatus, 0);
                wstatus = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid = 0;
        if (wstatus != -1 && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        r.out = read_file(dir / "stdout");
        r.err = read_file(dir / "stderr");
        r.log = read_file(dir / "log");
        return r;
    }

    // Whether the game is still running (an ended one is left for finish to collect).
    bool running()
    {
        siginfo_t info{};
        return pid && waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    run_result run(std::map<std::string, std::string> env, std::vector<std::string> args = {})
    {
        start(std::move(env), std::move(args));
        return finish();
    }

    // Each line found in the log after the one before it.
    static void expect_in_order(const std::string& log, const std::vector<std::string>& lines)
    {
        size_t at = 0;
        for (const std::string& line : lines) {
            size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
            at = found + line.size();
        }
    }

    fs::path config() { return dir / "home" / "Skarvel" / "config"; }

    // Waits until the game has opened its window and drawn its first frames.
    void wait_for_window()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Until the first frame is shown: on a loaded machine the start-up after the GL context can
        // take longer than any fixed wait, and keys sent before the menus are up are lost.
        while (read_file(dir / "log").find("First frame shown") == std::string::npos && running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::seconds(1)); // a few more frames
    }

    // xdotool input into this run's window, focused first, as a keyboard gives it. The window is looked
    // up afresh each time by this run's process id: other tests may have windows of the same name open.
    void send(const std::string& what)
    {
        std::string cmd = "for w in $(xdotool search --all --pid " + std::to_string(pid) +
            " --name '^Skarvel$' 2>/dev/null); do xdotool windowfocus --sync $w " + what + " 2>/dev/null; done";
        std::system(cmd.c_str());
        // The page-change guard swallows every later press of the frame that changed the page: a
        // player waits for the new page to show, and so does this run, also on a loaded machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    }
    void key(const char* name) { send(std::string("key ") + name); }
};

struct SkarvelRun : ::testing::Test, skarvel_process {
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
};

} // namespace skarvel_run
