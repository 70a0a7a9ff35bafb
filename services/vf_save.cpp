// Whole-or-nothing replacement of a player's file through a temporary file of the writer's own.
#include "services/vf_save.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "services/mem.h"

static std::set<std::string> reported; // names whose failure was said already this run

static void report(const char* name, const char* why)
{
    if (!reported.insert(name).second) return;
    char line[1200];
    snprintf(line, sizeof line, "Can't write '%.500s': %.500s", name, why);
    con_print(line);
}

void vf_save_forget_reports() { reported.clear(); }

static bool copy_path(char* out, const std::string& path)
{
    if (path.size() > VFS_PATH_MAX) return false;
    memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

static std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A link is written through: its target is the file replaced, in the target's own folder.
static bool follow_links(std::string* path)
{
    for (int hops = 0; hops < 16; hops++) {
        struct stat st;
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t n = readlink(path->c_str(), link, sizeof link - 1);
        if (n <= 0) return false;
        link[n] = 0;
        *path = link[0] == '/' ? std::string(link) : folder_of(*path) + link;
    }
    return false; // a loop of links
}

int32_t vf_save_target(const char* name, char* target, int32_t size)
{
    if (!name || !name[0] || !target || size <= 0) return 0;
    char home_path[VFS_PATH_MAX + 1];
    std::string path;
    if (name[0] == '@') {
        if (!vfs_home_path(name, home_path, sizeof home_path)) return 0;
        path = home_path;
    } else {
        path = name;
    }
    if (!follow_links(&path) || path.empty() || path.back() == '/' || path.size() >= (size_t)size) return 0;
    memcpy(target, path.c_str(), path.size() + 1);
    return 1;
}

vf_stream* vf_save_begin(vf_save* save, const char* name)
{
    memset(save, 0, sizeof *save);
    if (!name) return nullptr;
    snprintf(save->name, sizeof save->name, "%s", name);
    if (!vf_save_target(name, save->target, sizeof save->target)) {
        report(name, name[0] == '@' && !vfs_search_dir(0) ? "there is no home folder" : "no file can have that name");
        return nullptr;
    }
    save->mode = 0666; // less the umask, as for any new file
    struct stat st;
    if (stat(save->target, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            report(name, "it is not a regular file");
            return nullptr;
        }
        // Unreadable contents may be what the player cannot see now (another user's file, a
        // mode changed by hand): they are never replaced by ones made without them.
        int fd = open(save->target, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            report(name,
                   (std::string("it exists but cannot be read (") + strerror(errno) + "), so it is kept").c_str());
            return nullptr;
        }
        close(fd);
        save->mode = (int32_t)(st.st_mode & 07777);
    } else if (errno != ENOENT) {
        report(name, strerror(errno));
        return nullptr;
    }
    // The temporary name carries the process and a count; O_EXCL makes it this writer's alone even
    // when another program picked the same one.
    static uint32_t serial;
    vf_stream* s = (vf_stream*)malloc(sizeof(vf_stream));
    if (!s) return nullptr;
    int err = 0;
    for (int tries = 0; tries < 100; tries++) {
        std::string temp =
            std::string(save->target) + "." + std::to_string((long)getpid()) + "-" + std::to_string(++serial) + ".tmp";
        if (!copy_path(save->temp, temp)) {
            err = ENAMETOOLONG;
            break;
        }
        if (vf_open_into(s, save->temp, "wbx")) { // through the layer, which drops stale listings
            if (save->mode != 0666) fchmod(fileno(s->file), (mode_t)save->mode);
            save->stream = s;
            return s;
        }
        err = errno;
        if (err != EEXIST) break;
    }
    free(s);
    save->temp[0] = 0;
    report(name, strerror(err ? err : EIO));
    return nullptr;
}

// Why an earlier write failed when its errno is gone: most often the disk is full.
static int write_error(const char* target)
{
    std::string folder = folder_of(target);
    struct statvfs fs;
    if (statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && fs.f_bavail == 0) return ENOSPC;
    return EIO;
}

void vf_save_abandon(vf_save* save)
{
    if (!save->stream) return;
    vf_close(save->stream);
    save->stream = nullptr;
    unlink(save->temp);
}

int32_t vf_save_end(vf_save* save)
{
    if (!save->stream) return 0;
    vf_stream* s = save->stream;
    save->stream = nullptr;
    int err = 0;
    errno = 0;
    if (fflush(s->file) != 0 || ferror(s->file))
        err = errno ? errno : write_error(save->target);
    else if (fsync(fileno(s->file)) != 0) // the bytes are on the disk before the name moves
        err = errno;
    FILE* f = s->file;
    s->file = nullptr;
    vf_close(s);
    if (fclose(f) != 0 && !err) err = errno ? errno : EIO;
    errno = 0;
    if (!err && !vfs_replace_file(save->temp, save->target)) err = errno ? errno : EIO;
    if (err) {
        unlink(save->temp);
        report(save->name, strerror(err));
        return 0;
    }
    return 1;
}
