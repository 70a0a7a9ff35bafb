/*
 * Makes and removes the scratch files of a test process. The first call that needs the private
 * folder creates it, redirects TMPDIR into it and registers its removal at exit; later folders and
 * files are made inside it.
 */
#include "test_scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// mkdtemp and mkstemp write the chosen name over the trailing XXXXXX, so they get a writable,
// terminated copy. An empty string means failure.
static std::string made_from(const std::string& pattern, bool folder)
{
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (folder) return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
    int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    close(fd);
    return std::string(name.data());
}

std::string test_scratch_root()
{
    // The initialiser runs once, so TMPDIR is read before it is redirected and the folders do not
    // nest.
    static const std::string root = [] {
        const char* tmp = getenv("TMPDIR");
        std::string base = (tmp && tmp[0]) ? tmp : "/tmp";
        std::string made = made_from(base + "/skarvel-tests-XXXXXX", true);
        if (made.empty()) std::abort();
        setenv("TMPDIR", made.c_str(), 1);
        // Registered first, so it runs after every later exit handler (the log closes before).
        // Only by the process that made it: a death test's child exits through here too.
        static std::string removed = made;
        // atexit takes a plain function, so the handler cannot capture and reads the path and
        // owner from statics.
        static pid_t owner = getpid();
        std::atexit([] {
            if (getpid() != owner) return;
            std::error_code ec;
            fs::remove_all(removed, ec);
        });
        return made;
    }();
    return root;
}

std::string test_scratch_dir(const char* tag) { return made_from(test_scratch_root() + "/" + tag + "XXXXXX", true); }

std::string test_scratch_file(const char* tag) { return made_from(test_scratch_root() + "/" + tag + "XXXXXX", false); }

void test_private_log()
{
    if (getenv("VEXA_LOGFILE")) return;
    setenv("VEXA_LOGFILE", (test_scratch_root() + "/test.log").c_str(), 1);
}

std::string test_read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool test_write_file(const std::string& path, const std::string& bytes)
{
    fs::path p(path);
    // The error is dropped here: if the folder is missing, the open fails and the result is false.
    std::error_code ec;
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return bool(out.flush());
}
