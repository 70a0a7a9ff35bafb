// Names of keys and device buttons, the loose name compare, aliases and the interned names.
#include "platform/vexa_input.h"
#include "platform/vexa_private.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <set>
#include <string>

// ---- interned names ----

static std::mutex intern_mutex;

// Sorted by bytes; a std::set keeps its nodes where they are, so the copies live for the run.
static std::set<std::string>& interned()
{
    static std::set<std::string>* names = new std::set<std::string>(); // never freed: callers keep pointers
    return *names;
}

// Equal texts come back as the same pointer: insert finds the node already there and makes no
// second copy. The result is null for a null text or when memory runs out.
const char* vexa_intern(const char* text)
{
    if (!text) return nullptr;
    std::lock_guard<std::mutex> lock(intern_mutex);
    try {
        return interned().insert(text).first->c_str();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- loose compare ----

static int loose_char(unsigned char c)
{
    // Underscore and white space fold into one class, so "Left_Ctrl" and "left ctrl" read alike.
    // Only the end of the string maps to 0, which the compare loop relies on to stop.
    if (c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return ' ';
    return tolower(c);
}

// Orders two names as -1, 0 or 1 after folding. "PAGE_UP" equals "Page Up", but the gap still
// counts: "PageUp" differs, as 'u' meets ' '. When one name ends first, its 0 differs from the
// other's character, so neither is read past its end.
int vexa_name_compare(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int x = loose_char((unsigned char)*a), y = loose_char((unsigned char)*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

// ---- aliases ----

struct alias_entry {
    std::string alias, target;
};
static std::mutex alias_mutex;

static std::list<alias_entry>& aliases() // newest first
{
    // Entries are never removed and list nodes don't move, so a target's text stays valid after
    // alias_mutex is released.
    static std::list<alias_entry>* list = new std::list<alias_entry>(); // targets are handed out
    return *list;
}

// The caller holds alias_mutex. Names are compared byte for byte here, without the loose compare.
static const alias_entry* alias_find(const char* name)
{
    for (const alias_entry& e : aliases())
        if (e.alias == name) return &e;
    return nullptr;
}

// One step only: an alias whose target is itself an alias isn't followed further. A name without
// an alias comes back as the caller's own pointer.
const char* vexa_alias_resolve(const char* name)
{
    if (!name) return name;
    std::lock_guard<std::mutex> lock(alias_mutex);
    const alias_entry* e = alias_find(name);
    return e ? e->target.c_str() : name;
}

int vexa_alias_add(const char* alias, const char* target)
{
    if (!alias || !target) return 0;
    std::lock_guard<std::mutex> lock(alias_mutex);
    if (alias_find(alias)) {
        vexa_log("Second alias for '%s' ('%s') ignored\n", alias, target);
        return 0;
    }
    try {
        aliases().push_front(alias_entry{alias, target});
    } catch (const std::bad_alloc&) {
        vexa_log("Can't alias %s to %s -- out of memory\n", alias, target);
        return 0;
    }
    return 1;
}

// ---- key names ----

static const struct {
    // Make code, with 0x100 added for extended keys: 0x1D is the left Ctrl, 0x11D the right. Where
    // a scan has two rows, vexa_key_name looks at the first, so "Space" must stay ahead of " ".
    int16_t scan;
    const char* name;
} builtin_names[] = {
    {0x01, "Esc"},        {0x0B, "0"},           {0x02, "1"},         {0x03, "2"},
    {0x04, "3"},          {0x05, "4"},           {0x06, "5"},         {0x07, "6"},
    {0x08, "7"},          {0x09, "8"},           {0x0A, "9"},         {0x1E, "A"},
    {0x30, "B"},          {0x2E, "C"},           {0x20, "D"},         {0x12, "E"},
    {0x21, "F"},          {0x22, "G"},           {0x23, "H"},         {0x17, "I"},
    {0x24, "J"},          {0x25, "K"},           {0x26, "L"},         {0x31, "M"},
    {0x32, "N"},          {0x18, "O"},           {0x19, "P"},         {0x10, "Q"},
    {0x13, "R"},          {0x1F, "S"},           {0x14, "T"},         {0x16, "U"},
    {0x2F, "V"},          {0x11, "W"},           {0x2D, "X"},         {0x15, "Y"},
    {0x2C, "Z"},          {0x0C, "-"},           {0x0D, "="},         {0x1A, "["},
    {0x1B, "]"},          {0x27, ";"},           {0x28, "'"},         {0x29, "`"},
    {0x2B, "\\"},         {0x33, ","},           {0x34, "."},         {0x35, "/"},
    {0x0E, "Backspace"},  {0x0F, "Tab"},         {0x1C, "Enter"},     {0x1D, "Left Ctrl"},
    {0x2A, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"},     {0x39, " "},
    {0x3A, "Caps Lock"},  {0x11D, "Right Ctrl"}, {0x152, "Insert"},   {0x153, "Delete"},
    {0x147, "Home"},      {0x14F, "End"},        {0x149, "Page Up"},  {0x151, "Page Down"},
    {0x148, "Up"},        {0x150, "Down"},       {0x14B, "Left"},     {0x14D, "Right"},
    {0x3B, "F1"},         {0x3C, "F2"},          {0x3D, "F3"},        {0x3E, "F4"},
    {0x3F, "F5"},         {0x40, "F6"},          {0x41, "F7"},        {0x42, "F8"},
    {0x43, "F9"},         {0x44, "F10"},         {0x57, "F11"},       {0x58, "F12"},
    {0x45, "Pause"},      {0x145, "Num Lock"},   {0x135, "Keypad /"}, {0x37, "Keypad *"},
    {0x4A, "Keypad -"},   {0x47, "Keypad 7"},    {0x48, "Keypad 8"},  {0x49, "Keypad 9"},
    {0x4E, "Keypad +"},   {0x4B, "Keypad 4"},    {0x4C, "Keypad 5"},  {0x4D, "Keypad 6"},
    {0x4F, "Keypad 1"},   {0x50, "Keypad 2"},    {0x51, "Keypad 3"},  {0x11C, "Keypad Enter"},
    {0x52, "Keypad 0"},   {0x53, "Keypad ."},
};
static_assert(sizeof builtin_names / sizeof builtin_names[0] == 98);

static const struct {
    int32_t code;
    const char* name;
} special_names[] = {
    {VEXA_CLOSE_REQUEST, "Close"},
    {VEXA_MOUSE_LEFT, "Mouse Left"},
    {VEXA_MOUSE_MIDDLE, "Mouse Middle"},
    {VEXA_MOUSE_RIGHT, "Mouse Right"},
};

enum : int32_t { SCAN_CODES = 512 };

static std::mutex system_names_mutex;
static bool system_names_wanted = true;
static bool system_names_built = false;
static const char* system_names[SCAN_CODES]; // interned; "" where the layout has none

void vexa_use_system_key_names(int on)
{
    // Only marks the table stale; the next lookup rebuilds it. Names given out before stay valid
    // because they are interned.
    std::lock_guard<std::mutex> lock(system_names_mutex);
    system_names_wanted = on != 0;
    system_names_built = false;
}

// The layout's names of the scan codes, asked once (SDL's names for the keys there now). A name the
// layout gives two keys stays with the first, so that every name given out looks up to its own key.
static const char* const* system_key_names()
{
    std::lock_guard<std::mutex> lock(system_names_mutex);
    if (system_names_built) return system_names;
    for (const char*& n : system_names) n = "";
    // SDL knows the layout only while video is up: until a window opens, the table alone (asked again).
    if (system_names_wanted && !SDL_WasInit(SDL_INIT_VIDEO)) return system_names;
    if (system_names_wanted) {
        int32_t sdl_of[SCAN_CODES];
        for (int32_t& s : sdl_of) s = -1;
        // Counting down makes the lowest one win: if 9 and 5 shared a make code, 9 would be stored
        // first and 5 would then overwrite it.
        for (int32_t sc = SDL_NUM_SCANCODES - 1; sc >= 0; --sc) { // the first SDL scancode of each wins
            int32_t scan = vexa_scan_code_from_sdl(sc);
            if (scan >= 0 && scan < SCAN_CODES) sdl_of[scan] = sc;
        }
        std::set<std::string> seen;
        for (int32_t i = 0; i < SCAN_CODES; ++i) {
            if (sdl_of[i] < 0) continue;
            const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode((SDL_Scancode)sdl_of[i]));
            if (!name || !*name || !seen.insert(name).second) continue;
            // SDL may reuse the buffer behind the name at its next call, hence the interned copy.
            // If that fails the entry stays "" and the built-in table serves the key.
            if (const char* kept = vexa_intern(name)) system_names[i] = kept;
        }
    }
    system_names_built = true;
    return system_names;
}

// Tries the special names, then the layout's, then the built-in table, and writes *code only on a
// match. Where the layout calls scan 0x15 "Z", the name "Z" gives that key and not the built-in
// row 0x2C.
static int key_code_from_name(int32_t* code, const char* name, bool loose)
{
    auto same = [&](const char* a) { return loose ? vexa_name_compare(a, name) == 0 : strcmp(a, name) == 0; };
    for (const auto& s : special_names)
        if (same(s.name)) {
            *code = s.code;
            return 1;
        }
    const char* const* sys = system_key_names();
    for (int32_t i = 0; i < SCAN_CODES; ++i)
        if (*sys[i] && same(sys[i])) {
            *code = VEXA_KEY_BASE + i;
            return 1;
        }
    for (const auto& b : builtin_names)
        if (same(b.name)) {
            *code = VEXA_KEY_BASE + b.scan;
            return 1;
        }
    return 0;
}

int vexa_key_code_from_name(int32_t* code, const char* name)
{
    if (!name || !code) return 0;
    // The exact pass goes through all three tables before the loose one starts, so an exact match
    // in a later table beats a loose match in an earlier one.
    if (key_code_from_name(code, name, false) || key_code_from_name(code, name, true)) return 1;
    if (name[0] != '0' || name[1] != 'x' || !name[2]) return 0;
    int32_t value = 0;
    for (const char* p = name + 2; *p; ++p) {
        if (!isxdigit((unsigned char)*p)) return 0;
        value = value * 16 + (isdigit((unsigned char)*p) ? *p - '0' : tolower((unsigned char)*p) - 'a' + 10);
        // Testing after each digit keeps value from overflowing on long input. "0x11D" runs 1, 17,
        // 285 and passes; "0x200" reaches 512 and is refused.
        if (value > 511) return 0;
    }
    *code = VEXA_KEY_BASE + value;
    return 1;
}

int vexa_lookup_key(vexa_window* w, int32_t* code, const char* name)
{
    name = vexa_alias_resolve(name);
    return vexa_key_code_from_name(code, name) || vexa_button_code_from_name(w, code, name);
}

// Round-trip test for vexa_key_name: a name from the layout or the built-in table is given out
// only if looking it up leads back to the same code.
static bool names_key(const char* name, int32_t code)
{
    int32_t found = 0;
    return vexa_key_code_from_name(&found, name) && found == code;
}

const char* vexa_key_name(vexa_window* w, int32_t code)
{
    for (const auto& s : special_names)
        if (s.code == code) return s.name;
    if (code < VEXA_KEY_BASE || code > (int32_t)VEXA_KEY_BASE + (int32_t)SCAN_CODES - 1) {
        // Device buttons carry their device's id in the upper 16 bits: 0x30005 belongs to the
        // device with id 0x30000.
        if (code >= 0x10000)
            for (input_device* d = vexa_window_devices(w); d; d = d->next)
                if (d->id == ((uint32_t)code & 0xFFFF0000u)) return vexa_device_button_name(d, code);
        return nullptr;
    }
    int32_t scan = code - VEXA_KEY_BASE;
    const char* sys = system_key_names()[scan];
    if (*sys && names_key(sys, code)) return sys;
    for (const auto& b : builtin_names)
        if (b.scan == scan) {
            // If the layout has "Z" on scan 0x15 and no usable name for 0x2C, the row "Z" would
            // lead to the wrong key; the search then ends and the hex form is used.
            if (names_key(b.name, code)) return b.name;
            break;
        }
    char text[16];
    // vexa_key_code_from_name reads this form back: scan 0x1F gives "0x1f", which parses to 31
    // again. text is local, so the result has to be interned.
    snprintf(text, sizeof text, "0x%x", (unsigned)scan);
    return vexa_intern(text);
}
