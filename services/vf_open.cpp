// Opening by real or data-file name, renaming without replacing, and safe replacement.
#include "services/vf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "services/mem.h"
#include "services/vfs.h"

static bool read_only(const char* mode) { return strchr(mode, 'r') && !strchr(mode, '+'); }

static bool is_dir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

static void warn_case(const char* name)
{
    char line[1024];
    snprintf(line, sizeof line, "Warning: case mismatch on '%.900s'", name);
    con_print(line);
}

// ---- held folder listings ----
// A track load asks for hundreds of names that exist only in another spelling or not at all (texture
// name variants); listing the folder for each costs far more than reading the files. While held,
// each folder is read once and its listing answers the holding thread's lookups.

static std::string fold_case(const char* name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

struct folder_listing {
    std::set<std::string> names;                  // every entry as spelled
    std::map<std::string, std::string> by_folded; // ASCII-lowered entry -> its byte-wise smallest spelling
};

static std::mutex listing_lock;
static int listing_holds;
static std::thread::id listing_owner;
static std::map<std::string, folder_listing> listings; // by folder path (ending in '/'); absent folders empty

void vf_hold_listings()
{
    std::lock_guard<std::mutex> hold(listing_lock);
    if (listing_holds++ == 0) listing_owner = std::this_thread::get_id();
}

void vf_release_listings()
{
    std::lock_guard<std::mutex> hold(listing_lock);
    if (listing_holds > 0 && --listing_holds == 0) listings.clear();
}

// Whatever this layer changes on disk makes the held listings stale.
static void drop_listings()
{
    std::lock_guard<std::mutex> hold(listing_lock);
    listings.clear();
}

namespace {
struct drop_listings_after {
    ~drop_listings_after() { drop_listings(); }
};
} // namespace

// The held listing of folder, read now when it is not held yet; null when this thread holds none.
// The caller holds listing_lock.
static const folder_listing* held_listing(const std::string& folder)
{
    if (listing_holds == 0 || listing_owner != std::this_thread::get_id()) return nullptr;
    auto at = listings.find(folder);
    if (at != listings.end()) return &at->second;
    folder_listing& l = listings[folder];
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            l.names.insert(e->d_name);
            std::string& best = l.by_folded[fold_case(e->d_name)];
            if (best.empty() || strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
        }
        closedir(dir);
    }
    return &l;
}

// 1 when entry exists in folder as spelled, 0 when not, -1 when no listing is held.
static int listed_as_spelled(const std::string& folder, const std::string& entry)
{
    std::lock_guard<std::mutex> hold(listing_lock);
    const folder_listing* l = held_listing(folder);
    if (!l) return -1;
    return l->names.count(entry) ? 1 : 0;
}

// The existing spelling of entry inside folder (which ends in '/'), ignoring ASCII case: the exact
// one when present, else the byte-wise smallest match, so that the choice never depends on the
// order the system lists the folder in. Only reads take the held listings.
static bool find_spelling(const std::string& folder, const std::string& entry, std::string* found, bool reading)
{
    if (reading) {
        std::lock_guard<std::mutex> hold(listing_lock);
        if (const folder_listing* l = held_listing(folder)) {
            if (l->names.count(entry)) {
                *found = entry;
                return true;
            }
            auto at = l->by_folded.find(fold_case(entry.c_str()));
            if (at == l->by_folded.end()) return false;
            *found = at->second;
            return true;
        }
    }
    if (exists(folder + entry)) {
        *found = entry;
        return true;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool any = false;
    while (dirent* e = readdir(dir))
        if (!strcasecmp(e->d_name, entry.c_str()) && (!any || strcmp(e->d_name, found->c_str()) < 0)) {
            *found = e->d_name;
            any = true;
        }
    closedir(dir);
    return any;
}

// folder + rest with every component that exists spelled as it is on disk. For reads a last
// component found only as its ".gz" form sets gzip. Returns true when a spelling differs.
static bool match_spelling(const std::string& folder, const std::string& rest, bool reading, std::string* out,
                           int* gzip)
{
    *gzip = 0;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t slash = rest.find('/', at);
        if (slash == std::string::npos) slash = rest.size();
        parts.push_back(rest.substr(at, slash - at));
        at = slash + 1;
    }
    bool changed = false;
    std::string path = folder;
    for (size_t i = 0; i < parts.size(); i++) {
        bool last = i + 1 == parts.size();
        std::string found;
        if (parts[i].empty() || !find_spelling(path, parts[i], &found, reading)) {
            if (last && reading && find_spelling(path, parts[i] + ".gz", &found, reading)) {
                *gzip = 1;
                changed = changed || found != parts[i] + ".gz";
                path += found;
                break;
            }
            // Missing from here on: the rest keeps the asked spelling.
            for (size_t j = i; j < parts.size(); j++) path += parts[j] + (j + 1 < parts.size() ? "/" : "");
            break;
        }
        changed = changed || found != parts[i];
        path += found;
        if (!last) path += '/';
    }
    *out = path;
    return changed;
}

