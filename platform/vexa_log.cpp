// Layer options from VEXA_OPTIONS, the log file and the last-error text.
#include "platform/vexa.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// ---- options ----

static std::mutex options_mutex;
// Cached copy of the variable, guarded by options_mutex like the flag below.
static std::string options_text;
static bool options_fetched = false;

// Returns a copy, so callers search it without the lock while another thread may reload.
static std::string options_get()
{
    std::lock_guard<std::mutex> lock(options_mutex);
    if (!options_fetched) {
        const char* env = getenv("VEXA_OPTIONS");
        options_text = env ? env : "";
        options_fetched = true;
    }
    return options_text;
}

// Only drops the flag; the next option lookup reads the environment again.
void vexa_options_reload()
{
    std::lock_guard<std::mutex> lock(options_mutex);
    options_fetched = false;
}

// The value text after "[name:", or null when the item is absent.
static const char* option_find(const std::string& text, const char* name, std::string& key)
{
    // For "dinput" the key is "[dinput:". The result points into text, so the caller's string must
    // outlive it; the first match wins.
    key.assign(1, '[');
    key.append(name, strnlen(name, 60));
    key.push_back(':');
    size_t at = text.find(key);
    return at == std::string::npos ? nullptr : text.c_str() + at + key.size();
}

int vexa_option_bool(const char* name, int def)
{
    std::string text = options_get(), key;
    const char* value = option_find(text, name, key);
    if (!value) return def;
    // The closing bracket is part of the match: "[dinput:yes]" gives 1, while "[dinput:yes
    // please]" is logged and falls back to def.
    if (!strncmp(value, "yes]", 4) || !strncmp(value, "on]", 3)) return 1;
    if (!strncmp(value, "no]", 3) || !strncmp(value, "off]", 4)) return 0;
    vexa_log("unrecognized setting for %s\n", name);
    return def;
}

int32_t vexa_option_int(const char* name, int32_t def)
{
    std::string text = options_get(), key;
    const char* value = option_find(text, name, key);
    if (!value) return def;
    char* end = nullptr;
    errno = 0;
    // Parsing stops at the first non-digit, so "[name:12]" yields 12; out-of-range text saturates
    // in strtol and is then clamped to 32 bits.
    long n = strtol(value, &end, 10);
    if (end == value) {
        vexa_log("unrecognized setting for %s\n", name);
        return def;
    }
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    return (int32_t)n;
}

// ---- log ----

static std::mutex log_mutex;
// Guarded by log_mutex; while it is null, messages are dropped.
static FILE* log_file = nullptr;
static bool log_first_seen = false;
static bool log_atexit_done = false;

// The caller holds log_mutex, which is not recursive, so nothing called from here may log.
static void log_write_locked(const char* text)
{
    if (!log_file) return;
    int32_t s = 0, us = 0;
    vexa_get_time(&s, &us);
    char stamp[48];
    // With s = 3725 and us = 420000 the stamp reads "[1:02:05.42] ".
    snprintf(stamp, sizeof stamp, "[%d:%02d:%02d.%02d] ", s / 3600, s / 60 % 60, s % 60, us / 10000);
    // One write per line, so that lines of different threads never mix.
    std::string line = stamp;
    line += text;
    fwrite(line.data(), 1, line.size(), log_file);
    fflush(log_file);
}

static std::string format_text(const char* fmt, va_list ap)
{
    char small[512];
    va_list copy;
    // The first vsnprintf uses up its list; the copy keeps ap intact for the second pass over long
    // text.
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if ((size_t)n < sizeof small) return std::string(small, (size_t)n);
    std::string big((size_t)n + 1, '\0');
    vsnprintf(big.data(), big.size(), fmt, ap);
    big.resize((size_t)n);
    return big;
}

static const char handover[] = "VEXA_LOGFILE=";

// First message of the run: open the file named by VEXA_LOGFILE or handed over.
static bool log_first_locked(const std::string& message)
{
    // The environment takes precedence over a handed-over path, but a handover message is consumed
    // either way.
    bool is_handover = !message.compare(0, sizeof handover - 1, handover);
    std::string path;
    const char* env = getenv("VEXA_LOGFILE");
    if (env && *env) // an empty variable counts as unset
        path = env;
    else if (is_handover) {
        path = message.substr(sizeof handover - 1);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    }
    const char* name = path.c_str();
    if (!path.empty()) {
        const char* mode = "w";
        // ">>" has to be tested before ">": ">>run.log" appends, while ">run.log" and "run.log"
        // both truncate.
        if (!strncmp(name, ">>", 2)) {
            name += 2;
            mode = "a";
        } else if (name[0] == '>')
            name += 1;
        log_file = fopen(name, mode);
        if (log_file && !log_atexit_done) {
            atexit(vexa_log_close);
            log_atexit_done = true;
        }
    }
    // Set even when the open failed, so later messages don't try again.
    log_first_seen = true;
    std::string opened = std::string("Logfile \"") + name + "\" opened\n";
    log_write_locked(opened.c_str());
    log_write_locked("VEXA 0.31\n");
    return is_handover;
}

void vexa_log(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string message = format_text(fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(log_mutex);
    // A handover message only carries the path and is not logged itself.
    if (!log_first_seen && log_first_locked(message)) return;
    log_write_locked(message.c_str());
}

void vexa_log_close()
{
    std::lock_guard<std::mutex> lock(log_mutex);
    if (log_file) fclose(log_file);
    // log_first_seen stays set, so later messages are dropped rather than reopening and truncating
    // the file.
    log_file = nullptr;
}

void vexa_log_reset()
{
    // Closing takes log_mutex itself, so it must finish before the lock below.
    vexa_log_close();
    std::lock_guard<std::mutex> lock(log_mutex);
    log_first_seen = false;
}

// ---- last error ----

static std::atomic<const char*> last_error{"Unknown"};

void vexa_set_error(const char* text)
{
    vexa_log("Error: %s\n", text);
    // Only the pointer is kept: text must stay valid for as long as vexa_get_error may return it.
    last_error = text;
}

const char* vexa_get_error() { return last_error; }
