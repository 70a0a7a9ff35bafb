// The file table: every loose file below the search folders and every .kaf archive member.
#include "services/vfs.h"
#include "services/vf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "services/mem.h"

// The starting folder is depth 0, so folders down to depth 32 are read and those below them are
// not.
enum { SCAN_DEPTH_MAX = 32 };

static std::vector<vfs_entry> table;
static std::vector<const char*> names;
static std::deque<std::string> strings; // owns every path and member name; addresses stay put
static bool table_built;

// The pointer stays valid until vfs_reset_for_tests clears strings.
static const char* keep(std::string text)
{
    strings.push_back(std::move(text));
    return strings.back().c_str();
}

// For equal names the lower source comes first, so a home folder file stands before one from the
// second folder, and both before archive members.
int vfs_entry_cmp(const vfs_entry* a, const vfs_entry* b)
{
    int c = strcmp(a->name, b->name);
    if (c) return c;
    return a->source < b->source ? -1 : a->source > b->source;
}

static void sort_table()
{
    // Stable, so that equal names from one archive keep their directory order.
    std::stable_sort(table.begin(), table.end(),
                     [](const vfs_entry& a, const vfs_entry& b) { return vfs_entry_cmp(&a, &b) < 0; });
}

// Device and inode identify a folder whatever path led to it.
typedef std::set<std::pair<dev_t, ino_t>> folder_set;

static void scan(const char* folder, int32_t prefix_length, int32_t source, folder_set& seen, int depth)
{
    struct stat st;
    // The folder is recorded before its contents are read, so a link back to a parent ends here
    // instead of recursing.
    if (stat(folder, &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second)
        return; // a folder reached again through a link: its files are in already
    DIR* dir = opendir(folder);
    if (!dir) return;
    // Exactly one slash ends the base, so a folder given with a single trailing '/' keeps its
    // length and prefix_length still cuts at the right place.
    std::string base = folder;
    while (!base.empty() && base.back() == '/') base.pop_back();
    base += '/';
    while (dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        std::string path = base + e->d_name;
        // stat follows links, so linked files and folders are taken in; a link that leads nowhere
        // is skipped.
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < SCAN_DEPTH_MAX) scan(path.c_str(), prefix_length, source, seen, depth + 1);
        } else if ((int32_t)path.size() >= prefix_length) {
            const char* kept = keep(path);
            // name points into the kept path. With folder "/g/d/" and prefix 5, "/g/d/a/b.ter" is
            // listed as "a/b.ter".
            table.push_back({kept, kept + prefix_length, 0, (int64_t)st.st_size, source});
        }
    }
    closedir(dir);
}

void vfs_scan_dir(const char* folder, int32_t prefix_length, int32_t source)
{
    // A new set for each call: a folder reachable from both search folders is listed under each.
    folder_set seen;
    scan(folder, prefix_length, source, seen, 0);
}

static void warn_archive(const char* path, const char* why)
{
    char line[1024];
    // The path is capped at 900 characters so that the reason still fits in the line.
    snprintf(line, sizeof line, "Warning: archive '%.900s' skipped: %s", path, why);
    con_print(line);
}

// Gives member names the single slashes that loose names have, so that the two compare equal.
static std::string collapse_slashes(const char* text)
{
    std::string out;
    for (const char* p = text; *p; p++)
        if (*p != '/' || out.empty() || out.back() != '/') out += *p;
    return out;
}

