/*
 * Checks how names turn into places: joining paths, refusing data names that climb out of the data
 * folders, choosing the search folders from the environment, and recognising zzzz.kaf by its
 * digest. The fixture points the environment at a scratch root and resets the file layer. The
 * search list is kept after its first use, so a test that changes a variable resets the layer
 * before looking again, except where the keeping itself is tested.
 */
#include "vfs_fixture.h"

#include <unistd.h>

#include "platform/vexa.h"
#include "services/rmd160.h"

// The caller owns the result and releases it with free. Backslashes become slashes, runs collapse
// to one and a slash at the very end stays. Two empty parts give an empty string, with no slash
// put between them.
TEST(VfsPathJoin, JoinsAndCollapses)
{
    struct {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"x\\y\\\\z", "/a//b", "x/y/z/a/b"},
        {"d:\\data", "/", "d:/data/"},
        {"", "", ""},
        {"home/", "/Skarvel/", "home/Skarvel/"},
        {"//", "x", "/x"},
    };
    for (const auto& c : cases) {
        char* joined = vfs_path_join(c.a, c.b);
        ASSERT_TRUE(joined);
        EXPECT_STREQ(joined, c.joined) << c.a << " + " << c.b;
        free(joined);
    }
    EXPECT_EQ(vfs_path_join(nullptr, "a"), nullptr);
    EXPECT_EQ(vfs_path_join("a", nullptr), nullptr);
}

