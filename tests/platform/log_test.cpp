// The log: opened once by VEXA_LOGFILE or the hand-over, stamped lines, append mode, last error.
#include "tests/platform/test_support.h"

#include <cstdio>
#include <regex>
#include <thread>

namespace {

// Drives the log through its whole life and reads the file back to check it. The target comes from
// VEXA_LOGFILE or, failing that, from a first message of the form "VEXA_LOGFILE=path"; that first
// message settles it for the run. A test that sets the variable therefore calls vexa_log_reset
// before logging, and closes the log before reading the file. An opened log starts with two header
// lines, which the line counts and indexes below include.
TEST_F(PlatformState, LineCarriesStampOfInjectedClock)
{
    std::string path = open_log("stamp.log");
    vexa_set_clock(fake_clock);
    // Must be set before the first vexa_log, because the file is opened there and both header
    // lines take that moment's stamp.
    fake_ms = 0;
    vexa_log("first %d\n", 1);
    fake_ms = (1 * 3600 + 2 * 60 + 5) * 1000 + 500; // 1 h 2 min 5.5 s
    vexa_log("second %s\n", "line");
    // 90000 s is 25 h, and the extra 1234 ms shows as 1.23 since the stamp is cut to hundredths.
    fake_ms = 90000u * 1000 + 1234; // hours do not wrap at 24
    vexa_log("third\n");
    vexa_log_close();
    std::vector<std::string> want = {
        "[0:00:00.00] Logfile \"" + path + "\" opened",
        "[0:00:00.00] VEXA 0.31",
        "[0:00:00.00] first 1",
        "[1:02:05.50] second line",
        "[25:00:01.23] third",
    };
    EXPECT_EQ(want, read_lines(path));
}

TEST_F(PlatformState, AppendModeKeepsOldTextAndIgnoresHandOver)
{
    std::string path = scratch_dir() + "/append.log";
    std::string other = scratch_dir() + "/handed-over.log";
    // A file left by an earlier run would make the last check fail.
    remove(other.c_str());
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("old line\n", f);
    fclose(f);
    setenv("VEXA_LOGFILE", (">>" + path).c_str(), 1);
    vexa_log_reset();
    // With the variable set, this message neither switches the file nor becomes a line: the four
    // lines are the old one, two headers and "after".
    vexa_log("VEXA_LOGFILE=%s", other.c_str());
    vexa_log("after\n");
    vexa_log_close();
    std::vector<std::string> lines = read_lines(path);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("old line", lines[0]);
    EXPECT_NE(std::string::npos, lines[1].find("] Logfile \"" + path + "\" opened"));
    EXPECT_NE(std::string::npos, lines[2].find("] VEXA 0.31"));
    EXPECT_NE(std::string::npos, lines[3].find("] after"));
    EXPECT_EQ(nullptr, fopen(other.c_str(), "r"));
}

TEST_F(PlatformState, WriteModeTruncates)
{
    std::string path = scratch_dir() + "/truncate.log";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("old line\n", f);
    fclose(f);
    // A single ">" starts the file afresh, where ">>" keeps its text.
    setenv("VEXA_LOGFILE", (">" + path).c_str(), 1);
    vexa_log_reset();
    vexa_log("new\n");
    vexa_log_close();
    std::string text = read_file(path);
    EXPECT_EQ(std::string::npos, text.find("old line"));
    EXPECT_NE(std::string::npos, text.find("] new\n"));
}

TEST_F(PlatformState, HandOverOpensLogWhenVariableUnset)
{
    std::string path = scratch_dir() + "/lastlog.txt";
    remove(path.c_str());
    vexa_log("VEXA_LOGFILE=%s", path.c_str());
    vexa_log("line\n");
    vexa_log_close();
    std::vector<std::string> lines = read_lines(path);
    ASSERT_EQ(3u, lines.size()); // the hand-over itself is not a line
    EXPECT_NE(std::string::npos, lines[0].find("Logfile \"" + path + "\" opened"));
    EXPECT_NE(std::string::npos, lines[2].find("] line"));
}

TEST_F(PlatformState, EmptyVariableCountsAsUnset)
{
    std::string path = scratch_dir() + "/handed.log";
    remove(path.c_str());
    setenv("VEXA_LOGFILE", "", 1);
    vexa_log_reset();
    vexa_log("VEXA_LOGFILE=%s", path.c_str());
    vexa_log("kept\n");
    vexa_log_close();
    EXPECT_NE(std::string::npos, read_file(path).find("] kept\n"));
}

TEST_F(PlatformState, LogOpensOnlyOnFirstMessage)
{
    std::string path = scratch_dir() + "/late.log";
    // Needed so that the failed fopen at the end proves this run created no file.
    remove(path.c_str());
    vexa_log("nothing to log to\n");
    vexa_log("VEXA_LOGFILE=%s", path.c_str()); // too late: the run has no log
    vexa_log("lost\n");
    vexa_log_close();
    EXPECT_EQ(nullptr, fopen(path.c_str(), "r"));
}

TEST_F(PlatformState, UnopenableLogIsSilentlyOff)
{
    setenv("VEXA_LOGFILE", "/nonexistent-folder/x/log.txt", 1);
    vexa_log_reset();
    // The test passes if this call simply returns, as a log that cannot be opened must not stop
    // the program.
    vexa_log("goes nowhere\n");
    SUCCEED();
}

TEST_F(PlatformState, LinesFromThreadsStayWhole)
{
    std::string path = open_log("threads.log");
    std::string filler(300, 'x'); // long enough that a split write would show
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes it; filler may be captured
    // by reference because the threads are joined before it goes away.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &filler] {
            for (int i = 0; i < 200; ++i) vexa_log("thread %d line %d %s\n", t, i, filler.c_str());
        });
    for (auto& th : threads) th.join();
    vexa_log_close();
    std::vector<std::string> lines = read_lines(path);
    // Two headers plus 4 threads of 200 lines each. The order between threads is left open, so
    // each line is only matched as a whole.
    ASSERT_EQ(2u + 800u, lines.size());
    std::regex whole(R"(\[\d+:\d\d:\d\d\.\d\d\] thread \d line \d+ x{300})");
    for (size_t i = 2; i < lines.size(); ++i) ASSERT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
}