// Adds the members of one archive, or nothing when its directory is damaged.
static void read_archive(const char* path, int32_t source)
{
    // An archive starts with text lines of a size, one separator and a path, ended by a line "-";
    // the members' bytes follow back to back in the same order.
    FILE* f = vf_fopen_regular(path, "rb");
    if (!f) return;
    struct stat st;
    int64_t file_size = fstat(fileno(f), &st) == 0 ? (int64_t)st.st_size : 0;
    struct member {
        std::string name;
        int64_t size;
    };
    std::vector<member> members;
    int64_t directory_length = 0;
    char line[1024];
    const char* fault = nullptr;
    for (;;) {
        if (!fgets(line, sizeof line, f)) {
            fault = "directory ends early";
            break;
        }
        size_t n = strlen(line);
        // Counted before the newline is stripped, since the sum must be the real position of the
        // first member's data.
        directory_length += (int64_t)n;
        // Also catches a line holding a zero byte, where strlen stops before the newline.
        if (n == 0 || line[n - 1] != '\n') {
            fault = "directory line too long or unfinished";
            break;
        }
        line[--n] = 0;
        if (!strcmp(line, "-")) break;
        if (line[0] == '-' || line[0] == '+') {
            fault = "bad member size";
            break;
        }
        if (line[0] < '0' || line[0] > '9') {
            fault = "bad directory line";
            break;
        }
        int64_t size = 0;
        const char* p = line;
        for (; *p >= '0' && *p <= '9'; p++) {
            // Below this bound size * 10 + 9 still fits in 64 bits.
            if (size > (INT64_MAX - 9) / 10) {
                fault = "bad member size";
                break;
            }
            size = size * 10 + (*p - '0');
        }
        if (fault) break;
        // One separator, then the path; a line with no path keeps its bytes but lists no name.
        members.push_back({*p ? collapse_slashes(p + 1) : std::string(), size});
    }
    fclose(f);
    if (!fault) {
        int64_t offset = directory_length;
        for (const member& m : members) {
            // Compared by subtraction because adding a huge size to offset could overflow. When
            // fstat failed, file_size is 0 and any member at all is refused.
            if (m.size > file_size - offset) {
                fault = "member runs past the end";
                break;
            }
            offset += m.size;
        }
    }
    if (fault) {
        warn_archive(path, fault);
        return;
    }
    // Rows are added only after all members passed. Example: lines "5 a.ter", "7 b" and "-" take 8
    // + 4 + 2 = 14 bytes, so a.ter begins at 14 and b at 19. path is stored as given, so it must
    // live as long as the table.
    int64_t offset = directory_length;
    for (const member& m : members) {
        if (!m.name.empty()) table.push_back({path, keep(m.name), offset, m.size, source});
        offset += m.size;
    }
}

static void build_table()
{
    table_built = true;
    table.clear();
    names.clear();
    int32_t folders = vfs_search_count();
    for (int32_t i = 0; i < folders; i++) {
        const char* dir = vfs_search_dir(i);
        vfs_scan_dir(dir, (int32_t)strlen(dir), i);
    }
    // Sorting the loose files first fixes the order in which archives are met, and with it their
    // source numbers: with two folders the first archive gets 2.
    sort_table();
    int32_t archive = folders;
    // read_archive appends to the table, so the loop must stop at the loose rows and use indexes,
    // which survive a reallocation.
    size_t loose = table.size();
    for (size_t i = 0; i < loose; i++) {
        const char* name = table[i].name;
        size_t n = strlen(name);
        if (n >= 5 && !strcmp(name + n - 4, ".kaf"))
            read_archive(table[i].path, archive++); // counted even when it cannot be read
    }
    sort_table();
    // The table is sorted, so equal names are neighbours and comparing with the last one drops
    // duplicates.
    for (const vfs_entry& e : table)
        if (names.empty() || strcmp(names.back(), e.name)) names.push_back(e.name);
    // Ends the list for vfs_list, which then returns a valid list even when no file was found.
    names.push_back(nullptr);
}

void vfs_init()
{
    if (!table_built) build_table();
}

const char* const* vfs_list()
{
    vfs_init();
    return names.data();
}

int32_t vfs_entry_count()
{
    vfs_init();
    return (int32_t)table.size();
}

const vfs_entry* vfs_entry_at(int32_t index)
{
    vfs_init();
    if (index < 0 || index >= (int32_t)table.size()) return nullptr;
    return &table[(size_t)index];
}

// Takes the first match in table order. For "a.ter" the plain file sorts before "a.ter.gz" and
// wins. Names differing only in case are ordered by their bytes before source counts. gzip is
// written only on a match.
const vfs_entry* vfs_lookup(const char* rest, int* gzip)
{
    vfs_init();
    size_t n = strlen(rest);
    for (const vfs_entry& e : table) {
        if (!strcasecmp(e.name, rest)) {
            *gzip = 0;
            return &e;
        }
        if (strlen(e.name) == n + 3 && !strncasecmp(e.name, rest, n) && !strcasecmp(e.name + n, ".gz")) {
            *gzip = 1;
            return &e;
        }
    }
    return nullptr;
}

void vfs_reset_for_tests()
{
    // Pointers handed out earlier by vfs_list, vfs_entry_at or vfs_lookup are dead after this.
    table.clear();
    names.clear();
    strings.clear();
    table_built = false;
    vfs_forget_search_dirs();
}