// Opens data inside a real file: a table entry or a ".gz" file found by another spelling.
static int open_window(vf_stream* s, const char* path, int64_t offset, int64_t size, int gzip)
{
    FILE* f = vf_fopen_regular(path, "rb");
    if (!f) return 0;
    if (fseeko(f, (off_t)offset, SEEK_SET) != 0) {
        fclose(f);
        return 0;
    }
    memset(s, 0, sizeof *s);
    s->file = f;
    s->member_offset = offset;
    s->size_limit = size;
    s->consumed = 0;
    s->push_back = -1;
    s->gzip = gzip;
    s->output_read = s->output;
    if (gzip && !vf_gz_begin(s)) {
        fclose(f);
        s->file = nullptr;
        return 0;
    }
    return 1;
}

static std::string normalized(const char* rest)
{
    char* joined = vfs_path_join("", rest);
    std::string out = joined ? joined : "";
    free(joined);
    return out;
}

// False only when held listings show that neither folder + rest nor its ".gz" form exists as spelled.
static bool spelled_as_asked(const std::string& folder, const std::string& rest)
{
    std::string path = folder;
    size_t at = 0;
    for (;;) {
        const size_t slash = rest.find('/', at);
        const std::string part = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (slash == std::string::npos) {
            const int found = listed_as_spelled(path, part);
            return found != 0 || listed_as_spelled(path, part + ".gz") != 0;
        }
        const int found = listed_as_spelled(path, part);
        if (found < 0) return true;
        if (found == 0) return false;
        path += part + '/';
        at = slash + 1;
    }
}

int vf_open_into(vf_stream* s, const char* name, const char* mode)
{
    if (!s) return 0;
    s->file = nullptr; // a failed open leaves a record vf_end may still be given
    s->gzip = 0;
    if (!name || !mode) return 0;
    vfs_init();
    if (name[0] != '@') {
        std::optional<drop_listings_after> written;
        if (!read_only(mode)) written.emplace();
        return vf_open_path(s, name, mode);
    }
    std::string rest = normalized(name + 1);
    if (!vfs_data_name_ok(rest.c_str())) return 0;
    bool reading = read_only(mode);
    std::optional<drop_listings_after> written;
    if (!reading) written.emplace();
    // A write that cannot go to the home folder fails: it never lands beside the game.
    for (int32_t i = 0; const char* dir = vfs_search_dir(i); i++) {
        if (!reading && i > 0) return 0;
        std::string path = dir + rest;
        if (path.size() > VFS_NAME_MAX) continue; // cutting it would name another file
        if (reading && spelled_as_asked(dir, rest) && !is_dir(path) && vf_open_path(s, path.c_str(), mode)) return 1;
        std::string spelled;
        int gzip;
        bool changed = match_spelling(dir, rest, reading, &spelled, &gzip);
        if (reading && !changed) continue;
        if (is_dir(spelled)) {
            if (!reading) return 0;
            continue;
        }
        int ok = gzip ? open_window(s, spelled.c_str(), 0, INT32_MAX, 1) : vf_open_path(s, spelled.c_str(), mode);
        if (ok) {
            if (changed) warn_case(name);
            return 1;
        }
        if (!reading) return 0; // written data names land in the home folder or nowhere
    }
    if (!reading) return 0;
    int gzip;
    const vfs_entry* e = vfs_lookup(rest.c_str(), &gzip);
    if (!e || !open_window(s, e->path, e->offset, e->size, gzip)) return 0;
    if (strncmp(e->name, rest.c_str(), rest.size()) != 0) warn_case(name);
    return 1;
}

vf_stream* vf_open(const char* name, const char* mode)
{
    vf_stream* s = (vf_stream*)malloc(sizeof(vf_stream));
    if (!s) return nullptr;
    if (!vf_open_into(s, name, mode)) {
        free(s);
        return nullptr;
    }
    return s;
}

// A real path for rename: "@" names live in the home folder.
static bool rename_path(const char* name, std::string* out)
{
    if (name[0] != '@') {
        *out = name;
        return true;
    }
    std::string rest = normalized(name + 1);
    const char* home = vfs_search_dir(0);
    if (!home || !vfs_data_name_ok(rest.c_str()) || strlen(home) + rest.size() > VFS_NAME_MAX) return false;
    int gzip;
    match_spelling(home, rest, false, out, &gzip);
    return true;
}

int vfs_home_path(const char* name, char* out, int32_t size)
{
    std::string path;
    if (!name || !out || size <= 0 || !rename_path(name, &path) || path.size() >= (size_t)size) return 0;
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int vf_rename(const char* old_name, const char* new_name)
{
    drop_listings_after dropped;
    std::string from, to;
    if (!old_name || !new_name || !rename_path(old_name, &from) || !rename_path(new_name, &to)) return 0;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return 0;
    // File systems without the no-replace flag: a hard link fails on an existing target too.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 1;
    }
    if (errno == EEXIST || exists(to)) return 0;
    return rename(from.c_str(), to.c_str()) == 0;
}

int vfs_replace_file(const char* temp_name, const char* name)
{
    drop_listings_after dropped;
    std::string from, to;
    if (!temp_name || !name || !rename_path(temp_name, &from) || !rename_path(name, &to)) return 0;
    // The new bytes reach the disk before the name moves, so a crash leaves the old or the new file.
    int fd = open(from.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    int synced = fsync(fd) == 0;
    close(fd);
    if (!synced || rename(from.c_str(), to.c_str()) != 0) return 0;
    std::string folder = to.substr(0, to.rfind('/') + 1);
    fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return 1;
}
