#include "vfs_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "services/vf_save.h"

namespace {

using VfSave = VfsRoot;

// Saves data as name; 1 when the save ended with the file replaced.
int32_t save(const char* name, const std::string& data)
{
    vf_save s;
    vf_stream* out = vf_save_begin(&s, name);
    if (!out) return 0;
    vf_write(out, data.data(), (int64_t)data.size());
    return vf_save_end(&s);
}

std::set<std::string> folder_names(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

int console_lines_with(const std::string& text)
{
    int n = 0;
    for (const auto& line : con_ring.lines) n += std::string(line).find(text) != std::string::npos;
    return n;
}

void clear_console()
{
    for (auto& line : con_ring.lines) line[0] = 0;
}

TEST_F(VfSave, WhereASaveGoes)
{
    write_file(home + "Config", "old");
    write_file(second + "results.txt", "shipped");
    struct {
        const char* name;
        std::string target; // "" = refused
    } cases[] = {
        {"@config", home + "Config"},           // the existing spelling
        {"@results.txt", home + "results.txt"}, // never the second folder, where one is found for reading
        {"@tracks/new/lines", home + "tracks/new/lines"},
        {"@../outside", ""},
        {"@", ""},
        {"@folder/", ""},
    };
    for (const auto& c : cases) {
        char target[VFS_PATH_MAX + 1] = "";
        int32_t ok = vf_save_target(c.name, target, sizeof target);
        EXPECT_EQ(ok, !c.target.empty()) << c.name;
        if (ok) {
            EXPECT_EQ(target, c.target) << c.name;
        }
    }
}

// Two writers of one file at once (two games on one home folder) never share a temporary file:
// each one's rename moves only its own whole contents into place.
TEST_F(VfSave, EachWriterHasItsOwnTemporaryFile)
{
    vf_save a, b;
    vf_stream* sa = vf_save_begin(&a, "@config");
    vf_stream* sb = vf_save_begin(&b, "@config");
    ASSERT_TRUE(sa && sb);
    EXPECT_STRNE(a.temp, b.temp);
    const std::string pid = "." + std::to_string(getpid()) + "-";
    for (const vf_save* s : {&a, &b}) {
        std::string temp = s->temp;
        EXPECT_EQ(temp.rfind(home + "config.", 0), 0u) << temp; // beside the file
        EXPECT_NE(temp.find(pid), std::string::npos) << temp;
        EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
    }
    vf_printf(sa, "first=1\nlonger=line\n");
    vf_printf(sb, "second=2\n");
    ASSERT_EQ(vf_save_end(&b), 1);
    EXPECT_EQ(read_file(home + "config"), "second=2\n");
    ASSERT_EQ(vf_save_end(&a), 1);
    EXPECT_EQ(read_file(home + "config"), "first=1\nlonger=line\n");
    EXPECT_EQ(folder_names(home), std::set<std::string>{"config"});
}

TEST_F(VfSave, AnAbandonedSaveLeavesTheOldFileAndNoTemporaryOne)
{
    write_file(home + "demos/default.skdemo", "whole old demo");
    vf_save s;
    vf_stream* out = vf_save_begin(&s, "@demos/default.skdemo");
    ASSERT_TRUE(out);
    vf_printf(out, "half a new");
    vf_save_abandon(&s);
    EXPECT_EQ(read_file(home + "demos/default.skdemo"), "whole old demo");
    EXPECT_EQ(folder_names(home + "demos"), std::set<std::string>{"default.skdemo"});
}

// A linked file is written through the link: the link stays, its target gets the contents, and the
// temporary file is made in the target's folder, so the rename never crosses file systems.
TEST_F(VfSave, ALinkIsWrittenThrough)
{
    std::filesystem::create_directories(home);
    write_file(root + "/dotfiles/skarvel-config", "old");
    std::filesystem::create_symlink("../../dotfiles/skarvel-config", home + "config");
    std::filesystem::create_symlink(root + "/dotfiles/not-yet", home + "results.txt"); // dangling
    std::filesystem::create_symlink("loop", home + "loop");
    ASSERT_EQ(save("@config", "new"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(home + "config"));
    EXPECT_EQ(read_file(root + "/dotfiles/skarvel-config"), "new");
    ASSERT_EQ(save("@results.txt", "rows"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(home + "results.txt"));
    EXPECT_EQ(read_file(root + "/dotfiles/not-yet"), "rows");
    clear_console();
    EXPECT_EQ(save("@loop", "x"), 0);
    EXPECT_EQ(console_lines_with("Can't write '@loop'"), 1);
    EXPECT_EQ(folder_names(root + "/dotfiles"), (std::set<std::string>{"not-yet", "skarvel-config"}));
}

// A file that exists but cannot be read is kept, and the failure is said once however often the
// save is tried. Root reads everything, so then the check runs as another user in a child.
TEST_F(VfSave, AnUnreadableFileIsNeverReplacedAndSaidOnce)
{
    std::filesystem::create_directories(home);
    write_file(home + "config", "the player's settings");
    chmod(home.c_str(), 0777);
    // Every folder above it must let the other user through; their modes come back afterwards.
    std::vector<std::pair<std::string, mode_t>> opened;
    for (auto p = std::filesystem::path(home).parent_path(); p != p.root_path(); p = p.parent_path()) {
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && (st.st_mode & 0001) == 0) {
            opened.push_back({p.string(), st.st_mode & 07777});
            chmod(p.c_str(), (st.st_mode & 07777) | 0001);
        }
    }
    chmod((home + "config").c_str(), 0);
    auto check = [&]() -> bool {
        vf_save_forget_reports();
        clear_console();
        bool kept = save("@config", "defaults") == 0 && save("@config", "defaults") == 0;
        return kept && console_lines_with("Can't write '@config': it exists but cannot be read") == 1 &&
            folder_names(home) == std::set<std::string>{"config"};
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
    } else {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 && check() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const auto& [path, mode] : opened) chmod(path.c_str(), mode);
    chmod((home + "config").c_str(), 0644);
    EXPECT_EQ(read_file(home + "config"), "the player's settings");
}

// The home folder on a small file system of its own (root only): read-only, then full. Nothing
// lands in the second folder, no temporary file stays, the old file stays whole, and each
// failure is said once.
TEST_F(VfSave, AReadOnlyOrFullHomeLosesNothingAndLeavesNothing)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    std::filesystem::create_directories(home);
    if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs here";
    struct unmount_at_end {
        std::string at;
        ~unmount_at_end() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{home};
    write_file(home + "config", "old settings");
    const std::set<std::string> second_before = folder_names(second);

    ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    vf_save_forget_reports();
    clear_console();
    EXPECT_EQ(save("@config", "new"), 0);
    EXPECT_EQ(save("@config", "new"), 0);
    EXPECT_EQ(save("@results.txt", "rows"), 0);
    EXPECT_EQ(console_lines_with("Can't write '@config'"), 1);
    EXPECT_EQ(console_lines_with("Can't write '@results.txt'"), 1);

    ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT, "size=64k"), 0);
    const std::string big(200 * 1024, 'x'); // more than the whole file system holds
    EXPECT_EQ(save("@config", big), 0);
    EXPECT_EQ(save("@demos/default.skdemo", big), 0);
    EXPECT_EQ(console_lines_with("Can't write '@config'"), 1); // said already
    EXPECT_EQ(console_lines_with("Can't write '@demos/default.skdemo': No space left on device"), 1);

    EXPECT_EQ(read_file(home + "config"), "old settings");
    std::set<std::string> left = folder_names(home);
    left.erase("demos"); // the folder may have been made before the disk filled
    EXPECT_EQ(left, std::set<std::string>{"config"});
    EXPECT_TRUE(folder_names(home + "demos").empty());
    EXPECT_EQ(folder_names(second), second_before);
}

} // namespace