// Only a whole ".." part is refused: "a..b/c" and "..x" pass. "tracks/.." fails although it would
// stay inside, so the parts decide, not where the path ends up.
TEST(VfsDataName, RefusesNamesThatLeaveTheFolders)
{
    struct {
        const char* rest;
        int ok;
    } cases[] = {
        {"config", 1},
        {"tracks/foo/terrain.hf", 1},
        {"a..b/c", 1},
        {"..x", 1},
        {"./config", 1},
        {"", 0},
        {"/etc/passwd", 0},
        {"\\etc", 0},
        {"..", 0},
        {"../config", 0},
        {"tracks/../../x", 0},
        {"tracks\\..\\x", 0},
        {"tracks/..", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(vfs_data_name_ok(c.rest), c.ok) << c.rest;
}

using VfsSearch = VfsRoot;

TEST_F(VfsSearch, HomeThenSkarvelHome)
{
    EXPECT_EQ(vfs_search_count(), 2);
    EXPECT_EQ(std::string(vfs_search_dir(0)), home);
    EXPECT_EQ(std::string(vfs_search_dir(1)), second);
    EXPECT_EQ(vfs_search_dir(-1), nullptr);
    EXPECT_EQ(vfs_search_dir(2), nullptr);
}

TEST_F(VfsSearch, BuiltOnceForTheRun)
{
    // This first lookup builds the list; without it the setenv below would still be seen.
    EXPECT_EQ(std::string(vfs_search_dir(1)), second);
    setenv("SKARVEL_HOME", (root + "/other").c_str(), 1);
    EXPECT_EQ(std::string(vfs_search_dir(1)), second);
}

TEST_F(VfsSearch, SkarvelHomeBackslashesBecomeSlashes)
{
    setenv("SKARVEL_HOME", (root + "\\qv\\\\data").c_str(), 1);
    vfs_reset_for_tests();
    EXPECT_EQ(std::string(vfs_search_dir(1)), root + "/qv/data/");
}

TEST_F(VfsSearch, ProgramFolderWithoutSkarvelHome)
{
    char exe[4096];
    // readlink adds no terminator, so one byte is held back for it. The + 1 after rfind keeps the
    // slash that search folders end in.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string folder = std::string(exe).substr(0, std::string(exe).rfind('/') + 1);
    for (const char* value : {(const char*)nullptr, ""}) {
        if (value)
            setenv("SKARVEL_HOME", value, 1);
        else
            unsetenv("SKARVEL_HOME");
        vfs_reset_for_tests();
        ASSERT_EQ(vfs_search_count(), 2);
        EXPECT_EQ(std::string(vfs_search_dir(1)), folder);
    }
}

TEST_F(VfsSearch, HomeFromHomeWhenXdgUnsetOrRelative)
{
    // A relative XDG_DATA_HOME is ignored like a missing one, and the folder then comes from HOME.
    for (const char* xdg : {(const char*)nullptr, "relative/share"}) {
        if (xdg)
            setenv("XDG_DATA_HOME", xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        vfs_reset_for_tests();
        EXPECT_EQ(std::string(vfs_search_dir(0)), root + "/nohome/.local/share/Skarvel/");
    }
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    vfs_reset_for_tests();
    // No application-data folder: the second folder moves up and serves as the home folder.
    EXPECT_EQ(vfs_search_count(), 1);
    EXPECT_EQ(std::string(vfs_search_dir(0)), second);
}

using VfsData = VfsRoot;

static std::string pattern_bytes(size_t size)
{
    std::string data(size, 0);
    uint32_t x = 99;
    for (auto& c : data) {
        x = x * 1664525u + 1013904223u;
        c = (char)(x >> 24);
    }
    return data;
}

static std::string hex_digest(const std::string& data)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, data.data(), (int32_t)data.size());
    rmd160_final(&ctx);
    // 20 digest bytes make 40 digits plus the terminator. Each snprintf writes two digits and a
    // zero, which the next one overwrites.
    char out[41];
    for (int i = 0; i < 20; i++) snprintf(out + 2 * i, 3, "%02X", ctx.digest[i]);
    return out;
}

TEST_F(VfsData, AcceptsTheRightFirstMebibyteOnly)
{
    const size_t mib = 1048576;
    std::string data = pattern_bytes(mib + 5000);
    std::string expected = hex_digest(data.substr(0, mib));

    EXPECT_EQ(vfs_check_data(expected.c_str()), 0); // no zzzz.kaf anywhere yet
    write_file(second + "zzzz.kaf", data);
    EXPECT_EQ(vfs_check_data(expected.c_str()), 1);

    std::string after = data;
    after[mib + 10] ^= 1; // beyond the first mebibyte: still the game data
    write_file(second + "zzzz.kaf", after);
    EXPECT_EQ(vfs_check_data(expected.c_str()), 1);

    // The first byte, one inside and the last one covered, 1048575. With the harmless change at
    // mib + 10 above, they bracket the limit from both sides.
    for (size_t at : {(size_t)0, (size_t)1000, mib - 1}) {
        std::string changed = data;
        changed[at] ^= 0x40;
        write_file(second + "zzzz.kaf", changed);
        EXPECT_EQ(vfs_check_data(expected.c_str()), 0) << "byte " << at << " changed";
    }
}

TEST_F(VfsData, ShortArchiveAndHomeFolder)
{
    std::string data = pattern_bytes(3000);
    write_file(home + "zzzz.kaf", data);
    EXPECT_EQ(vfs_check_data(hex_digest(data).c_str()), 1);
    // An archive shorter than a mebibyte is digested whole, so the digest of its first 2999 bytes
    // must not match.
    EXPECT_EQ(vfs_check_data(hex_digest(data.substr(0, 2999)).c_str()), 0);
    EXPECT_EQ(vfs_check_data("not a digest"), 0);
}

TEST_F(VfsData, LocateCreatesTheHomeFolderAndHandsTheLogOver)
{
    ASSERT_FALSE(std::filesystem::exists(home));
    write_file(second + "zzzz.kaf", "-\n");
    // The log opens on its first message, so the hand-over is watched in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must both exit with 0 and print "handed over"; otherwise it prints the log. It
    // clears VEXA_LOGFILE so that the log goes to the home folder, and closes the log before
    // reading it.
    EXPECT_EXIT(
        {
            unsetenv("VEXA_LOGFILE");
            int found = vfs_locate_data(); // this fixture's zzzz.kaf is not the generated data
            vexa_log("after the hand-over\n");
            vexa_log_close();
            std::string log = read_file(home + "lastlog.txt");
            bool ok = found == 0 && std::filesystem::is_directory(home) &&
                log.find("Logfile \"" + home + "lastlog.txt\" opened") != std::string::npos &&
                log.find("] after the hand-over\n") != std::string::npos &&
                log.find("VEXA_LOGFILE=") == std::string::npos;
            fprintf(stderr, "%s", ok ? "handed over" : log.c_str());
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "handed over");
}

TEST_F(VfsData, OpenHomeFolderPassesThePathAsOneArgument)
{
    // A home folder whose name a shell would expand; a stand-in xdg-open records its arguments.
    std::string odd = root + "/my data $(touch " + root + "/pwned); 'x'";
    setenv("XDG_DATA_HOME", odd.c_str(), 1);
    vfs_reset_for_tests();
    std::string bin = root + "/bin";
    // Prints the argument count, then each argument on its own line, so a path split at its spaces
    // would not give "1".
    write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + root + "/args'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    vfs_open_home_folder();
    setenv("PATH", old_path.c_str(), 1);

    EXPECT_TRUE(std::filesystem::is_directory(odd + "/Skarvel"));
    // Read straight after the call, so vfs_open_home_folder has to wait for the program to finish.
    EXPECT_EQ(read_file(root + "/args"), "1\n" + odd + "/Skarvel\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/pwned"));
}
