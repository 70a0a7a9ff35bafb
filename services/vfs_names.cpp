// Data-file names, the search folders, the home folder and the game-data check.
#include "services/vfs.h"
#include "services/vf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/vexa.h"
#include "services/rmd160.h"

// The build's expected digest. Programs that look for the game data link the generated definition
// (made by the data generator from the zzzz.kaf it writes); others get this one, which matches nothing.
__attribute__((weak)) extern const char vfs_data_digest[41] = "0000000000000000000000000000000000000000";

extern char** environ;

static std::vector<std::string> search_dirs;
static bool search_built;

char* vfs_path_join(const char* first, const char* second)
{
    if (!first || !second) return nullptr;
    size_t a = strlen(first), b = strlen(second);
    char* out = (char*)malloc(a + b + 1);
    if (!out) return nullptr;
    size_t n = 0;
    for (const char* part : {first, second})
        for (const char* p = part; *p; p++) {
            char c = *p == '\\' ? '/' : *p;
            if (c == '/' && n > 0 && out[n - 1] == '/') continue;
            out[n++] = c;
        }
    out[n] = 0;
    return out;
}

static void add_search_dir(const char* folder)
{
    char* joined = vfs_path_join(folder, "/");
    if (joined) {
        search_dirs.push_back(joined);
        free(joined);
    }
}

// The local application-data folder as the XDG rules give it; empty when there is none.
static std::string app_data_folder()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share";
    return "";
}

static void build_search_dirs()
{
    search_built = true;
    search_dirs.clear();
    std::string app = app_data_folder();
    if (!app.empty()) {
        char* home = vfs_path_join(app.c_str(), "/Skarvel/");
        if (home) {
            search_dirs.push_back(home);
            free(home);
        }
    }
    // An empty SKARVEL_HOME would make the file-system root a search folder: treat it as unset.
    const char* data_home = getenv("SKARVEL_HOME");
    if (data_home && data_home[0]) {
        add_search_dir(data_home);
        return;
    }
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || n >= (ssize_t)sizeof exe) return; // unknown or cut short: unavailable
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (!slash) return;
    *slash = 0;
    add_search_dir(exe);
}

const char* vfs_search_dir(int32_t index)
{
    if (!search_built) build_search_dirs();
    if (index < 0 || index >= (int32_t)search_dirs.size()) return nullptr;
    return search_dirs[(size_t)index].c_str();
}

int32_t vfs_search_count()
{
    if (!search_built) build_search_dirs();
    return (int32_t)search_dirs.size();
}

void vfs_forget_search_dirs()
{
    search_dirs.clear();
    search_built = false;
}

int vfs_data_name_ok(const char* rest)
{
    // "@" names come from track files, demos and the server: they must stay inside a search folder.
    if (!rest || !rest[0] || rest[0] == '/' || rest[0] == '\\') return 0;
    const char* seg = rest;
    for (const char* p = rest;; p++) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - seg == 2 && seg[0] == '.' && seg[1] == '.') return 0;
            if (*p == 0) return 1;
            seg = p + 1;
        }
    }
}

void vfs_make_parents(const char* path)
{
    size_t n = strlen(path);
    if (n >= 1024) return;
    char buf[1024];
    memcpy(buf, path, n + 1);
    for (size_t i = 1; i < n; i++)
        if (buf[i] == '/' && buf[i - 1] != '/') {
            buf[i] = 0;
            mkdir(buf, 0755);
            buf[i] = '/';
        }
}

void vfs_open_home_folder()
{
    const char* home = vfs_search_dir(0);
    if (!home) return;
    vfs_make_parents(home);
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // An argument list, never a shell: the folder name may hold any character.
    char program[] = "xdg-open";
    char* argv[] = {program, folder.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
    int status;
    waitpid(pid, &status, 0); // the program ends right after; xdg-open returns once the browser is up
}

int vfs_digest_file_head(const char* path, uint8_t digest[20])
{
    FILE* f = vf_fopen_regular(path, "rb");
    if (!f) return 0;
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    uint8_t piece[256];
    int64_t left = 1048576;
    while (left > 0) {
        size_t got = fread(piece, 1, sizeof piece, f);
        rmd160_update(&ctx, piece, (int32_t)got);
        left -= (int64_t)got;
        if (got < sizeof piece) break;
    }
    int ok = !ferror(f);
    fclose(f);
    if (!ok) return 0;
    rmd160_final(&ctx);
    memcpy(digest, ctx.digest, 20);
    return 1;
}

int vfs_check_data(const char* expected_hex)
{
    for (int32_t i = 0; const char* dir = vfs_search_dir(i); i++) {
        std::string path = std::string(dir) + "zzzz.kaf";
        if (path.size() > VFS_PATH_MAX) continue;
        uint8_t digest[20];
        if (vfs_digest_file_head(path.c_str(), digest) && rmd160_hex_equal(expected_hex, digest)) return 1;
    }
    return 0;
}

int vfs_locate_data()
{
    if (const char* home = vfs_search_dir(0)) {
        vfs_make_parents(home);
        // A cut path would name another file: no hand-over then.
        std::string handover = std::string("VEXA_LOGFILE=") + home + "lastlog.txt";
        if (handover.size() <= VFS_PATH_MAX) vexa_log("%s", handover.c_str());
    }
    return vfs_check_data(vfs_data_digest);
}