TEST_F(PlatformState, LastErrorIsLoggedAndKept)
{
    std::string path = open_log("error.log");
    // Static because vexa_set_error keeps the pointer, not a copy, so the text must outlive the
    // call. Its own newline plus the one the log adds gives the blank line expected below.
    static const char text[] = "Can't create window!\n";
    vexa_set_error(text);
    EXPECT_EQ(text, vexa_get_error()); // the pointer itself
    vexa_log_close();
    EXPECT_NE(std::string::npos, read_file(path).find("] Error: Can't create window!\n\n"));
}

TEST_F(PlatformState, MessageBoxTextGoesToStderrAndLogCut)
{
    std::string path = open_log("box.log");
    std::string long_text(2000, 'x');
    ::testing::internal::CaptureStderr();
    vexa_message_box("Error", "Out of virtual memory");
    // 2000 characters are cut to 1023. Finding a run of 1023 but none of 1024 in stderr pins the
    // exact length.
    vexa_message_box("Long", "%s", long_text.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    vexa_log_close();
    EXPECT_NE(std::string::npos, err.find("Error: Out of virtual memory\n"));
    EXPECT_NE(std::string::npos, err.find("Long: " + std::string(1023, 'x') + "\n"));
    EXPECT_EQ(std::string::npos, err.find(std::string(1024, 'x')));
    std::string log = read_file(path);
    EXPECT_NE(std::string::npos, log.find("] Error: Out of virtual memory\n"));
    EXPECT_NE(std::string::npos, log.find("] Long: " + std::string(1023, 'x') + "\n"));
}

} // namespace
